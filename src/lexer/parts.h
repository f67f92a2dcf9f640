// Scanning a long text in parts on several threads.
//
// The text is cut just after newlines, and each part is scanned on a
// thread of its own as a text by itself, the newline that ends it read as
// the end of its text. Inside the ordinary condition only a string literal
// (a blank followed by a newline) and a block comment can hold a newline,
// and a part that ends inside either fails (a lexical error, or "Unclosed
// Blockcomment"); every other token ends before a newline, as it does in
// the whole scan. So a part that ends in the ordinary condition without an
// error gives the whole scan's tokens over its text, and the whole scan
// then reads the newline as a newline token and begins the next part in the
// ordinary condition at the start of a line: where that part's own scan
// began. From the first part that fails the text is scanned again, in one
// scan that ends at the first later cut it reaches in the ordinary
// condition, so a bad cut costs the scan of about one part; its error, if
// it has one, is the whole scan's first.
//
// This first pass only counts tokens and finds where each scan ends. The
// token list is then made at its full size, and a second pass scans each
// part (or stretch) again on its own thread, from the id, offset and line
// the first pass found for it, straight into its place in the list: one
// list, backed by memory on several threads, and no copy of it.
#pragma once

#include <cstddef>
#include <string>

#include "lexer/lexer.h"

namespace tarnik::lexer {

// Below this many bytes a part is not worth a thread.
inline constexpr std::size_t kLeastPartBytes = std::size_t{512} << 10;

// The tokens of valid UTF-8 text scanned in parts of about `partBytes`
// bytes, on up to one thread per processor: the same token list (or the
// same first error) as one scan of the whole text.
LexResult lexInParts(std::string utf8Text, std::size_t partBytes);

}  // namespace tarnik::lexer
