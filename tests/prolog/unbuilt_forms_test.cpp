// Terms of trees that no CSPM text gives: the forms the parser never builds
// (a built-in call of a value operator, a function clause without parameter
// groups, fixed and token-id locations), and the internal errors of forms
// that have no term or of a tree that was not renamed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "prolog/prolog.h"
#include "support/fatal.h"
#include "syntax/record_notation.h"
#include "syntax/tree_builders.h"

namespace tarnik::prolog {
namespace {

using namespace syntax;
using namespace syntax::testing;

// The rendered text is a complete Prolog fact with its closing full stop, so the expected strings
// below end in one.
std::string expTerm(const LExp& e) { return support::render(expressionFact(e)); }
std::string declTerms(const LDecl& d) { return support::render(declarationFacts(d)); }

// A node gets NoLocation unless the caller passes a position, so only the rows about locations
// name one.
LExp exp(std::int64_t id, Exp e, SrcLoc loc = NoLocation{}) { return node<Exp>(id, std::move(e), loc); }

// The outer vector holds the argument groups and the inner ones their arguments, so {{}} is one
// empty group, not a call without groups. Ids 1 and 2 are used up here, which is why the arguments
// in the rows start at 3.
LExp callBuiltIn(Const c, std::vector<std::vector<LExp>> groups, SrcLoc loc = NoLocation{}) {
  return exp(1, Exp{CallBuiltIn{builtIn(2, c), std::move(groups)}}, loc);
}

// Makes an identifier that passes for a renamed one by setting its new name to the written name. A
// caller that needs the two to differ overwrites newName afterwards.
UniqueIdent ground(std::string name, IDType type) {
  UniqueIdent u = unique(1, std::move(name), type);
  u.newName = u.realName;
  return u;
}

TEST(UnbuiltForms, HaveTheirTerms) {
  // The fields come out in another order: 'src_span'(2,5,2,9,14,4) takes fields one, two, five,
  // six, three and four. The seventh, 18, does not appear in the term.
  const SrcLoc fixed{FixedLoc{2, 5, 14, 4, 2, 9, 18}};
  const struct {
    std::string what;
    // A closure, so that the tree is built and translated inside the loop, where a mismatch is
    // reported with the row's name.
    std::function<std::string()> term;
    std::string expected;
  } rows[] = {
      {"value built-in, groups flattened", [] { return expTerm(callBuiltIn(Const::F_Add, {{num(3, 1)}, {num(4, 2)}})); },
       "'builtin_call'('+'('int'(1),'int'(2)))."},
      {"value built-in, no argument", [] { return expTerm(callBuiltIn(Const::F_Add, {{}})); },
       "'builtin_call'('+')."},
      {"process built-in, no argument", [&] { return expTerm(callBuiltIn(Const::F_Hiding, {{}}, fixed)); },
       "'builtin_call'('\\x5c\\'('src_span'(2,5,2,9,14,4)))."},
      {"token-id locations", [] { return expTerm(exp(1, Exp{Stop{}}, SrcLoc{TokIdSpan{TokenId{1}, TokenId{2}}})); },
       "'stop'('no_loc_info_available')."},
      {"clause without parameter groups",
       [] {
         const LIdent f = uident(1, ground("f", IDType::FunID));
         // The parameter list of the clause is empty, not a list with one empty group, so the head
         // of 'agent_curry' is the bare atom 'f'.
         return declTerms(node<Decl>(2, Decl{FunBind{f, {FunCase{FunClause{{}, num(3, 0)}}}}}));
       },
       "'agent_curry'('f','int'(0),'no_loc_info_available')."},
      {"transparent name in term position",
       [] {
         UniqueIdent u = ground("normal", IDType::TransparentID);
         // The new name is made to differ from the written one, so that the expected 'normal'
         // shows which of the two a transparent name uses.
         u.newName = "normal2";
         return expTerm(var(1, uident(2, u)));
       },
       "'normal'."},
  };
  for (const auto& row : rows) EXPECT_EQ(row.term(), row.expected) << row.what;
}

TEST(UnbuiltForms, WithoutATermAreInternalErrors) {
  // The closures capture these two trees by reference, so both must outlive the loop that runs the
  // rows.
  const LExp one = num(1, 1);
  const LIdent plain = ident(2, "x");
  const struct {
    std::string what;
    std::function<void()> translate;
    // The whole message. Where it ends in the record notation of a tree, the row builds an equal
    // tree a second time to get that text.
    std::string error;
  } rows[] = {
      {"PrefixI", [&] { expTerm(exp(3, Exp{PrefixI{FreeNames{}, one, std::vector<LCommField>{}, one}})); },
       "missing case in te :PrefixI"},
      {"LetI", [&] { expTerm(exp(3, Exp{LetI{{}, FreeNames{}, one}})); }, "missing case in te :LetI"},
      {"LambdaI", [&] { expTerm(exp(3, Exp{LambdaI{FreeNames{}, {}, one}})); }, "missing case in te :LambdaI"},
      {"ExprWithFreeNames", [&] { expTerm(exp(3, Exp{ExprWithFreeNames{FreeNames{}, one}})); },
       "missing case in te :ExprWithFreeNames"},
      {"Selectors",
       [&] { declTerms(patBind(3, node<Pattern>(4, Pattern{Selectors{}}), one)); },
       "missing case in tp : Selectors"},
      {"Selector",
       [&] { declTerms(patBind(3, node<Pattern>(4, Pattern{SelectorPat{Selector{}, std::nullopt}}), one)); },
       "missing case in tp : Selector"},
      {"FunCaseI",
       [&] {
         declTerms(node<Decl>(3, Decl{FunBind{uident(4, ground("f", IDType::FunID)), {FunCase{FunCaseI{{}, one}}}}}));
       },
       "unexpected case in mkFunBind: FunCaseI"},
      {"call without argument groups", [&] { expTerm(exp(3, Exp{CallFunction{one, {}}})); },
       "CallFunction without args" + recordNotation(exp(3, Exp{CallFunction{one, {}}}))},
      {"unrenamed identifier", [&] { expTerm(var(3, plain)); },
       "Identifier is not of variant UIdent (missing Renaming) Ident {unIdent = \"x\"}"},
      {"variable in name position",
       [&] {
         // The VarID type is what makes this name unfit to head a function; with FunID, as in the
         // row above, the name itself is accepted.
         const LIdent v = uident(4, ground("v", IDType::VarID));
         declTerms(node<Decl>(3, Decl{FunBind{v, {FunCase{FunClause{{{}}, one}}}}}));
       },
       "plName : " + recordNotation(uident(4, ground("v", IDType::VarID)))},
  };
  for (const auto& row : rows) {
    try {
      row.translate();
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows still
      // run.
      ADD_FAILURE() << row.what << " was translated";
    } catch (const support::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), row.error) << row.what;
    }
  }
}

}  // namespace
}  // namespace tarnik::prolog
