// The parser's view of a token list: layout and comments removed, newlines
// kept only where they can separate declarations.
#pragma once

#include <cstdint>
#include <vector>

#include "lexer/token.h"

namespace tarnik::lexer {

// Drops white space, comments and pragmas, then the newlines that
// `soakNewlines` drops. Returns copies of the kept tokens in order; their
// texts still view the TokenList the input came from, which must outlive them.
TokenVector removeIgnoredToken(const TokenVector& tokens);

// The positions in `tokens` of the tokens removeIgnoredToken keeps, in
// order. `tokens` must have fewer than 2^32 elements.
std::vector<std::uint32_t> keptTokenIndices(const TokenVector& tokens);

// Drops runs of newlines down to the first, newlines before an operator or
// closing bracket, newlines after an operator or opening bracket, and a
// newline at the end. Other tokens are kept unchanged.
TokenVector soakNewlines(const TokenVector& tokens);

// Line comments, block comments and pragmas (not white space).
bool tokenIsComment(const Token& t);

}  // namespace tarnik::lexer
