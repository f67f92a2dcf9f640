// Node labelling: ids in completion order, spans from the first to the last
// token read, NoLocation when locations are forgotten.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "parser/facility.h"
#include "parser/facility_toy.h"
#include "parser/labeling.h"
#include "parser/primitives.h"
#include "syntax/ast.h"
#include "syntax/srcloc.h"

namespace tarnik::parser {
namespace {

using lexer::PrimToken;
using lexer::Token;
using syntax::Labeled;
using syntax::SrcLoc;
using toy::Input;

// Used only as the message of the hand-made failure in the test on error positions.
const ErrorText kBoom{"boom"};

std::string text(const Token* t) { return std::string(t->tokenString); }
const auto ident = map(matchToken(PrimToken::L_Ident), text);
const auto labelledIdent = mkLabeledNode(ident);

// Labelled nodes shown as "payload#id[first..last]".
std::string show(const Labeled<std::string>& l) {
  // Stays "-" for a location that holds no TokSpan, which is how a forgotten location shows.
  std::string loc = "-";
  // A named copy, because get_if returns a pointer into it that the lines below still use.
  const syntax::SrcLoc where = l.srcLoc();
  if (const auto* span = std::get_if<syntax::TokSpan>(&where.alt)) {
    // Either end of a span can be the sentinel: the last token when nothing has been read yet, the
    // first when no input is left.
    auto name = [](const Token& t) { return t.isSentinel() ? std::string("<none>") : std::string(t.tokenString); };
    loc = toy::str(name(span->first()), "..", name(span->last()));
  }
  return toy::str(l.unLabel(), "#", std::to_string(l.nodeId().unNodeId), "[", loc, "]");
}

// Two labelled identifiers inside a labelled pair: "(x#0 y#1)".
const auto labelledPair = mkLabeledNodeWith(
    [](std::pair<Labeled<std::string>, Labeled<std::string>> p) { return toy::str("(", show(p.first), " ", show(p.second), ")"); },
    [](const St& s) -> Reply<std::pair<Labeled<std::string>, Labeled<std::string>>> {
      // Seq carries the state from one step to the next, so the second identifier draws id 1 after
      // the first drew 0, and the enclosing node draws 2 once both are done.
      Seq q(s);
      auto a = q(labelledIdent);
      if (!a) return q.fail<std::pair<Labeled<std::string>, Labeled<std::string>>>();
      auto b = q(labelledIdent);
      if (!b) return q.fail<std::pair<Labeled<std::string>, Labeled<std::string>>>();
      return q.ok(std::make_pair(std::move(*a), std::move(*b)));
    });

TEST(FacilityLabeling, IdsInCompletionOrderAndSpans) {
  struct Row {
    const char* input;
    std::function<std::string(const St&)> run;
    const char* expected;
  };
  // Turns a parser into a runner that yields text. The id supply is shown too, so a row also
  // proves that no further id was drawn. A failure is recast to Unit because describe needs a
  // toy::show for the value type, and there is none for Labeled.
  auto shown = [](auto p) {
    return [p](const St& s) {
      auto r = p(s);
      return r.ok ? toy::str(show(*r.value), " next id ", std::to_string(r.st.u.nodeIdSupply))
                  : toy::describe(r.template failureAs<Unit>());
    };
  };
  // Reads no token, so its span looks reversed: after "w" in "w x" the next token is x and the
  // last one read is w, giving [x..w].
  const auto nothing = mkLabeledNode(pure(std::string("e")));
  const Row rows[] = {
      {"x", shown(labelledIdent), "x#0[x..x] next id 1"},
      {"x y", shown(labelledPair), "(x#0[x..x] y#1[y..y])#2[x..y] next id 3"},
      // A labelled node around a labelled node: the inner one completes first.
      {"x", shown(mkLabeledNodeWith([](Labeled<std::string> l) { return toy::str("var ", show(l)); }, labelledIdent)),
       "var x#0[x..x]#1[x..x] next id 2"},
      // Nothing read: from the next token to the previous one.
      {"x", shown(nothing), "e#0[x..<none>] next id 1"},
      {"w x", shown(then(ident, nothing)), "e#0[x..w] next id 1"},
      {"w", shown(then(ident, nothing)), "e#0[<none>..w] next id 1"},
      // A failure draws no id and keeps its outcome.
      {"+", shown(labelledIdent), "EERR @1: ;unexpected '+'"},
      {"x +", shown(labelledPair), "CERR @0: ;unexpected '+'"},
  };
  for (const Row& row : rows) {
    Input in(row.input);
    EXPECT_EQ(row.run(in.start()), row.expected) << row.input;
  }
}

TEST(FacilityLabeling, ForgottenLocationsKeepTheIds) {
  Input in("x y");
  auto with = labelledPair(in.start(initialPState));
  // Same tokens and parser as the line above; only the starting user state differs, so a
  // difference in ids could only come from forgetting locations.
  auto without = labelledPair(in.start(initialPStateNoSrcLoc));
  ASSERT_TRUE(with.ok && without.ok);
  EXPECT_EQ(show(*without.value), "(x#0[-] y#1[-])#2[-]");
  EXPECT_EQ(with.value->nodeId(), without.value->nodeId());
  EXPECT_EQ(with.st.u.nodeIdSupply, without.st.u.nodeIdSupply);
}

TEST(FacilityLabeling, EmptyFailureIsPositionedWhereTheProductionStarted) {
  Input in("w x");
  const auto elsewhere = [](const St& s) {
    return Reply<std::string>{false, false, std::nullopt, s, Error::message(Pos{-1, 9, 9}, kBoom)};
  };
  auto r = mkLabeledNode(elsewhere)(in.start());
  ASSERT_FALSE(r.ok);
  // The labelled node replaces the position of a failure that consumed nothing; passing the inner
  // error through unchanged would leave 9/9 here.
  EXPECT_EQ(r.err.pos, in.start().pos);
}

TEST(FacilityLabeling, LabelledByHand) {
  Input in("x");
  St s = in.start();
  // The location is handed in rather than worked out from s: the next token is x, yet the node
  // keeps the sentinel span it was given.
  auto r = labelHere(s, syntax::mkTokPos(lexer::tokenSentinel), std::string("op"));
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.consumed);
  EXPECT_EQ(r.value->nodeId().unNodeId, 0);
  EXPECT_EQ(r.value->srcLoc(), syntax::mkTokPos(lexer::tokenSentinel));
  EXPECT_EQ(r.st.u.nodeIdSupply, 1);
  EXPECT_TRUE(r.err.empty());
  // A real token span goes in and the default SrcLoc comes out, since the state says to forget
  // locations.
  EXPECT_EQ(locUnlessForgotten(syntax::mkTokPos(in.toks.all[0]), initialPStateNoSrcLoc), SrcLoc{});
}

}  // namespace
}  // namespace tarnik::parser
