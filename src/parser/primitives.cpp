/*
 * Steps a copy of the parse state past one token, or tests for the end, so a caller can retry from
 * its own state.
 */
#include "parser/primitives.h"

namespace tarnik::parser {

St advance(const St& s) {
  const lexer::Token& t = s.next();
  St n = s;
  // The input is filtered, so s.idx is mapped back to the complete list that errorToken indexes.
  n.pos = Pos{-1, t.tokenId.unTokenId, static_cast<std::int32_t>(s.in->sourceIndex(s.idx))};
  n.u.lastTok = &t;
  ++n.idx;
  return n;
}

Reply<const lexer::Token*> anyToken(const St& s) {
  if (s.atEnd()) return unexpectedNext<const lexer::Token*>(s);
  return consumeNext(s, &s.next());
}

Reply<Unit> endOfInput(const St& s) {
  static constexpr ErrorText kEndOfInput{"end of input"};
  // Success also carries a labelled error, at the unchanged position.
  if (s.atEnd()) return Reply<Unit>{false, true, Unit{}, s, Error::tokenUnexpected(s.pos, nullptr).labelled(kEndOfInput)};
  return Reply<Unit>{false, false, std::nullopt, s, Error::unexpected(s.pos, s.next()).labelled(kEndOfInput)};
}

}  // namespace tarnik::parser
