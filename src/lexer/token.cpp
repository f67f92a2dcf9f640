/*
 * Names token classes, steps source positions and formats both for messages. The name table and
 * the class count expand the same tokens.def that defines PrimToken, so a class's value is its
 * index in the table.
 */
#include "lexer/token.h"

#include <array>
#include <ostream>

#include "support/fatal.h"

namespace tarnik::lexer {

namespace {

constexpr std::array<std::string_view, kPrimTokenCount> kNames{
#define X(name, cp, ascii) #name,
#include "lexer/tokens.def"
#undef X
};

constexpr int countClasses() {
  int n = 0;
#define X(name, cp, ascii) ++n;
#include "lexer/tokens.def"
#undef X
  return n;
}
// Too few names would still compile, leaving empty ones at the end of kNames; this check stops
// that.
static_assert(countClasses() == kPrimTokenCount, "tokens.def must list every class once");

}  // namespace

std::string_view primTokenName(PrimToken c) { return kNames[primTokenIndex(c)]; }

std::ostream& operator<<(std::ostream& os, const TokenText& t) { return os << t.view(); }

AlexPosn alexMove(AlexPosn p, char32_t c) {
  if (c == U'\n') return AlexPosn{p.alexPos + 1, p.alexLine + 1, 1};
  // A tab also counts as one column: {4, 1, 5} becomes {5, 1, 6}, while a newline there gives {5,
  // 2, 1}.
  return AlexPosn{p.alexPos + 1, p.alexLine, p.alexCol + 1};
}

PrimToken checkedTokenClass(const Token& t) {
  if (t.isSentinel()) support::fatalError("CSPLexer illegal access tokenSentinel");
  return t.tokenClass;
}

std::string_view checkedTokenString(const Token& t) {
  if (t.isSentinel()) support::fatalError("CSPLexer illegal access tokenSentinel");
  return t.tokenString;
}

std::string showToken(const Token& t) {
  std::string s;
  s.reserve(t.tokenString.size() + 2);
  s += '\'';
  // The checked access makes showing the sentinel a fatal error.
  s += checkedTokenString(t);
  s += '\'';
  return s;
}

std::string showPosn(const AlexPosn& p) {
  return std::to_string(p.alexLine) + ":" + std::to_string(p.alexCol);
}

std::string pprintAlexPosn(const AlexPosn& p) {
  return "Line: " + std::to_string(p.alexLine) + " Col: " + std::to_string(p.alexCol);
}

}  // namespace tarnik::lexer
