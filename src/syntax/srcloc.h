// Source locations: where a node, comment or binding stands in the source,
// the getters that read a location as lines, columns, offsets and lengths,
// and the two ways of combining two locations.
//
// Getters applied to a location they do not cover throw support::FatalError
// with their fixed text. srcLocFromTo and srcLocBetween compute their numbers
// at once; they can fail only on TokIdPos and TokIdSpan operands, which
// nothing in the program builds.
#pragma once

#include <cstdint>
#include <type_traits>
#include <variant>

#include "lexer/token.h"
#include "syntax/describe.h"

namespace tarnik::syntax {

using lexer::AlexPosn;
using lexer::Token;
using lexer::TokenId;

struct TokIdPos {
  TokenId tokId;
  TK_ALT(TokIdPos, tokId)
};

struct TokIdSpan {
  TokenId firstId;
  TokenId lastId;
  TK_ALT(TokIdSpan, firstId, lastId)
};

// From the first character of `first` through the last character of `last`.
struct TokSpan {
  Token first;
  Token last;
  TK_ALT(TokSpan, first, last)
};

struct TokPos {
  Token tok;
  TK_ALT(TokPos, tok)
};

struct NoLocation {
  TK_ALT(NoLocation)
};

// An explicit span; end column and end offset are exclusive.
struct FixedLoc {
  std::int64_t fixedStartLine = 0;
  std::int64_t fixedStartCol = 0;
  std::int64_t fixedStartOffset = 0;
  std::int64_t fixedLen = 0;
  std::int64_t fixedEndLine = 0;
  std::int64_t fixedEndCol = 0;
  std::int64_t fixedEndOffset = 0;
  TK_RECORD(FixedLoc, fixedStartLine, fixedStartCol, fixedStartOffset, fixedLen, fixedEndLine,
            fixedEndCol, fixedEndOffset)
};

// Trivially copyable: it holds tokens (whose texts view the token list) and
// numbers only.
struct SrcLoc {
  std::variant<TokIdPos, TokIdSpan, TokSpan, TokPos, NoLocation, FixedLoc> alt = NoLocation{};
  TK_SMALL_SUM(SrcLoc)
};
static_assert(std::is_trivially_copyable_v<SrcLoc>);

SrcLoc mkTokPos(const Token& t);
SrcLoc mkTokSpan(const Token& first, const Token& last);  // no order check

// The position just after the token's last character (its text walked from
// tokenStart). tokenSentinel, whose text is empty, ends at 0 0 0.
AlexPosn computeEndPos(const Token& t);

Token getStartToken(const SrcLoc& l);      // "SrcLoc: no startToken available"
Token getEndToken(const SrcLoc& l);        // "SrcLoc: no endToken available"
TokenId getStartTokenId(const SrcLoc& l);  // "no startTokenId available"
TokenId getEndTokenId(const SrcLoc& l);    // "no endTokenId available"
std::int64_t getStartLine(const SrcLoc& l);    // "no SrcLine Availabel"
std::int64_t getStartCol(const SrcLoc& l);     // "no SrcCol Availabel"
std::int64_t getStartOffset(const SrcLoc& l);  // "no SrcOffset available"
std::int64_t getEndLine(const SrcLoc& l);      // "no SrcLine available"
std::int64_t getEndCol(const SrcLoc& l);       // "no SrcCol available"
std::int64_t getEndOffset(const SrcLoc& l);    // "no SrcOffset available"
std::int64_t getTokenLen(const SrcLoc& l);     // "getTokenLen : info not available"

// From the start of a to the end of b; NoLocation when either has none.
SrcLoc srcLocFromTo(const SrcLoc& a, const SrcLoc& b);
// The gap strictly between a and b; NoLocation when either has none.
SrcLoc srcLocBetween(const SrcLoc& a, const SrcLoc& b);

// Field selectors of FixedLoc; on any other alternative they fail with
// "No match in record selector " and the field's name.
std::int64_t fixedStartLine(const SrcLoc& l);
std::int64_t fixedStartCol(const SrcLoc& l);
std::int64_t fixedStartOffset(const SrcLoc& l);
std::int64_t fixedLen(const SrcLoc& l);
std::int64_t fixedEndLine(const SrcLoc& l);
std::int64_t fixedEndCol(const SrcLoc& l);
std::int64_t fixedEndOffset(const SrcLoc& l);

}  // namespace tarnik::syntax
