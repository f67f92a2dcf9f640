// Internal interface of the generated scanner.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace tarnik::lexer {

struct ScanOutput {
  std::vector<Token> tokens;
  std::vector<SkippedText> skipped;
};

// Scans valid UTF-8 text that is followed in memory by a 0 byte (as the
// text of a std::string is); token texts view `text`. Returns the first
// error, if any.
std::optional<LexError> scanUtf8(std::string_view text, ScanOutput& out);

}  // namespace tarnik::lexer
