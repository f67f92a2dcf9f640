// UTF-8 encoding and decoding, and the one "printable" test of the system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnik::support {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Bytes of the UTF-8 form of a code point (1 to 4).
constexpr int utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}
void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(std::u32string_view text);

struct DecodedText {
  std::vector<char32_t> chars;
  bool valid = true;  // false when some sequence was replaced by U+FFFD
};
// Each ill-formed sequence (overlong, surrogate, out of range, truncated)
// becomes one U+FFFD per maximal invalid subpart.
DecodedText decodeUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// For UTF-8 that arrives in pieces: the length of the longest prefix of
// `bytes` made of whole valid sequences, when all that follows it is the
// start of a valid sequence which the end cuts off (at most three bytes);
// nullopt when `bytes` holds an invalid sequence.
std::optional<std::size_t> wholeUtf8Prefix(std::string_view bytes);

// The code point of the UTF-8 sequence at `at` (before the end), moving past
// it; a byte that does not start a valid sequence stands for itself.
char32_t nextCodePoint(std::string_view s, std::size_t& at);

// Letters, marks, numbers, punctuation, symbols and space separators.
bool isPrintable(char32_t c);

}  // namespace tarnik::support
