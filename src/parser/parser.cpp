#include "parser/parser.h"

#include "parser/module.h"
#include "parser/pieces.h"

namespace tarnik::parser {

namespace {

// Positions are token indices here, so the source name is carried by no
// position and shown by no result; it plays no part in the parse.
//
// Most inputs parse, so the first run builds no error items (and a large
// input is parsed in pieces on several threads); only when it fails does a
// second run, identical but for the items, make the error to report. (The
// items never decide what a parse consumes or returns.)
ParseResult parseFrom(const lexer::TokenVector& tokens, const PState& start) {
  const TokenInput whole = TokenInput::filtered(tokens);
  auto module = [&tokens](const St& s) { return parseModule(s, tokens); };
  {
    const ErrorItemsOff quiet;
    const TokenInput in = TokenInput::sameTokensAs(whole);
    if (const std::size_t pieces = pieceCountFor(in.size()); pieces > 1) {
      if (auto m = parseModuleInPieces(in, start, tokens, pieces)) return std::move(*m);
    }
    auto r = runParser(module, in, start);
    if (r.ok) return wrapParseError(tokens, std::move(r));
  }
  const TokenInput in = TokenInput::sameTokensAs(whole);
  return wrapParseError(tokens, runParser(module, in, start));
}

}  // namespace

ParseResult parse(const std::string& /*name*/, const lexer::TokenVector& tokens) {
  return parseFrom(tokens, initialPState);
}

ParseResult parseWithoutSrcLoc(const std::string& /*name*/, const lexer::TokenVector& tokens) {
  return parseFrom(tokens, initialPStateNoSrcLoc);
}

}  // namespace tarnik::parser
