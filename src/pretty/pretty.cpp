#include "pretty/pretty.h"

#include <algorithm>
#include <span>

#include "pretty/printer.h"
#include "support/big_stack.h"

namespace tarnik::pretty {

using namespace syntax;
using detail::docOf;

Doc pPrint(const Decl& d) { return docOf(d); }
Doc pPrint(const AssertDecl& a) { return docOf(a); }
Doc pPrint(const Exp& e) { return docOf(e); }
Doc pPrint(const Pattern& p) { return docOf(p); }
Doc pPrint(const Range& r) { return docOf(r); }
Doc pPrint(const CommField& f) { return docOf(f); }
Doc pPrint(const Link& l) { return docOf(l); }
Doc pPrint(const LinkList& l) { return docOf(l); }
Doc pPrint(const Rename& r) { return docOf(r); }
Doc pPrint(const BuiltIn& b) { return docOf(b); }
Doc pPrint(const Const& c) { return docOf(c); }
Doc pPrint(const RefineOp& op) { return docOf(op); }
Doc pPrint(const TauRefineOp& op) { return docOf(op); }
Doc pPrint(const FormulaType& f) { return docOf(f); }
Doc pPrint(const FDRModels& m) { return docOf(m); }
Doc pPrint(const FdrExt& e) { return docOf(e); }

Doc moduleDoc(const std::vector<LDecl>& moduleDecls) {
  Doc m;
  for (const LDecl& d : moduleDecls) m.appendAbove(detail::declDoc(d.unLabel()));
  return m;
}

namespace {

// The declarations' texts one below the other, each rendered on its own,
// appended to `out`. That is the rendering of their vertical list: a
// declaration's first line stands at column 0, so it never shares the line
// above it, and a declaration with no lines (a function without clauses)
// vanishes.
void appendDeclarations(std::string& out, bool& anyLine, std::span<const LDecl> decls) {
  for (const LDecl& d : decls) {
    Doc doc = detail::declDoc(d.unLabel());
    if (doc.isEmpty()) continue;
    if (anyLine) out += '\n';
    out += support::render(std::move(doc));
    anyLine = true;
  }
}

}  // namespace

std::vector<std::string> moduleTexts(const std::vector<LDecl>& moduleDecls) {
  // A long module is printed in runs of declarations on several threads
  // (with large stacks, as trees may be deep): no declaration's text
  // depends on another's. A failure is that of the first run that failed,
  // and so of the first declaration that cannot be printed.
  const support::Parts runs = support::runsOf(moduleDecls.size());
  std::vector<std::string> texts(runs.count());
  std::vector<char> anyLines(runs.count(), 0);
  runs.run([&](std::size_t k, std::size_t from, std::size_t to) {
    bool any = false;
    appendDeclarations(texts[k], any, std::span<const LDecl>(moduleDecls.data() + from, moduleDecls.data() + to));
    anyLines[k] = any;
  });
  std::vector<std::string> out;
  for (std::size_t k = 0; k < runs.count(); ++k)
    if (anyLines[k]) out.push_back(std::move(texts[k]));
  return out;
}

Doc pPrintCompGen(bool replicatorForm, const LCompGen& g) {
  Doc d;
  detail::Row r(d, detail::Join::Beside);
  detail::compGen(r, replicatorForm, g.unLabel());
  return d;
}

Doc separateGen(bool replicatorForm, const std::vector<LCompGen>& gens) {
  Doc d;
  detail::Row r(d, detail::Join::Beside);
  detail::generators(r, detail::Join::Beside, replicatorForm, gens);
  return d;
}

}  // namespace tarnik::pretty
