/*
 * Answers token filtering and symbol queries with pass-through or empty results: token lists and
 * token texts come back unchanged, and symbol lookups find nothing.
 */
#include "lexer/token_filter.h"
#include "lexer/unicode_symbols.h"
#include "support/fatal.h"

namespace tarnik::lexer {
std::vector<Token> removeIgnoredToken(const std::vector<Token>& t) { return t; }
std::vector<Token> soakNewlines(const std::vector<Token>& t) { return t; }
bool tokenIsComment(const Token&) { return false; }
const std::array<UnicodeSymbol, 20> unicodeSymbols{};
std::optional<PrimToken> lookupToken(char32_t) { return std::nullopt; }
const UnicodeSymbol* lookupDefaultSymbol(PrimToken) { return nullptr; }
// The result views the text's owner, not the token, so it may outlive t but not that owner.
std::string_view unicodeTokenString(const Token& t) { return t.tokenString; }
std::string_view asciiTokenString(const Token& t) { return t.tokenString; }
std::string unicodeText(const TokenList&) { return {}; }
std::string asciiText(const TokenList&) { return {}; }
}  // namespace tarnik::lexer
