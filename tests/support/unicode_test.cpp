// UTF-8 helpers and the printable test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/unicode.h"

namespace tarnik::support {
namespace {

TEST(Unicode, EncodesEachLength) {
  const std::pair<char32_t, std::string> rows[] = {
      {U'a', "a"}, {U'\u00E9', "\xC3\xA9"}, {U'\u27E8', "\xE2\x9F\xA8"}, {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {U'\u07FF', "\xDF\xBF"}, {U'\uFFFF', "\xEF\xBF\xBF"}, {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"}};
  for (const auto& [c, bytes] : rows) {
    std::string s;
    appendUtf8(s, c);
    EXPECT_EQ(s, bytes);
    EXPECT_EQ(utf8Length(c), static_cast<int>(bytes.size()));
    DecodedText d = decodeUtf8(bytes);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.chars, std::vector<char32_t>{c});
  }
  EXPECT_EQ(encodeUtf8(U"a\u00AC\U0001F600"), "a\xC2\xAC\xF0\x9F\x98\x80");
}

TEST(Unicode, IllFormedSequencesBecomeReplacementCharacters) {
  const std::pair<std::string, std::u32string> rows[] = {
      {"\xC0\x80", U"\uFFFD\uFFFD"},              // overlong
      {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},    // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},    // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x9Fx", U"\uFFFDx"},                  // cut short: one replacement
      {"a\xE2\x9F", U"a\uFFFD"},
      {"\xFF\xFE", U"\uFFFD\uFFFD"},
      {"\x80", U"\uFFFD"},
  };
  for (const auto& [bytes, chars] : rows) {
    DecodedText d = decodeUtf8(bytes);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(std::u32string(d.chars.begin(), d.chars.end()), chars);
    EXPECT_FALSE(isValidUtf8(bytes));
  }
  EXPECT_TRUE(isValidUtf8("plain \xE2\x9F\xA8 text"));
}

// A long text is looked at in parts: a sequence across a part's cut is
// still valid, one cut short or begun mid-sequence is not, wherever it is.
TEST(Unicode, LongTextIsValidAsAWhole) {
  const std::size_t size = std::size_t{16} << 20;
  // Four-byte characters throughout: every cut falls in or next to one.
  std::string text;
  while (text.size() + 5 <= size) text += "a\xF0\x9F\x98\x80";
  EXPECT_TRUE(isValidUtf8(text));
  const std::pair<std::size_t, const char*> flaws[] = {
      {0, "\x80"},                   // begins with a continuation byte
      {size / 2 - 1, "\xE2"},        // a lead byte with no continuation
      {size / 3, "\x9F\x98\x80"},  // continuation bytes alone, at a cut or near it
      {size - 2, "\xE2\x9F"},       // cut short by the end
      {size * 5 / 7, "\xED\xA0\x80"},  // a surrogate
  };
  for (const auto& [at, bytes] : flaws) {
    std::string flawed(size, 'b');
    flawed.replace(at, std::strlen(bytes), bytes);
    EXPECT_FALSE(isValidUtf8(flawed)) << at;
  }
}

TEST(Unicode, PrintableIsLetterMarkNumberPunctuationSymbolOrSpace) {
  const std::pair<char32_t, bool> rows[] = {
      {U'a', true},       {U'~', true},        {U' ', true},        {U'\u00A0', true},  {U'\u00E9', true},
      {U'\u0301', true},  {U'\u2794', true},   {U'\u0663', true},   {U'\t', false},     {U'\n', false},
      {U'\x7F', false},   {U'\u0085', false},  {U'\u200B', false},  {U'\uFEFF', false}, {U'\u2028', false},
      {U'\uE000', false}, {U'\U0010FFFF', false}, {0, false}};
  for (auto [c, want] : rows) EXPECT_EQ(isPrintable(c), want) << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace tarnik::support
