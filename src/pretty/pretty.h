// The CSPM printer (--prettyOut): a syntax tree, parsed or renamed, as CSPM
// source text.
//
// Every printable type has pPrint, its document; pPrintPrec and pPrintList
// follow from it. A labelled node prints as its payload; an identifier as
// its name as written, or after renaming as its new name. Operators are
// written in ASCII, parentheses only where the tree has a Parens node or
// the construct's syntax has them (and around patterns that would read
// back with another grouping). The document has no layout choice, so it
// renders the same at any line length. Comments and pragmas are not part
// of the tree's declarations and are not printed.
//
// Trees are printed by recursion over their nesting (operator chains in a
// loop): deep trees are printed on the large stack (support/big_stack.h).
// A tree the printer cannot write (an empty dot pattern, a compiled
// pattern, a built-in call without exactly one argument group) raises
// support::FatalError.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

#include "support/document.h"
#include "syntax/ast.h"

namespace tarnik::pretty {

using support::Doc;

Doc pPrint(const syntax::Decl& d);
Doc pPrint(const syntax::AssertDecl& a);
Doc pPrint(const syntax::Exp& e);
Doc pPrint(const syntax::Pattern& p);
Doc pPrint(const syntax::Range& r);
Doc pPrint(const syntax::CommField& f);
Doc pPrint(const syntax::Link& l);
Doc pPrint(const syntax::LinkList& l);
Doc pPrint(const syntax::Rename& r);
Doc pPrint(const syntax::BuiltIn& b);
Doc pPrint(const syntax::Const& c);
Doc pPrint(const syntax::RefineOp& op);
Doc pPrint(const syntax::TauRefineOp& op);
Doc pPrint(const syntax::FormulaType& f);
Doc pPrint(const syntax::FDRModels& m);
Doc pPrint(const syntax::FdrExt& e);

// The declarations one below the other, nothing between them; only
// moduleDecls is read.
Doc moduleDoc(const std::vector<syntax::LDecl>& moduleDecls);
template <class Phase>
Doc pPrint(const syntax::Module<Phase>& m) {
  return moduleDoc(m.moduleDecls);
}

template <class T>
Doc pPrint(const syntax::Labeled<T>& l) {
  return pPrint(l.unLabel());
}

// The detail level of pPrintPrec and pPrintList, which nothing reads.
enum class PrettyLevel { Normal };

// pPrint; the level and the precedence change nothing.
template <class T>
Doc pPrintPrec(PrettyLevel, const mpq_class&, const T& x) {
  return pPrint(x);
}

// The elements punctuated by ",", with spaces, in brackets: "[]" for none.
// (A filled list would break lines past 100 columns; no printer of this
// program prints a list so, so the elements stay on one line.)
template <class T>
Doc pPrintList(PrettyLevel, const std::vector<T>& xs) {
  std::vector<Doc> docs;
  docs.reserve(xs.size());
  for (const T& x : xs) docs.push_back(pPrint(x));
  return support::brackets(support::hsep(support::punctuate(support::text(","), std::move(docs))));
}

// The items by pPrint, punctuated by `sep`, with spaces; the empty
// document for none.
template <class T>
Doc hsepPrintunctuate(const Doc& sep, const std::vector<T>& xs) {
  std::vector<Doc> docs;
  docs.reserve(xs.size());
  for (const T& x : xs) docs.push_back(pPrint(x));
  return support::hsep(support::punctuate(sep, std::move(docs)));
}

// A generator in the comprehension form (p <- e) or, with
// `replicatorForm`, the replicator form (p : e); a guard as its
// expression.
Doc pPrintCompGen(bool replicatorForm, const syntax::LCompGen& g);
// The items in one form, punctuated by ",", with spaces.
Doc separateGen(bool replicatorForm, const std::vector<syntax::LCompGen>& gens);

// The text of --prettyOut: the module's document rendered (declaration by
// declaration, a long module on several threads), in pieces to be joined
// by line feeds.
std::vector<std::string> moduleTexts(const std::vector<syntax::LDecl>& moduleDecls);
template <class Phase>
std::vector<std::string> prettyTexts(const syntax::Module<Phase>& m) {
  return moduleTexts(m.moduleDecls);
}
// The same joined.
template <class Phase>
std::string prettyText(const syntax::Module<Phase>& m) {
  return support::joinLines(moduleTexts(m.moduleDecls));
}

}  // namespace tarnik::pretty
