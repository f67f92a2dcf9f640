#include "parser/parser.h"

#include "lexer/token_filter.h"
#include "parser/module.h"

namespace tarnik::parser {

namespace {

// Positions are token indices here, so the source name is carried by no
// position and shown by no result; it plays no part in the parse.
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
