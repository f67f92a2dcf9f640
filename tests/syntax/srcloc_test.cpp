/*
 * Checks source locations: the end position worked out from a token's text, the getters, the two
 * functions that combine locations, and the ordering. The tokens at the top are shared, and
 * locations refer to them, so a token has to outlive the locations made from it. In the tables a
 * variant says whether a call should return a value or raise a FatalError, whose text failureOf
 * hands back as a string. Expected numbers are worked out from the shared tokens, so moving one of
 * these changes rows in several tests.
 */
#include "syntax/srcloc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "support/fatal.h"
#include "syntax/record_notation.h"
#include "tree_builders.h"

namespace tarnik::syntax {
namespace {

using testing::tok;
using testing::keptTok;

// "if c then t" on one line from offset 0.
const Token kIf = tok(0, 0, 1, 1, "if", lexer::PrimToken::T_if);
const Token kC = tok(2, 3, 1, 4, "c");
// Ends at offset 5 + 4 = 9, column 10.
const Token kThen = tok(4, 5, 1, 6, "then", lexer::PrimToken::T_then);
// Ends at offset 11, column 12. The gap between c and t runs from offset 4 to offset 10.
const Token kT = tok(6, 10, 1, 11, "t");
// A block comment over three lines, starting at line 2, column 7.
const Token kBlock = tok(9, 20, 2, 7, "{- a\nbc\ndef -}", lexer::PrimToken::L_BComment);
// One character of two bytes.
const Token kNot{TokenId{5}, AlexPosn{7, 1, 5}, 1, lexer::PrimToken::T_not, "\xC2\xAC"};

// Seven different numbers, so a getter that reads a neighbouring field gives a visibly wrong
// result.
const SrcLoc kFixed = FixedLoc{1, 2, 3, 4, 5, 6, 7};
// Holds a token id and no position: the line, column, offset and length getters tried on it fail,
// while getStartTokenId answers.
const SrcLoc kIdPos = TokIdPos{TokenId{3}};
// The two ids differ, so the start and end getters can be told apart.
const SrcLoc kIdSpan = TokIdSpan{TokenId{3}, TokenId{8}};
const SrcLoc kNone = NoLocation{};

// The text of the FatalError that f raises, or "" when it returns.
std::string failureOf(const std::function<void()>& f) {
  // Exceptions of other types are not caught here and end the calling test.
  try {
    f();
  } catch (const support::FatalError& e) {
    return e.what();
  }
  // The failure texts expected in the tables are not empty, so a call that returns when it should
  // fail shows up as a mismatch.
  return "";
}

// The end is counted in characters of the text, not taken from tokenLen: tok gives the row with a
// line feed, a two-byte character and x a length of 4 bytes, yet its end offset is 3.
TEST(SrcLoc, ComputeEndPosWalksTheText) {
  struct Row {
    Token token;
    AlexPosn end;
  };
  const std::vector<Row> rows = {
      {kC, {4, 1, 5}},
      {kThen, {9, 1, 10}},
      {kBlock, {34, 4, 7}},  // 14 characters; 6 after the last newline
      {kNot, {8, 1, 6}},     // counts characters, not bytes
      {tok(1, 4, 2, 3, ""), {4, 2, 3}},
      {tok(1, 0, 1, 1, "ab\n"), {3, 2, 1}},             // a final line feed: column 1
      {tok(1, 0, 1, 5, "\n\xCE\xBBx"), {3, 2, 3}},     // characters after it, not bytes
      {lexer::tokenSentinel, {0, 0, 0}},
  };
  for (const Row& r : rows) EXPECT_EQ(computeEndPos(r.token), r.end) << r.token.tokenString;
}

// One getter applied to one location: its number, or its failure text.
struct GetterRow {
  const char* getter;
  std::function<std::int64_t(const SrcLoc&)> get;
  SrcLoc loc;
  // The alternative held says what to expect: a number is the getter's result, a string is the
  // exact text of the FatalError, spelling included.
  std::variant<std::int64_t, std::string> expected;
};

TEST(SrcLoc, GettersAndTheirFailureTexts) {
  const SrcLoc span = mkTokSpan(kC, kBlock);
  const SrcLoc pos = mkTokPos(kThen);
  const SrcLoc sentinel = mkTokPos(lexer::tokenSentinel);
  // Adapts a function that returns a TokenId to GetterRow::get, which returns a std::int64_t. The
  // rows for getStartToken and getEndToken take the tokenId of the returned token first.
  auto id = [](auto f) { return [f](const SrcLoc& l) { return std::int64_t{f(l).unTokenId}; }; };
  // The functions named fixed... read the fields of a FixedLoc and fail on the other locations
  // tried here, even where a general getter has an answer: getStartOffset gives 3 for span,
  // fixedStartOffset fails on it.
  const std::vector<GetterRow> rows = {
      {"getStartLine", getStartLine, span, 1},
      {"getStartLine", getStartLine, kFixed, 1},
      {"getStartLine", getStartLine, kNone, "no SrcLine Availabel"},
      {"getStartLine", getStartLine, kIdPos, "no SrcLine Availabel"},
      {"getStartCol", getStartCol, pos, 6},
      {"getStartCol", getStartCol, kFixed, 2},
      {"getStartCol", getStartCol, kIdSpan, "no SrcCol Availabel"},
      {"getStartOffset", getStartOffset, span, 3},
      {"getStartOffset", getStartOffset, kFixed, 3},
      {"getStartOffset", getStartOffset, kNone, "no SrcOffset available"},
      {"getEndLine", getEndLine, span, 4},
      {"getEndLine", getEndLine, kFixed, 5},
      {"getEndLine", getEndLine, kNone, "no SrcLine available"},
      {"getEndCol", getEndCol, span, 7},
      {"getEndCol", getEndCol, pos, 10},
      {"getEndCol", getEndCol, kFixed, 6},
      {"getEndCol", getEndCol, kIdPos, "no SrcCol available"},
      {"getEndOffset", getEndOffset, span, 34},
      {"getEndOffset", getEndOffset, kFixed, 7},
      {"getEndOffset", getEndOffset, kIdSpan, "no SrcOffset available"},
      {"getTokenLen", getTokenLen, pos, 4},
      {"getTokenLen", getTokenLen, span, 31},
      {"getTokenLen", getTokenLen, kFixed, 4},
      {"getTokenLen", getTokenLen, kIdPos, "getTokenLen : info not available"},
      {"getTokenLen", getTokenLen, kNone, "getTokenLen : info not available"},
      {"getStartTokenId", id(getStartTokenId), kIdPos, 3},
      {"getStartTokenId", id(getStartTokenId), kIdSpan, 3},
      {"getStartTokenId", id(getStartTokenId), span, 2},
      {"getStartTokenId", id(getStartTokenId), kFixed, "no startTokenId available"},
      {"getEndTokenId", id(getEndTokenId), kIdSpan, 8},
      {"getEndTokenId", id(getEndTokenId), span, 9},
      {"getEndTokenId", id(getEndTokenId), pos, 4},
      {"getEndTokenId", id(getEndTokenId), kNone, "no endTokenId available"},
      {"getStartToken", id([](const SrcLoc& l) { return getStartToken(l).tokenId; }), span, 2},
      {"getStartToken", id([](const SrcLoc& l) { return getStartToken(l).tokenId; }), kIdPos,
       "SrcLoc: no startToken available"},
      {"getEndToken", id([](const SrcLoc& l) { return getEndToken(l).tokenId; }), span, 9},
      {"getEndToken", id([](const SrcLoc& l) { return getEndToken(l).tokenId; }), kFixed,
       "SrcLoc: no endToken available"},
      // The placeholder token reads as an empty token at 0 0 0.
      {"getStartLine", getStartLine, sentinel, 0},
      {"getStartCol", getStartCol, sentinel, 0},
      {"getStartOffset", getStartOffset, sentinel, 0},
      {"getEndLine", getEndLine, sentinel, 0},
      {"getEndCol", getEndCol, sentinel, 0},
      {"getEndOffset", getEndOffset, sentinel, 0},
      {"getTokenLen", getTokenLen, sentinel, 0},
      {"fixedStartLine", fixedStartLine, kFixed, 1},
      {"fixedEndOffset", fixedEndOffset, kFixed, 7},
      {"fixedStartLine", fixedStartLine, pos, "No match in record selector fixedStartLine"},
      {"fixedStartCol", fixedStartCol, kNone, "No match in record selector fixedStartCol"},
      {"fixedStartOffset", fixedStartOffset, span, "No match in record selector fixedStartOffset"},
      {"fixedLen", fixedLen, kIdPos, "No match in record selector fixedLen"},
      {"fixedEndLine", fixedEndLine, kNone, "No match in record selector fixedEndLine"},
      {"fixedEndCol", fixedEndCol, kNone, "No match in record selector fixedEndCol"},
      {"fixedEndOffset", fixedEndOffset, pos, "No match in record selector fixedEndOffset"},
  };
  for (const GetterRow& r : rows) {
    const std::string where = std::string(r.getter) + " of " + recordNotation(r.loc);
    // A getter that fails where a number is expected is not caught: the exception leaves the test
    // and the later rows do not run.
    if (auto* n = std::get_if<std::int64_t>(&r.expected)) {
      EXPECT_EQ(r.get(r.loc), *n) << where;
    } else {
      EXPECT_EQ(failureOf([&] { r.get(r.loc); }), std::get<std::string>(r.expected)) << where;
    }
  }
}

// A combination of two locations: the resulting location, or the failure.
struct CombineRow {
  const char* what;
  SrcLoc a;
  SrcLoc b;
  // NoLocation is a proper result and goes in as a SrcLoc; the string is for combinations that
  // raise.
  std::variant<SrcLoc, std::string> expected;
};

void checkCombine(const char* op, SrcLoc (*combine)(const SrcLoc&, const SrcLoc&),
                  const std::vector<CombineRow>& rows) {
  for (const CombineRow& r : rows) {
    const std::string where = std::string(op) + ": " + r.what;
    if (auto* loc = std::get_if<SrcLoc>(&r.expected)) {
      // Both sides go through recordNotation, so a mismatch prints the two locations as readable
      // text.
      EXPECT_EQ(recordNotation(combine(r.a, r.b)), recordNotation(*loc)) << where;
    } else {
      EXPECT_EQ(failureOf([&] { combine(r.a, r.b); }), std::get<std::string>(r.expected)) << where;
    }
  }
}

// The result runs from the start of the first location to the end of the second. Two spans keep
// their outer tokens; the other located pairs here become a FixedLoc whose length is end offset
// minus start offset, so c up to the block comment gives 34 - 3 = 31. NoLocation on either side
// gives NoLocation. The last row also fixes an order: the end offset, needed for the length, is
// read before the end line, so its failure text is the one reported.
TEST(SrcLoc, SrcLocFromTo) {
  checkCombine(
      "srcLocFromTo", srcLocFromTo,
      {
          {"no first location, whatever the second", kNone, kIdPos, kNone},
          {"no second location", mkTokSpan(kIf, kC), kNone, kNone},
          {"two spans give a span", mkTokSpan(kIf, kC), mkTokSpan(kThen, kT),
           mkTokSpan(kIf, kT)},
          {"two single tokens give fixed numbers", mkTokPos(kC), mkTokPos(kBlock),
           FixedLoc{1, 4, 3, 31, 4, 7, 34}},
          {"a span and a single token", mkTokSpan(kIf, kC), mkTokPos(kT),
           FixedLoc{1, 1, 0, 11, 1, 12, 11}},
          {"a span and fixed numbers", mkTokSpan(kIf, kC), kFixed, FixedLoc{1, 1, 0, 7, 5, 6, 7}},
          {"the placeholder token at the end", mkTokPos(kIf), mkTokPos(lexer::tokenSentinel),
           FixedLoc{1, 1, 0, 0, 0, 0, 0}},
          {"token ids have no start line", kIdPos, mkTokPos(kT), "no SrcLine Availabel"},
          {"token ids have no end offset", mkTokPos(kC), kIdSpan, "no SrcOffset available"},
      });
}

// The result covers what lies between the two. Offsets are taken as they are, but the start column
// is the first's end column plus 1 and the end column the second's start column minus 1. For c and
// t that is column 5 + 1 = 6, length 10 - 4 = 6 and end column 11 - 1 = 10. Adjacent tokens thus
// give length 0 and a start column, 4, beyond the end column, 2.
TEST(SrcLoc, SrcLocBetween) {
  const Token ab = tok(0, 0, 1, 1, "ab");
  const Token cd = tok(1, 2, 1, 3, "cd");
  checkCombine(
      "srcLocBetween", srcLocBetween,
      {
          {"the gap of if c then t", mkTokPos(kC), mkTokPos(kT), FixedLoc{1, 6, 4, 6, 1, 10, 10}},
          {"adjacent tokens", mkTokPos(ab), mkTokPos(cd), FixedLoc{1, 4, 2, 0, 1, 2, 2}},
          {"after a multi-line token", mkTokSpan(kIf, kBlock), mkTokPos(keptTok(10, 40, 5, 3, "x")),
           FixedLoc{4, 8, 34, 6, 5, 2, 40}},
          {"no first location", kNone, mkTokPos(kC), kNone},
          {"no second location", mkTokPos(kC), kNone, kNone},
          {"a's getters come first", kIdPos, kIdSpan, "no SrcLine available"},
          {"then b's", mkTokPos(kC), kIdSpan, "no SrcOffset available"},
      });
}

// The alternative decides first, so a TokIdPos with id 9 sorts before a TokIdSpan with ids 0.
// Within an alternative the earlier field wins: in the last two entries end column 1 outweighs end
// offset 9.
TEST(SrcLoc, ComparisonFollowsTheAlternativeOrderThenTheFields) {
  const std::vector<SrcLoc> ascending = {
      TokIdPos{TokenId{9}}, TokIdSpan{TokenId{0}, TokenId{0}}, mkTokSpan(kC, kC),
      mkTokSpan(kC, kT),    mkTokPos(kIf),                     mkTokPos(kC),
      kNone,                FixedLoc{0, 0, 0, 0, 0, 0, 9},     FixedLoc{0, 0, 0, 0, 0, 1, 0},
  };
  // Compares neighbours, so a new entry has to be put at its sorted place in the list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
    EXPECT_NE(ascending[i], ascending[i + 1]) << i;
  }
  // Tokens compare by content, not by address: keptTok makes a second token with the same fields
  // as kC.
  EXPECT_EQ(mkTokSpan(kC, kT), mkTokSpan(keptTok(2, 3, 1, 4, "c"), kT));
}

}  // namespace
}  // namespace tarnik::syntax
