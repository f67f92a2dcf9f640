/*
 * Unwraps a LexResult at the end of lexing: a token list is moved out to the caller, a LexError is
 * thrown as a LexException.
 */
#include "lexer/lexer.h"

#include "support/fatal.h"

namespace tarnik::lexer {

LexResult lexPlain(std::string) { support::fatalError("lexPlain: not yet implemented"); }
LexResult lexInclude(const std::string&, std::string) {
  support::fatalError("lexInclude: not yet implemented");
}
std::string getAbsoluteIncludeFileName(const std::string&, const std::string& name) { return name; }
TokenList tokensOrThrow(LexResult r) {
  if (auto* e = std::get_if<LexError>(&r)) throw LexException(std::move(*e));
  return std::move(std::get<TokenList>(r));
}

}  // namespace tarnik::lexer
