// Internal interface of the generated scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace tarnik::lexer {

// Where a scan that returned no error ended: its state there.
struct ScanEnd {
  bool normal = true;          // in the ordinary condition (not after "|=", inside ":[ ... ]" or before a formula)
  std::size_t bytes = 0;       // how far the scan read into its text
  std::int32_t chars = 0;      // the character offset there
  std::int32_t line = 1;       // its line
  std::int32_t lineStart = 0;  // the character offset of that line's start
  std::int32_t tokens = 0;     // the id the next token would have
};

struct ScanOutput {
  TokenVector tokens;
  std::vector<SkippedText> skipped;
  ScanEnd end;
};

struct ScanOptions {
  // Byte offsets into the text, ascending, each just after a newline. The
  // scan ends at the first of them that it reaches in the ordinary
  // condition between two tokens (having made the newline's token); one
  // that falls inside a token is passed.
  std::span<const std::size_t> stops = {};
  // Where the text begins, at the start of a line, in a longer text that
  // holds it: its character offset, its line and the id of its first token.
  std::int32_t firstChar = 0;
  std::int32_t firstLine = 1;
  std::int32_t firstId = 0;
  // Where the tokens go: appended to the output's list, written into the
  // slots from `slots` on (as many as the scan makes, values or not), or
  // nowhere when only their number and the end are wanted (no skipped text
  // is kept then either).
  enum class Tokens { List, Slots, Count } tokens = Tokens::List;
  Token* slots = nullptr;
};

// Scans valid UTF-8 text that is followed in memory by a 0 byte (as the
// text of a std::string is); token texts view `text`. Returns the first
// error, if any; otherwise out.end tells where the scan ended.
std::optional<LexError> scanUtf8(std::string_view text, ScanOutput& out, ScanOptions options = {});

}  // namespace tarnik::lexer
