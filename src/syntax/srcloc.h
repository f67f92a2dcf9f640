// Source locations: where a node, comment or binding stands in the source,
// the getters that read a location as lines, columns, offsets and lengths,
// and the two ways of combining two locations.
//
// Getters applied to a location they do not cover throw support::FatalError
// with their fixed text. srcLocFromTo and srcLocBetween compute their numbers
// at once; they can fail only on TokIdPos and TokIdSpan operands, which
// nothing in the program builds.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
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
// A location refers to its tokens where they stand (in the token list a
// parse read, which the tree is kept with) instead of holding copies: a
// tree has about one node per token, and two tokens by value would be most
// of a node. Compared and shown by the tokens' values.
class TokSpan {
 public:
  TokSpan(const Token& first, const Token& last) : first_(&first), last_(&last) {}
  TokSpan(Token&&, const Token&) = delete;  // a temporary would be gone at once
  TokSpan(const Token&, Token&&) = delete;
  TokSpan(Token&&, Token&&) = delete;

  const Token& first() const { return *first_; }
  const Token& last() const { return *last_; }

  static constexpr std::string_view kName = "TokSpan";
  static constexpr bool kIsRecord = false;
  static constexpr std::array<std::string_view, 2> kFieldNames{"first", "last"};
  template <int = 0>
  auto fields() const {
    return std::tie(*first_, *last_);
  }
  std::strong_ordering operator<=>(const TokSpan& o) const { return fields() <=> o.fields(); }
  bool operator==(const TokSpan& o) const { return fields() == o.fields(); }

 private:
  const Token* first_;
  const Token* last_;
};

// One token, referred to as TokSpan refers to its two.
class TokPos {
 public:
  explicit TokPos(const Token& tok) : tok_(&tok) {}
  explicit TokPos(Token&&) = delete;

  const Token& tok() const { return *tok_; }

  static constexpr std::string_view kName = "TokPos";
  static constexpr bool kIsRecord = false;
  static constexpr std::array<std::string_view, 1> kFieldNames{"tok"};
  template <int = 0>
  auto fields() const {
    return std::tie(*tok_);
  }
  std::strong_ordering operator<=>(const TokPos& o) const { return fields() <=> o.fields(); }
  bool operator==(const TokPos& o) const { return fields() == o.fields(); }

 private:
  const Token* tok_;
};

struct NoLocation {
  TK_ALT(NoLocation)
};

// An explicit span; end column and end offset are exclusive.
// Its numbers come from token positions, so 32 bits hold them.
struct FixedLoc {
  std::int32_t fixedStartLine = 0;
  std::int32_t fixedStartCol = 0;
  std::int32_t fixedStartOffset = 0;
  std::int32_t fixedLen = 0;
  std::int32_t fixedEndLine = 0;
  std::int32_t fixedEndCol = 0;
  std::int32_t fixedEndOffset = 0;
  TK_RECORD(FixedLoc, fixedStartLine, fixedStartCol, fixedStartOffset, fixedLen, fixedEndLine,
            fixedEndCol, fixedEndOffset)
};

// Trivially copyable: it holds references to tokens and numbers only.
struct SrcLoc {
  std::variant<TokIdPos, TokIdSpan, TokSpan, TokPos, NoLocation, FixedLoc> alt = NoLocation{};
  TK_SMALL_SUM(SrcLoc)
};
static_assert(std::is_trivially_copyable_v<SrcLoc>);

// The location refers to the tokens given, which must outlive it.
SrcLoc mkTokPos(const Token& t);
SrcLoc mkTokSpan(const Token& first, const Token& last);  // no order check
SrcLoc mkTokPos(Token&&) = delete;
SrcLoc mkTokSpan(Token&&, const Token&) = delete;
SrcLoc mkTokSpan(const Token&, Token&&) = delete;
SrcLoc mkTokSpan(Token&&, Token&&) = delete;

// The position just after the token's last character (its text walked from
// tokenStart). tokenSentinel, whose text is empty, ends at 0 0 0.
AlexPosn computeEndPos(const Token& t);

// computeEndPos for the writers, each long token's end found once. A
// token's end is found by walking its text, and one token can end many
// nested nodes (a chain of thousands of prefixes ending in one long name):
// walking it again for each would take time growing with their product.
// One value serves one thread.
class EndPositions {
 public:
  AlexPosn of(const Token& t) {
    if (t.tokenString.size() < kLongToken) return computeEndPos(t);
    auto [at, fresh] = ends_.try_emplace(&t);
    if (fresh) at->second = computeEndPos(t);
    return at->second;
  }

 private:
  static constexpr std::size_t kLongToken = 256;
  std::unordered_map<const Token*, AlexPosn> ends_;
};

const Token& getStartToken(const SrcLoc& l);  // "SrcLoc: no startToken available"
const Token& getEndToken(const SrcLoc& l);    // "SrcLoc: no endToken available"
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
