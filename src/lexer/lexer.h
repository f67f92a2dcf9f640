// Scanning CSPM source text into tokens, with or without include expansion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lexer/token.h"
#include "support/text_file.h"

namespace tarnik::lexer {

// Source text that the scanner passes over without making a token (white
// space after "|=" and "LTL:"/"CTL:", filler between ":[" and "]"). Only the
// Unicode conversions read it, to keep a converted file's layout.
struct SkippedText {
  std::uint32_t beforeToken = 0;  // index into TokenList::tokens; == size() at the end
  std::string_view text;          // UTF-8, a view into one of TokenList::texts
};

// The tokens of a file in source order, included files spliced in.
// `texts` owns the UTF-8 text every token's `tokenString` views; keep the
// list (or a copy of `texts`) alive as long as any of its tokens.
struct TokenList {
  TokenVector tokens;
  std::vector<std::shared_ptr<const std::string>> texts;
  std::vector<SkippedText> skipped;  // ascending by beforeToken
};

using LexResult = std::variant<LexError, TokenList>;

// Scans one text; include directives stay as ordinary tokens. Text that is
// not valid UTF-8 is scanned with each invalid sequence read as U+FFFD.
LexResult lexPlain(std::string utf8Text);

// Scans the text of the file at `path` and replaces each include directive
// by the tokens of the named file, read (in the locale's encoding, by
// readSource under `limit`) and expanded the same way. Names resolve
// against the including file's directory. A file that cannot be read
// raises support::IoError; an include cycle is a LexError at the directive.
LexResult lexInclude(const std::string& path, std::string utf8Text, std::size_t limit = support::kMaxSourceBytes);

// The text of the file at `path`, read in the locale's encoding. A file of
// more than `limit` bytes, as read or as decoded, is the LexError
// "Input too large: <path>" at its start; reading stops there. A file that
// cannot be read raises support::IoError.
std::variant<LexError, std::string> readSource(const std::string& path, std::size_t limit = support::kMaxSourceBytes);

// The path under which `name`, written in an include directive of the file
// `including`, is opened.
std::string getAbsoluteIncludeFileName(const std::string& including, const std::string& name);

// Stage boundary: the token list, or LexException.
TokenList tokensOrThrow(LexResult r);

}  // namespace tarnik::lexer
