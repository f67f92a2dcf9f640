#include "support/string_literal.h"

#include <array>
#include <cstdint>
#include <string>

#include "support/unicode.h"

namespace tarnik::support {

namespace {

// ASCII names of the control characters; 7 to 13 are written with their
// single-letter escapes instead.
constexpr std::array<std::string_view, 32> kControlNames{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",  "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

void appendStringLiteral(std::string& out, std::string_view utf8) {
  out += '"';
  bool afterNumeric = false;  // the last escape was a decimal code
  bool afterSO = false;       // the last escape was \SO
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = nextCodePoint(utf8, at);
    if ((afterNumeric && c >= '0' && c <= '9') || (afterSO && c == 'H')) out += "\\&";
    afterNumeric = afterSO = false;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else if (c < 32) {
      out += '\\';
      out += kControlNames[c];
      afterSO = (c == 14);
    } else if (c == 127) {
      out += "\\DEL";
    } else {
      out += '\\';
      out += std::to_string(static_cast<std::uint32_t>(c));
      afterNumeric = true;
    }
  }
  out += '"';
}

std::string stringLiteral(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  appendStringLiteral(out, utf8);
  return out;
}

}  // namespace tarnik::support
