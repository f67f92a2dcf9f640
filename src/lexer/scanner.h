// Internal interface of the generated scanner.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace tarnik::lexer {

struct ScanOutput {
  std::vector<Token> tokens;
  std::vector<SkippedText> skipped;
};

// Scans buf[0, len), where buf[len] is 0 and `utf8` is the same text in
// UTF-8; token texts view `utf8`. Returns the first error, if any.
std::optional<LexError> scanCodePoints(const char32_t* buf, std::size_t len, std::string_view utf8,
                                       ScanOutput& out);

}  // namespace tarnik::lexer
