/*
 * Checks stringLiteral, which quotes and escapes UTF-8 text in Haskell's notation, and
 * appendStringLiteral, which adds such a literal to existing text.
 */
#include "support/string_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnik::support {
namespace {

// A numeric escape before a digit, and \SO before H, need \& in between, or the two would read as
// one longer escape.
TEST(StringLiteral, EscapesEachKindOfCharacter) {
  struct Row {
    std::string text;
    std::string literal;
  };
  const std::vector<Row> rows = {
      {"", R"("")"},
      {"P a ~ }", R"("P a ~ }")"},
      {"\"q\"", R"("\"q\"")"},
      {"a\\b", R"("a\\b")"},
      {"'", R"("'")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x02\x06", 4), R"("\NUL\SOH\STX\ACK")"},
      {"\x0f\x10\x1b\x1f\x7f", R"("\SI\DLE\ESC\US\DEL")"},
      {"\x0eH", R"("\SO\&H")"},       // \SOH would read as one escape
      {"\x0eI\x0e", R"("\SOI\SO")"},
      {"\x01" "2", R"("\SOH2")"},      // named escapes need no separator
      {"\xE2\x89\xA0", R"("\8800")"},  // U+2260
      {"\xCE\xBB" "1", R"("\955\&1")"},
      {"\xCE\xBB" "a\xCE\xBB", R"("\955a\955")"},
      {"\xF0\x9F\x98\x80" "0", R"("\128512\&0")"},
      {"\xFF" "7", R"("\255\&7")"},   // an invalid byte counts as its value
      {"\xC2\xAC\xC2\xAC", R"("\172\172")"},
  };
  // The literal names the failing row, since the text itself may hold control characters.
  for (const Row& r : rows) EXPECT_EQ(stringLiteral(r.text), r.literal) << r.literal;
}

// The text already in out stays as it is; the quotes go round the new part alone.
TEST(StringLiteral, AppendsToExistingText) {
  std::string out = "at token : ";
  appendStringLiteral(out, "\n");
  EXPECT_EQ(out, R"(at token : "\n")");
}

}  // namespace
}  // namespace tarnik::support
