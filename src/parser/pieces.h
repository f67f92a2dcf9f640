// Parsing a large module in pieces on several threads.
//
// A module is a list of top-level declarations separated by newline tokens,
// and the parse of a declaration depends on the state before it only through
// the node id supply (ids are handed out in order) and the ">" counter (read
// only relative to itself). So the token list is cut at newlines that look
// like they end a declaration, each piece is parsed on its own thread from
// the state the whole parse would have there, with provisional node ids, and
// the pieces are joined with their ids moved into place. A piece must end
// exactly at its cut; if any piece fails or overruns its cut, the module is
// parsed whole instead, so the result is always the whole parse's.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "lexer/token.h"
#include "parser/facility.h"
#include "syntax/ast.h"

namespace tarnik::parser {

// How many pieces a parse of `tokenCount` parser tokens is cut into (1:
// parse whole): a few per processor, none below a least size.
std::size_t pieceCountFor(std::size_t tokenCount);

// The module parsed in up to `pieces` pieces, on up to one thread per
// processor, with error items off; nullopt when the input gives no such cut
// (too few declarations), when a piece fails, or when a piece does not end
// at its cut. Equal to the whole parse's module whenever it is a module.
std::optional<syntax::Module<syntax::FromParser>> parseModuleInPieces(const TokenInput& in, const PState& start,
                                                                      const lexer::TokenVector& unfiltered,
                                                                      std::size_t pieces);

}  // namespace tarnik::parser
