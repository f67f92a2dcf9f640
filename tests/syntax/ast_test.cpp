/*
 * Builds small syntax trees by hand and checks how they compare, how their labels are stored and
 * what the accessors do when an identifier has the wrong form. A node handle may share its node
 * with copies, so the tests tell equal contents apart from the same node. Ids take part in
 * comparisons and are therefore chosen with care in each tree. Locations refer to tokens instead
 * of copying them, so the tokens used here must outlive every location made from them.
 */
#include "syntax/ast.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "syntax/record_notation.h"
#include "tree_builders.h"

namespace tarnik::syntax {
namespace {

using namespace testing;

TEST(Ast, OrderIsAlternativeFirstThenFields) {
  // Each entry must sort before the next. The numbers run -7, 2, 10, an order that comparing them
  // as text would break, and the last entry sorts behind the function applications although Stop
  // is an earlier alternative, because its id is 1.
  const std::vector<LExp> ascending = {
      var(0, "b"),   // Var before IntExp, whatever the fields
      num(0, -7),
      num(0, 2),
      num(0, 10),
      node<Exp>(0, Exp{Stop{}}),
      node<Exp>(0, Exp{Skip{}}),
      parens(0, num(0, 1)),
      parens(0, num(0, 2)),
      fun2(0, Const::F_Add, num(0, 1), num(0, 1)),
      fun2(0, Const::F_Sub, num(0, 1), num(0, 1)),
      node<Exp>(1, Exp{Stop{}}),  // the node id is the first field of a label
  };
  // Only neighbours are compared; the rest of the order follows if the comparison is transitive.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;

  EXPECT_LT(FdrExt::F, FdrExt::FD);
  EXPECT_LT(FdrExt::FD, FdrExt::T);
  EXPECT_LT(Decl{SubType{}}, Decl{DataType{}});
  EXPECT_LT(Ident{PlainIdent{"z"}}, Ident{UIdent{}});
}

TEST(Ast, EqualityIsStructuralAndSeesThroughSharing) {
  // The two trees are built separately, so they can be equal only by their contents.
  const LExp a = fun2(3, Const::F_Add, var(1, "x"), num(2, 1));
  const LExp b = fun2(3, Const::F_Add, var(1, "x"), num(2, 1));
  EXPECT_FALSE(a.sharesNodeWith(b));
  EXPECT_EQ(a, b);
  const LExp c = a;  // a copy shares the node
  EXPECT_TRUE(c.sharesNodeWith(a));
  EXPECT_NE(a, fun2(3, Const::F_Add, var(1, "x"), num(2, 2)));
  // Big integers compare by value, beyond the machine word.
  EXPECT_EQ(IntExp{mpz_class("123456789012345678901234567890")},
            IntExp{mpz_class("123456789012345678901234567890")});
  EXPECT_LT(IntExp{mpz_class("123456789012345678901234567889")},
            IntExp{mpz_class("123456789012345678901234567890")});
}

// A node keeps its id and location packed, the common forms in sixteen
// bytes and the rest out of line; every pair reads back as it was made,
// from the node, from copies and after the id is changed in place (an
// out-of-line part shared by a copy, or lost, shows under the sanitizers).
TEST(Ast, PackedLabelsReadBackAsMade) {
  const Token tokens[3] = {tok(0, 0, 1, 1, "a"), tok(1, 2, 1, 3, "b"), tok(2, 4, 1, 5, "c")};
  const Token& far = keptTok(9, 90, 9, 1, "far");  // not in the list above
  const std::vector<SrcLoc> locations = {
      NoLocation{},
      mkTokPos(tokens[1]),
      mkTokPos(lexer::tokenSentinel),
      mkTokSpan(tokens[0], tokens[2]),
      mkTokSpan(tokens[2], tokens[0]),  // no order is asked of a span
      mkTokSpan(tokens[1], tokens[1]),
      mkTokSpan(tokens[0], far),
      mkTokSpan(far, tokens[2]),
      TokIdPos{TokenId{3}},
      TokIdSpan{TokenId{-1}, TokenId{2147483647}},
      FixedLoc{1, 2, 3, 4, 5, 6, 7},
  };
  // 2147483647 and -2147483648 are the ends of the signed 32-bit range, and the ids one step
  // beyond them no longer fit it.
  const std::int64_t ids[] = {-1, 0, 7, 2147483647, -2147483648LL, 2147483648LL, -2147483649LL, 1LL << 40};
  for (const SrcLoc& loc : locations) {
    for (const std::int64_t id : ids) {
      const std::string what = std::to_string(id) + " " + recordNotation(loc);
      const PackedLabel packed(NodeId{id}, loc);
      EXPECT_EQ(packed.nodeId(), NodeId{id}) << what;
      EXPECT_EQ(packed.srcLoc(), loc) << what;
      PackedLabel copy(packed);
      EXPECT_EQ(copy.srcLoc(), loc) << what;
      // Assigning over the copy must give up its old location without disturbing the label it was
      // copied from, which the last check of this group reads again.
      copy = PackedLabel(NodeId{id}, mkTokPos(tokens[0]));
      EXPECT_EQ(copy.srcLoc(), mkTokPos(tokens[0])) << what;
      EXPECT_EQ(packed.srcLoc(), loc) << what;

      const LExp node = LExp(NodeId{id}, loc, Exp{Stop{}});
      EXPECT_EQ(node.nodeId(), NodeId{id}) << what;
      EXPECT_EQ(node.srcLoc(), loc) << what;
      EXPECT_EQ(LExp(node.node()), node) << what;
      // 5 fits 32 bits and 2^33 does not, so the change crosses that border both ways, as from 7
      // to 2^33 and from 2^40 to 5. The location must survive it.
      for (const std::int64_t other : {std::int64_t{5}, std::int64_t{1} << 33}) {
        // The id is changed inside the node, where each handle sharing it would see the change, so
        // a new node is made for each round.
        const LExp fresh = LExp(NodeId{id}, loc, Exp{Stop{}});
        fresh.changeFreshNodeId(NodeId{other});
        EXPECT_EQ(fresh.nodeId(), NodeId{other}) << what;
        EXPECT_EQ(fresh.srcLoc(), loc) << what;
      }
    }
  }
  // The tokens are referred to where they stand, not copied.
  const SrcLoc span = PackedLabel(NodeId{1}, mkTokSpan(tokens[0], tokens[2])).srcLoc();
  // Addresses are compared, since a copied token could still be equal to the original.
  EXPECT_EQ(&getStartToken(span), &tokens[0]);
  EXPECT_EQ(&getEndToken(span), &tokens[2]);
}

TEST(Ast, LabelOperations) {
  const LExp made = labeled(Exp{Stop{}});
  EXPECT_EQ(made.nodeId(), NodeId{-1});
  EXPECT_EQ(made.srcLoc(), SrcLoc{NoLocation{}});

  const SrcLoc loc = mkTokPos(keptTok(4, 10, 2, 3, "P"));
  const LExp seven = node<Exp>(7, Exp{Stop{}}, loc);
  // Only the contents are replaced; id 7 and the location carry over.
  const LExp replaced = setNode(seven, Exp{Skip{}});
  EXPECT_EQ(replaced, node<Exp>(7, Exp{Skip{}}, loc));

  NodeId seen;
  // The function receives the id and the contents, and its result is wrapped in a label with the
  // same id and location, even though the type changes from Exp to a string.
  const Labeled<std::string> relabelled = withLabel(
      [&](NodeId id, const Exp& e) {
        seen = id;
        return std::string(std::holds_alternative<Stop>(e.alt) ? "stop" : "other");
      },
      node<Exp>(3, Exp{Stop{}}, loc));
  EXPECT_EQ(seen, NodeId{3});
  EXPECT_EQ(relabelled.nodeId(), NodeId{3});
  EXPECT_EQ(relabelled.srcLoc(), loc);
  EXPECT_EQ(relabelled.unLabel(), "stop");

  EXPECT_EQ(mkNodeId(5).unNodeId, 5);
  EXPECT_EQ(unNodeId(NodeId{-1}), -1);
  EXPECT_EQ(lBuiltInToConst(builtIn(0, Const::F_Hiding)), Const::F_Hiding);
  EXPECT_TRUE(isLetBound(BindType::LetBound));
  EXPECT_FALSE(isLetBound(BindType::NotLetBound));
}

TEST(Ast, IdentifierAccessAndItsFailures) {
  const LIdent plain = ident(4, "x");
  // The label's id 9 and the identifier's own number 12 differ, so that returning the wrong one
  // would show.
  const LIdent renamed = uident(9, unique(12, "y"));
  EXPECT_EQ(unIdent(plain.unLabel()), "x");
  EXPECT_EQ(identId(renamed), 12);
  EXPECT_EQ(unUIdent(renamed.unLabel()).newName, "y_12");

  struct Row {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  // The bytes CE BB are U+03BB, which is 955 in decimal, and the expected message shows the
  // character as that decimal escape.
  const std::vector<Row> rows = {
      {"identId", [&] { identId(plain); },
       "Identifier is not of variant UIdent (missing Renaming) Ident {unIdent = \"x\"}"},
      {"unUIdent", [&] { unUIdent(ident(0, "\xCE\xBB").unLabel()); },
       "Identifier is not of variant UIdent (missing Renaming) Ident {unIdent = \"\\955\"}"},
      {"unIdent", [&] { unIdent(renamed.unLabel()); }, "No match in record selector unIdent"},
  };
  for (const Row& r : rows) {
    try {
      r.call();
      // This failure is not fatal, so the remaining rows still run.
      ADD_FAILURE() << r.what << " did not fail";
    } catch (const support::FatalError& e) {
      // r.text is a std::string, so characters are compared here, not pointers.
      EXPECT_EQ(e.what(), r.text) << r.what;
    }
  }
}

TEST(Ast, ConstantsHaveTheirNamesAndSpellings) {
  struct Row {
    Const c;
    std::string_view name;
    std::string_view spelling;
  };
  const std::vector<Row> rows = {
      {Const::F_true, "F_true", "true"},       {Const::F_CHAOS, "F_CHAOS", "CHAOS"},
      {Const::F_Len2, "F_Len2", "#"},          {Const::F_NEq, "F_NEq", "!="},
      {Const::F_Interrupt, "F_Interrupt", "/\\"}, {Const::F_Hiding, "F_Hiding", "\\"},
      {Const::F_Interleave, "F_Interleave", "|||"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(conName(r.c), r.name);
    EXPECT_EQ(constSpelling(r.c), r.spelling) << r.name;
  }
  // Ties the count to the last enumerator: constants number from 0, so the highest value is one
  // below the count. A constant added behind F_Interleave needs this line changed too.
  EXPECT_EQ(static_cast<int>(Const::F_Interleave), kConstCount - 1);
  EXPECT_EQ(conName(IDType::TransparentID), "TransparentID");
  EXPECT_EQ(conName(RefineOp::TauPriorityOp), "TauPriorityOp");
  EXPECT_EQ(conName(FdrExt::FD), "FD");
}

TEST(Ast, CastModuleKeepsAllFields) {
  Module<FromParser> m;
  // The fields are given contents of their own, so one lost in the cast would make the round trip
  // below unequal.
  m.moduleDecls = {patBind(2, varPat(0, ident(1, "x")), num(3, 1))};
  m.moduleSrcLoc = mkTokSpan(keptTok(0, 0, 1, 1, "x"), keptTok(4, 4, 1, 5, "1"));
  m.moduleComments = {{Comment{BlockComment{"{- c -}"}}, mkTokPos(keptTok(6, 6, 1, 7, "{- c -}"))}};
  m.modulePragmas = {"p"};
  const Module<FromRenaming> r = castModule<FromRenaming>(m);
  EXPECT_EQ(castModule<FromParser>(r), m);
  // Looks at the cast module itself, which the round trip alone does not do. The tokens were left
  // unset above and must stay so.
  EXPECT_EQ(r.moduleDecls, m.moduleDecls);
  EXPECT_FALSE(r.moduleTokens.has_value());
}

}  // namespace
}  // namespace tarnik::syntax
