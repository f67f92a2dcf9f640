// The parser's user state: one small value threaded through a parse and
// copied, never mutated in place, so that a failed alternative leaves no
// trace of what it did.
#pragma once

#include <cstdint>
#include <optional>

#include "lexer/token.h"

namespace tarnik::parser {

struct PState {
  // The last token matched by any token primitive; &tokenSentinel before the
  // first match. Points into the parse's TokenInput (or at tokenSentinel).
  const lexer::Token* lastTok = &lexer::tokenSentinel;
  // How many `>` tokens have been taken as the greater-than operator.
  std::int64_t gtCounter = 0;
  // While set, a `>` is taken as an operator only if gtCounter + 1 < *gtLimit.
  std::optional<std::int64_t> gtLimit;
  // The id the next labelled node receives.
  std::int64_t nodeIdSupply = 0;
  // When true, labelled nodes get NoLocation.
  bool forgetSrcLoc = false;

  bool operator==(const PState&) const = default;
};

inline constexpr PState initialPState{&lexer::tokenSentinel, 0, std::nullopt, 0, false};
inline constexpr PState initialPStateNoSrcLoc{&lexer::tokenSentinel, 0, std::nullopt, 0, true};

// Hands out the next node id of `u` and advances the supply; a fatal error
// once the supply is exhausted (it never wraps).
std::int64_t takeNodeId(PState& u);

}  // namespace tarnik::parser
