/*
 * Checks the functions that rewrite or query syntax trees: dropping parentheses, node ids,
 * locations, unique names and assertions, and finding assertions, the last declaration and free
 * names. The trees come from the shared builders, with assertBool and moduleOf adding assertions
 * and whole modules. Expression rewrites are compared through recordNotation, whose text includes
 * node ids and locations, and failures through failureOf by the text of the FatalError. Free names
 * need identifiers that carry a UniqueIdent, so those trees use uident where others can use ident.
 */
#include "syntax/tree_utils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "syntax/record_notation.h"
#include "tree_builders.h"

namespace tarnik::syntax {
namespace {

using namespace testing;

// Gives the text of the FatalError that f raises, or "" when f returns, so a comparison with ""
// asks whether it failed at all.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const support::FatalError& e) {
    return e.what();
  }
  return "";
}

// A location that is not empty, so one that a rewrite leaves behind shows in the text. Its token
// comes from keptTok because the location refers to it for the whole run.
const SrcLoc kLoc = mkTokPos(keptTok(3, 8, 2, 4, "x"));

// The assertion inside gets the label id + 50: assertBool(4, ...) is declaration 4 holding
// assertion 54, so a test can tell which of the two it was given.
LDecl assertBool(std::int64_t id, LExp e) {
  return node<Decl>(id, Decl{Assert{node<AssertDecl>(id + 50, AssertDecl{AssertBool{std::move(e)}})}});
}

Module<FromParser> moduleOf(std::vector<LDecl> decls) {
  Module<FromParser> m;
  m.moduleDecls = std::move(decls);
  m.moduleSrcLoc = kLoc;
  m.moduleComments = {{Comment{LineComment{"-- c"}}, kLoc}};
  m.modulePragmas = {"p"};
  return m;
}

TEST(TreeUtils, RewritesBeforeAndAfter) {
  struct Row {
    const char* what;
    std::function<LExp(const LExp&)> rewrite;
    LExp before;
    LExp after;
  };
  const UniqueIdent x = unique(4, "x");
  // Differs from x in bindingLoc alone, so removing the locations has to turn it back into x.
  UniqueIdent xLocated = x;
  xLocated.bindingLoc = kLoc;
  // removeParens drops the label together with the parentheses: ((1)) has ids 9, 8 and 7, and 7
  // remains. unUniqueIdent puts newName and not realName into the plain identifier, so x with uid
  // 4 becomes x_4, under the label it had.
  const std::vector<Row> rows = {
      {"removeParens: ((1)) is the literal with its own id",
       [](const LExp& e) { return removeParens(e); }, parens(9, parens(8, num(7, 1))), num(7, 1)},
      {"removeParens inside operands",
       [](const LExp& e) { return removeParens(e); },
       fun2(5, Const::F_Add, parens(3, var(2, "a")), parens(4, num(1, 2))),
       fun2(5, Const::F_Add, var(2, "a"), num(1, 2))},
      {"removeParens without parentheses", [](const LExp& e) { return removeParens(e); },
       fun2(5, Const::F_Add, var(2, "a"), num(1, 2)), fun2(5, Const::F_Add, var(2, "a"), num(1, 2))},
      {"setNodeIdsZero, bindingSide included", [](const LExp& e) { return setNodeIdsZero(e); },
       fun2(5, Const::F_Mult, var(2, uident(1, x)), num(3, 1)),
       [&] {
         // bindingSide is a node id and becomes 0 with the labels, while uniqueIdentId 4 and the
         // name x_4 stay.
         UniqueIdent x0 = x;
         x0.bindingSide = NodeId{0};
         return node<Exp>(0, Exp{Fun2{builtIn(0, Const::F_Mult), var(0, uident(0, x0)), num(0, 1)}});
       }()},
      {"removeSourceLocations, bindingLoc included",
       [](const LExp& e) { return removeSourceLocations(e); },
       node<Exp>(2, Exp{NegExp{node<Exp>(1, Exp{Var{node<Ident>(0, Ident{UIdent{xLocated}}, kLoc)}},
                                         kLoc)}},
                 srcLocFromTo(kLoc, kLoc)),
       node<Exp>(2, Exp{NegExp{var(1, uident(0, x))}})},
      {"unUniqueIdent gives the unique names", [](const LExp& e) { return unUniqueIdent(e); },
       fun2(5, Const::F_Add, var(2, uident(1, x)), var(4, uident(3, unique(6, "y")))),
       fun2(5, Const::F_Add, var(2, ident(1, "x_4")), var(4, ident(3, "y_6")))},
  };
  for (const Row& r : rows)
    EXPECT_EQ(recordNotation(r.rewrite(r.before)), recordNotation(r.after)) << r.what;
}

TEST(TreeUtils, RewritesReachModuleFields) {
  Module<FromParser> m = moduleOf({patBind(2, varPat(1, ident(0, "x")), parens(4, num(3, 1)))});
  // The innermost call runs first: ids become 0, then the parentheses go, then the locations of
  // the module and of its comments are cleared.
  const Module<FromParser> plain = removeSourceLocations(removeParens(setNodeIdsZero(m)));
  // moduleSrcLoc is not set, so the expected text has its default, NoLocation, in place of kLoc.
  Module<FromParser> expected;
  expected.moduleDecls = {patBind(0, varPat(0, ident(0, "x")), num(0, 1))};
  expected.moduleComments = {{Comment{LineComment{"-- c"}}, SrcLoc{}}};
  expected.modulePragmas = {"p"};
  EXPECT_EQ(recordNotation(plain), recordNotation(expected));
}

TEST(TreeUtils, UnUniqueIdentRejectsPlainIdentifiers) {
  // x is renamed and y is not: one plain identifier is enough to make the rewrite fail.
  const LExp e = fun2(5, Const::F_Add, var(2, uident(1, unique(4, "x"))), var(3, "y"));
  EXPECT_EQ(failureOf([&] { unUniqueIdent(e); }),
            "unUniqueIdent : did not expect and 'Ident' in the AST");
}

TEST(TreeUtils, AssertionsOfAModule) {
  const LDecl bind = patBind(2, varPat(1, ident(0, "x")), num(3, 1));
  const LDecl a1 = assertBool(4, var(5, "x"));
  const LDecl a2 = assertBool(6, num(7, 0));
  // An assertion-like declaration inside a let body stays where it is.
  const LDecl withLet =
      patBind(9, varPat(8, ident(10, "y")), node<Exp>(11, Exp{Let{{bind}, var(12, "x")}}));

  const Module<FromParser> m = moduleOf({bind, a1, withLet, a2});
  const Module<FromParser> noAsserts = removeModuleAsserts(m);
  // The remaining declarations keep their order, and the fields checked below come through
  // unchanged.
  EXPECT_EQ(noAsserts.moduleDecls, (std::vector<LDecl>{bind, withLet}));
  EXPECT_EQ(noAsserts.moduleSrcLoc, m.moduleSrcLoc);
  EXPECT_EQ(noAsserts.moduleComments, m.moduleComments);
  EXPECT_EQ(noAsserts.modulePragmas, m.modulePragmas);

  const std::vector<LAssertDecl> asserts = getModuleAsserts(m);
  // ASSERT_EQ leaves the test when the count is wrong, before the indexing below could run past
  // the end.
  ASSERT_EQ(asserts.size(), 2u);
  EXPECT_EQ(asserts[0].nodeId(), NodeId{54});  // the assertion's own label
  EXPECT_EQ(asserts[1].nodeId(), NodeId{56});

  // Nothing left over and nothing found are ordinary results, an empty list and not a failure.
  EXPECT_TRUE(removeModuleAsserts(moduleOf({a1, a2})).moduleDecls.empty());
  EXPECT_TRUE(getModuleAsserts(moduleOf({bind})).empty());
}

TEST(TreeUtils, LastDeclarationAndBindExpression) {
  const LDecl bind = patBind(2, varPat(1, ident(0, "x")), num(3, 1));
  const LDecl chan = node<Decl>(5, Decl{Channel{{ident(4, "c")}, std::nullopt}});
  EXPECT_EQ(getLastDeclaration(moduleOf({chan, bind})), bind);
  EXPECT_EQ(getLastBindExpression(moduleOf({chan, bind})), num(3, 1));
  // Looks at the last declaration alone: the binding before the channel is not used in its place.
  EXPECT_EQ(failureOf([&] { getLastBindExpression(moduleOf({bind, chan})); }),
            "getLastBindExpression: expection PatBind");
  // An empty module must raise a FatalError, but the test leaves its wording open.
  EXPECT_NE(failureOf([&] { getLastBindExpression(moduleOf({})); }), "");
  EXPECT_NE(failureOf([&] { getLastDeclaration(moduleOf({})); }), "");
}

TEST(TreeUtils, ComputeFreeNames) {
  const UniqueIdent x = unique(1, "x");
  const UniqueIdent y = unique(2, "y");
  const UniqueIdent f = unique(3, "f", IDType::FunID);
  const UniqueIdent chaos = unique(-1, "CHAOS", IDType::BuiltInID);
  const UniqueIdent events = unique(-1, "Events", IDType::BuiltInID);

  struct Row {
    const char* what;
    FreeNames actual;
    std::vector<std::string> names;  // realName by ascending key
  };
  // \ x @ x + y
  const LExp lambda = node<Exp>(
      9, Exp{Lambda{{varPat(1, uident(0, x))},
                    fun2(8, Const::F_Add, var(3, uident(2, x)), var(5, uident(4, y)))}});
  // f(x) = f(x) + y
  const LDecl fun = node<Decl>(
      20, Decl{FunBind{uident(10, f),
                       {FunCase{FunClause{
                           {{varPat(12, uident(11, x))}},
                           fun2(19, Const::F_Add,
                                node<Exp>(16, Exp{CallFunction{var(14, uident(13, f)),
                                                               {{var(15, uident(17, x))}}}}),
                                var(18, uident(21, y)))}}}}});
  // CHAOS and Events, both with key -1: the one met last in pre-order wins.
  const LExp builtIns = fun2(30, Const::F_Add, var(31, uident(32, chaos)), var(33, uident(34, events)));
  // In fun the declaration binds f, so the recursive call does not make it free, and the clause's
  // pattern binds x, which leaves y. moduleOf builds a FromParser module, so castModule gives it
  // the FromRenaming tag first.
  const std::vector<Row> rows = {
      {"lambda binds its parameter", computeFreeNames(lambda), {"y"}},
      {"a function binds its own name", computeFreeNames(fun), {"y"}},
      {"built-in names share one key", computeFreeNames(builtIns), {"Events"}},
      {"a module", computeFreeNames(castModule<FromRenaming>(moduleOf({fun}))), {"y"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> names;
    // The entries come by ascending key, so the order of names does not depend on the order of
    // uses in the tree.
    for (const auto& [key, u] : r.actual) names.push_back(u.realName);
    EXPECT_EQ(names, r.names) << r.what;
  }
  // The key is y's uniqueIdentId, 2, and not one of the node ids 4 and 5 at its use.
  EXPECT_EQ(computeFreeNames(lambda).begin()->first, 2);

  // Uses are read before bindings: the first unrenamed identifier among
  // them is the one reported.
  const LExp unrenamedUse = node<Exp>(
      9, Exp{Lambda{{varPat(1, ident(0, "p"))}, var(3, ident(2, "q"))}});
  EXPECT_EQ(failureOf([&] { computeFreeNames(unrenamedUse); }),
            "Identifier is not of variant UIdent (missing Renaming) Ident {unIdent = \"q\"}");
  // The use is renamed this time, so the check gets as far as the binding and reports p.
  const LExp unrenamedBinding = node<Exp>(
      9, Exp{Lambda{{varPat(1, ident(0, "p"))}, var(3, uident(2, y))}});
  EXPECT_EQ(failureOf([&] { computeFreeNames(unrenamedBinding); }),
            "Identifier is not of variant UIdent (missing Renaming) Ident {unIdent = \"p\"}");
}

}  // namespace
}  // namespace tarnik::syntax
