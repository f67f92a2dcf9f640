// The translation of a renamed syntax tree into Prolog terms: one walk that
// writes every term into one growing document as it goes.
//
// td (declarations), te (expressions), tp (patterns), the location terms
// and the identifier forms call one another; the walk recurses once per
// tree level, so it runs on the large stack the front end runs on. A tree
// nested deeper than that stack allows (a chain of millions of operators,
// which the parser reads in a loop) ends with the fatal error "Prolog
// translation: input nested too deeply" rather than a signal.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "prolog/normalised_variables.h"
#include "prolog/term_printer.h"
#include "syntax/ast.h"

namespace tarnik::prolog {

class Translator {
 public:
  // `moved`: the written names whose variables are others (none: every
  // variable is its name's).
  explicit Translator(support::Doc& doc, const MovedVariables* moved = nullptr) : w_(doc), moved_(moved) {}

  // The terms of a declaration, each a fact on a line of its own.
  void declarationFacts(const syntax::LDecl& d);
  // One term: an expression, a pattern, a location.
  void te(const syntax::LExp& e);
  void tp(const syntax::LPattern& p);
  void mkSrcLoc(const syntax::SrcLoc& l);
  // An identifier in term position: a Prolog variable for a name bound
  // inside an expression, else a quoted atom.
  void identAsTerm(const syntax::LIdent& i);

  // Facts of the module and the symbol table.
  void mkComment(const syntax::Comment& c, const syntax::SrcLoc& l);
  void mkPragma(std::string_view text);
  void mkSymbol(const syntax::UniqueIdent& u);

  TermWriter& writer() { return w_; }

 private:
  // The variable of a name bound inside an expression.
  void variable(const std::string& name);

  // td: each term is a fact at the top level and an element of the list of
  // a `let` inside an expression.
  void td(const syntax::LDecl& d);
  void beginDeclTerm();
  void endDeclTerm();

  void funCase(const syntax::LIdent& name, const syntax::FunCase& c);
  void assertion(const syntax::AssertDecl& a, const syntax::SrcLoc& declLoc);

  // The compound term functor(args...), each argument the term of what it
  // is: `arg` below.
  template <class... Args>
  void term(std::string_view functor, const Args&... args);

  // The term of one argument: an expression, a pattern, an identifier in
  // term position, a location, a number, a text as an atom, one of the
  // smaller pieces of the tree; a list of them as a list term, and an
  // absent optional part as no argument at all.
  void arg(const syntax::LExp& e) { te(e); }
  void arg(const syntax::LPattern& p) { tp(p); }
  void arg(const syntax::LIdent& i) { identAsTerm(i); }
  void arg(const syntax::SrcLoc& l) { mkSrcLoc(l); }
  void arg(const mpz_class& n) { w_.integer(n); }
  void arg(std::string_view atom) { w_.atom(atom); }
  void arg(const syntax::LRange& r);
  void arg(const syntax::LCompGen& g);
  void arg(const syntax::LCommField& f);
  void arg(const syntax::LLinkList& l);
  void arg(const syntax::LLink& l);
  void arg(const syntax::LRename& r);
  void arg(const syntax::LConstructor& c);
  void arg(const syntax::LNATuples& c);
  void arg(const syntax::LTypeDef& t);  // a dot-tuple type
  template <class T>
  void arg(const std::vector<T>& xs);
  template <class T>
  void arg(const std::optional<T>& x);

  void repProc(std::string_view functor, const syntax::LCompGenList& gens, const syntax::LExp& proc);

  // te by alternative; `self` is the labelled expression being translated.
  template <class Alt>
  void exp(const Alt& x, const syntax::LExp& self);

  // Counts the levels of te and tp being translated.
  class Level {
   public:
    explicit Level(Translator& t);
    ~Level() { --t_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    Translator& t_;
  };

  TermWriter w_;
  const MovedVariables* moved_;
  syntax::EndPositions ends_;
  bool declTermsInList_ = false;
  std::size_t depth_ = 0;
};

// The CSPM spelling of a built-in operator or constant, and whether it is
// one of the eight process operators, whose terms carry locations.
std::string_view builtinSpelling(syntax::Const c);
bool isProcessBuiltin(syntax::Const c);

}  // namespace tarnik::prolog
