// The 20 operators that have both an ASCII and a one-character Unicode
// spelling, and the conversions that write a token list in either form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lexer/lexer.h"
#include "lexer/token.h"

namespace tarnik::lexer {

struct UnicodeSymbol {
  char32_t symbol;
  PrimToken tokenClass;
  std::string_view ascii;  // the ASCII spelling the scanner accepts
  std::string_view utf8;   // `symbol` encoded in UTF-8
};

// In ascending code point order.
extern const std::array<UnicodeSymbol, 20> unicodeSymbols;

std::optional<PrimToken> lookupToken(char32_t c);
// The table row of a class, or nullptr for the 89 classes without one.
const UnicodeSymbol* lookupDefaultSymbol(PrimToken c);

// The text a token is written as with Unicode symbols added or removed:
// the symbol's spelling for the 20 classes, the token's own text otherwise.
std::string_view unicodeTokenString(const Token& t);
std::string_view asciiTokenString(const Token& t);

// The whole list written token by token, skipped source text kept at its
// place. `asciiText` puts one blank between two tokens wherever the ASCII
// spelling would otherwise run into its neighbour and scan differently.
std::string unicodeText(const TokenList& list);
std::string asciiText(const TokenList& list);

}  // namespace tarnik::lexer
