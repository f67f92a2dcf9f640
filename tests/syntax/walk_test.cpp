/*
 * Tests the generic walks over syntax trees: naming constructors, visiting fields, collecting
 * values in pre-order and rewriting bottom-up. The small cases build a tree with chosen node ids,
 * run a walk and compare the ids or names met with a list written by hand, so the lists depend on
 * the ids the builders give out. The sharing tests compare node identity as well as value, because
 * a rewrite may hand back or reuse existing nodes. The last tests use negation chains up to a
 * million deep, which are walked on a large stack but must be released on an ordinary one.
 */
#include "syntax/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/big_stack.h"
#include "syntax/record_notation.h"
#include "syntax/tree_utils.h"
#include "tree_builders.h"

namespace tarnik::syntax {
namespace {

using namespace testing;

// if a then b + c else -d
LExp sample() {
  return node<Exp>(8, Exp{Ifte{var(1, "a"), fun2(5, Const::F_Add, var(3, "b"), var(4, "c")),
                               node<Exp>(7, Exp{NegExp{var(6, "d")}})}});
}

std::vector<std::string_view> conNames(const std::vector<Exp>& exps) {
  std::vector<std::string_view> out;
  for (const Exp& e : exps) out.push_back(conName(e));
  return out;
}

TEST(Walk, ConstructorNameAndFieldsInOrder) {
  const LExp e = sample();
  EXPECT_EQ(conName(e.unLabel()), "Ifte");
  EXPECT_EQ(conName(Ident{PlainIdent{"x"}}), "Ident");
  EXPECT_EQ(conName(Pattern{SelectorPat{}}), "Selector");
  // The label has a constructor name of its own, so the payload must be taken out with unLabel()
  // to get "Ifte".
  EXPECT_EQ(conName(e), "Labeled");
  std::vector<std::int64_t> ids;
  forEachField(std::get<Ifte>(e.unLabel().alt),
               [&](const LExp& field) { ids.push_back(field.nodeId().unNodeId); });
  // The direct children in field order: condition, then-branch, else-branch. Ids 3, 4 and 6 lie
  // deeper and are not reported.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 5, 7}));
  EXPECT_EQ(UniqueIdent::kFieldNames[1], "bindingSide");
  EXPECT_EQ(Labeled<Exp>::kFieldNames.size(), 3u);
  EXPECT_TRUE(Labeled<Exp>::kIsRecord);
  EXPECT_FALSE(Ifte::kIsRecord);
}

TEST(Walk, CollectionIsPreOrderAndRewriteIsBottomUp) {
  const LExp e = sample();
  EXPECT_EQ(conNames(collectPreOrder<Exp>(e)),
            (std::vector<std::string_view>{"Ifte", "Var", "Fun2", "Var", "Var", "NegExp", "Var"}));

  std::vector<std::int64_t> order;
  // Returning nullopt keeps the node, so this rewrite serves purely to record the visiting order.
  // The ids of sample() are numbered so that children-before-parent, left to right, gives a rising
  // sequence.
  rewriteBottomUp<LExp>(e, [&](const LExp& x) -> std::optional<LExp> {
    order.push_back(x.nodeId().unNodeId);
    return std::nullopt;
  });
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 3, 4, 5, 6, 7, 8}));

  // A parent sees its rewritten children.
  const LExp counted = rewriteBottomUp<LExp>(e, [](const LExp& x) -> std::optional<LExp> {
    std::int64_t sum = 1;
    forEachField(x.unLabel(), [&](const auto& field) {
      // The fields differ in type, and the operator of Fun2 is not an LExp, so it adds nothing to
      // the sum.
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, LExp>)
        sum += field.nodeId().unNodeId;
    });
    return Labeled<Exp>{NodeId{sum}, x.srcLoc(), x.unLabel()};
  });
  EXPECT_EQ(counted.nodeId().unNodeId, 1 + 1 + 3 + 2);  // Ifte: a=1, b+c=1+1+1, -d=1+1
}

TEST(Walk, ReachesListsOptionalsPairsAndMaps) {
  const UniqueIdent u = unique(5, "u");
  FreeNames names{{5, u}, {6, unique(6, "v")}};
  // The middle argument group is empty and must add no id, while its neighbours still give 2 and
  // 3. The identifier inside var(1, "f") shows up as 1001.
  const LExp call = node<Exp>(10, Exp{CallFunction{var(1, "f"), {{num(2, 1)}, {}, {num(3, 2)}}}});
  const LExp closure = node<Exp>(11, Exp{ClosureComprehension{std::pair{std::vector{num(4, 3)}, std::vector<LCompGen>{}}}});
  const LDecl chan = node<Decl>(12, Decl{Channel{{ident(13, "c")}, node<TypeDef>(14, TypeDef{})}});
  // The map keys 5 and 6 are plain numbers and are not collected; 105 and 106 are the binding
  // sides inside the two map values.
  const LExp annotated = node<Exp>(15, Exp{ExprWithFreeNames{names, call}});
  const LPattern compiled =
      node<Pattern>(16, Pattern{Selectors{std::vector{Selector{SelectThis{}}}, std::vector<std::optional<LIdent>>{std::nullopt, ident(17, "s")}}});

  struct Row {
    const char* what;
    std::vector<NodeId> actual;
    std::vector<std::int64_t> expected;
  };
  const std::vector<Row> rows = {
      {"argument groups", collectPreOrder<NodeId>(call), {10, 1, 1001, 2, 3}},
      {"pair", collectPreOrder<NodeId>(closure), {11, 4}},
      {"optional type", collectPreOrder<NodeId>(chan), {12, 13, 14}},
      {"map values", collectPreOrder<NodeId>(annotated), {15, 105, 106, 10, 1, 1001, 2, 3}},
      {"arrays of a compiled pattern", collectPreOrder<NodeId>(compiled), {16, 17}},
  };
  for (const Row& r : rows) {
    std::vector<std::int64_t> ids;
    for (NodeId n : r.actual) ids.push_back(n.unNodeId);
    EXPECT_EQ(ids, r.expected) << r.what;
  }
}

TEST(Walk, RewriteCopiesOnlyThePathItChanges) {
  const LExp left = fun2(3, Const::F_Mult, var(1, "a"), var(2, "b"));
  const LExp right = parens(5, num(4, 1));
  const LExp before = fun2(6, Const::F_Add, left, right);
  const LExp after = removeParens(before);
  const auto& fun = std::get<Fun2>(after.unLabel().alt);
  // The left operand holds no parentheses, so the new root must point to the old node instead of a
  // copy.
  EXPECT_TRUE(fun.left.sharesNodeWith(left));
  EXPECT_EQ(fun.right, num(4, 1));
  // The root has to be a new node because its right field changed from parens(5, 1) to the bare
  // number.
  EXPECT_FALSE(after.sharesNodeWith(before));
  // Nothing to change: the very same tree comes back.
  EXPECT_TRUE(removeParens(left).sharesNodeWith(left));
  // The input is untouched.
  EXPECT_EQ(std::get<Fun2>(before.unLabel().alt).right, right);
}

// A tree handed over whole is changed in place; a node held elsewhere too
// is copied where it changes, and its other holder sees it unchanged.
TEST(Walk, RewriteChangesInPlaceOnlyWhatNoOneElseHolds) {
  const auto rename = [](const Ident& i) -> std::optional<Ident> {
    return Ident{PlainIdent{"renamed " + unIdent(i)}};
  };
  const LExp kept = fun2(6, Const::F_Add, var(1, "a"), parens(5, var(3, "b")));
  // The caller keeps its handle here, which forces copying; the result is the reference value for
  // both in-place runs below.
  const LExp expected = rewriteBottomUp<Ident>(kept, rename);
  EXPECT_EQ(unIdent(collectPreOrder<Ident>(kept)[0]), "a");  // the input is untouched

  LExp handedOver = fun2(6, Const::F_Add, var(1, "a"), parens(5, var(3, "b")));
  // Taken before the move, so that the address can show afterwards whether the root node was
  // reused.
  const Exp* top = &handedOver.unLabel();
  ASSERT_TRUE(handedOver.isUnique()) << "the tree is held elsewhere too: it cannot be changed in place";
  const LExp done = rewriteBottomUp<Ident>(std::move(handedOver), rename);
  EXPECT_EQ(done, expected);
  EXPECT_EQ(&done.unLabel(), top);  // the same node, changed in place

  const LExp shared = parens(5, var(3, "b"));
  // The root belongs to holder alone, but the parentheses node has two holders. The variable below
  // it has a single parent and still must be copied, since it can be reached through shared.
  LExp holder = fun2(6, Const::F_Add, var(1, "a"), shared);
  const LExp other = rewriteBottomUp<Ident>(std::move(holder), rename);
  EXPECT_EQ(other, expected);
  EXPECT_EQ(unIdent(collectPreOrder<Ident>(shared)[0]), "b");
  EXPECT_FALSE(std::get<Fun2>(other.unLabel().alt).right.sharesNodeWith(shared));
}

// -(-(-( ... x))) nested `depth` times, built without recursion.
LExp deepNegation(int depth) {
  LExp e = var(0, "x");
  // The node at level i gets id i, so the root's id equals the depth. Moving e into the new node
  // keeps one holder per level.
  for (int i = 1; i <= depth; ++i) e = node<Exp>(i, Exp{NegExp{std::move(e)}}, mkTokPos(lexer::tokenSentinel));
  return e;
}

TEST(Walk, DeepTreesAreWalkedOnTheLargeStack) {
  constexpr int kDepth = 100000;
  const LExp deep = deepNegation(kDepth);
  support::withLargeStack([&] {
    std::size_t count = 0;
    visitPreOrder<NodeId>(deep, [&](const NodeId&) { ++count; });
    EXPECT_EQ(count, kDepth + 2u);  // each NegExp, the Var and its identifier

    const LExp plain = removeSourceLocations(setNodeIdsZero(deep));
    EXPECT_EQ(collectPreOrder<SrcLoc>(plain).size(), kDepth + 2u);
    EXPECT_NE(plain, deep);
    // Compares two separately built trees, so equality is also exercised at full depth.
    EXPECT_EQ(plain, removeSourceLocations(setNodeIdsZero(deepNegation(kDepth))));

    const std::string text = recordNotation(plain);
    EXPECT_EQ(text.substr(0, 80),
              "Labeled {nodeId = NodeId {unNodeId = 0}, srcLoc = NoLocation, unLabel = NegExp (");
  });
}

TEST(Walk, ReleasingADeepTreeNeedsNoLargeStack) {
  // Built and dropped on the ordinary stack of the test thread.
  for (int round = 0; round < 2; ++round) {
    LExp deep = deepNegation(1000000);
    LExp shared = deep;
    // Drops one of two holders, so nothing may be released yet. The million nodes go when shared
    // leaves scope at the end of the round, where one nested call per level would exhaust the
    // stack.
    deep = num(0, 1);
    EXPECT_EQ(shared.nodeId(), NodeId{1000000});
  }
}

TEST(Walk, ATreeHeldInAStaticIsReleasedAfterThreadExitCleanup) {
  // Static objects are destroyed after the main thread's thread_local
  // objects; releasing this tree then must not touch any of them. A fault
  // shows as heap corruption when the test program exits.
  static const LExp kKept = deepNegation(1000);
  EXPECT_EQ(kKept.nodeId(), NodeId{1000});
}

}  // namespace
}  // namespace tarnik::syntax
