// Token-level primitives: the only parsers that consume tokens. Each reads
// at most one token; a match sets the position to the token (line -1,
// column = its tokenId, and its index in the complete list) and makes it
// PState::lastTok. A mismatch or the end of the input fails without
// consuming with one token-unexpected item ('text', or the end of input).
#pragma once

#include "lexer/token.h"
#include "parser/facility.h"

namespace tarnik::parser {

// The next token, or tokenSentinel when none is left.
inline const lexer::Token& peekToken(const St& s) { return s.atEnd() ? lexer::tokenSentinel : s.next(); }

// The state after consuming the next token (precondition: !s.atEnd()).
St advance(const St& s);

// The failure of a token primitive at s: the next token is unexpected, or
// the end of the input when none is left.
template <class T>
Reply<T> unexpectedNext(const St& s) {
  return Reply<T>{false, false, std::nullopt, s, Error::tokenUnexpected(s.pos, s.atEnd() ? nullptr : &s.next())};
}

// Success after consuming the next token, with value v; the hint is an
// empty error at the new position.
template <class T>
Reply<T> consumeNext(const St& s, T v) {
  St t = advance(s);
  Pos p = t.pos;
  return Reply<T>{true, true, std::move(v), std::move(t), Error(p)};
}

// Matches one token of class c (classes only; the text plays no part).
struct TokenOfClass {
  lexer::PrimToken cls;
  Reply<Unit> operator()(const St& s) const {
    if (s.atEnd() || s.next().tokenClass != cls) return unexpectedNext<Unit>(s);
    return consumeNext(s, Unit{});
  }
};
inline constexpr TokenOfClass tokenOfClass(lexer::PrimToken c) { return TokenOfClass{c}; }

// As tokenOfClass, yielding the matched token.
struct MatchToken {
  lexer::PrimToken cls;
  Reply<const lexer::Token*> operator()(const St& s) const {
    if (s.atEnd() || s.next().tokenClass != cls) return unexpectedNext<const lexer::Token*>(s);
    return consumeNext(s, &s.next());
  }
};
inline constexpr MatchToken matchToken(lexer::PrimToken c) { return MatchToken{c}; }

// Consumes the next token whatever its class; fails only at the end.
Reply<const lexer::Token*> anyToken(const St& s);

// Succeeds without consuming exactly when no token is left. With a token
// left it fails without consuming, with the unexpected item 'text';
// labelled "end of input".
Reply<Unit> endOfInput(const St& s);

}  // namespace tarnik::parser
