#include "parser/parser.h"

#include "lexer/token_filter.h"
#include "parser/module.h"

namespace tarnik::parser {

namespace {

// The source name only travels with the error position of the original
// design; no result shows it, so it plays no part here.
ParseResult parseFrom(const std::vector<lexer::Token>& tokens, const PState& start) {
  const std::vector<lexer::Token> filtered = lexer::removeIgnoredToken(tokens);
  const TokenInput in = TokenInput::fromFiltered(tokens, filtered);
  auto module = [&tokens](const St& s) { return parseModule(s, tokens); };
  return wrapParseError(tokens, runParser(module, in, start));
}

}  // namespace

ParseResult parse(const std::string& /*name*/, const std::vector<lexer::Token>& tokens) {
  return parseFrom(tokens, initialPState);
}

ParseResult parseWithoutSrcLoc(const std::string& /*name*/, const std::vector<lexer::Token>& tokens) {
  return parseFrom(tokens, initialPStateNoSrcLoc);
}

}  // namespace tarnik::parser
