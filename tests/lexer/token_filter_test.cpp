// The parser's token filter.
#include <gtest/gtest.h>

#include "lex_test_util.h"
#include "lexer/token_filter.h"

namespace tarnik::lexer {
namespace {

using testing::lexOk;

// Texts of the kept tokens, "NL<id>" for a newline. The kept positions
// must name the very tokens the copies are of.
std::string kept(const std::string& input) {
  TokenList list = lexOk(input);  // owns the texts the kept tokens view
  const TokenVector copies = removeIgnoredToken(list.tokens);
  const std::vector<std::uint32_t> at = keptTokenIndices(list.tokens);
  EXPECT_EQ(at.size(), copies.size()) << input;
  std::string s;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const Token& t = copies[i];
    if (i < at.size()) {
      EXPECT_EQ(list.tokens.at(at[i]), t) << input << " at " << i;
    }
    if (!s.empty()) s += ' ';
    s += t.tokenClass == PrimToken::L_Newline ? "NL" + std::to_string(t.tokenId.unTokenId) : std::string(t.tokenString);
  }
  return s;
}

TEST(TokenFilter, KeepsOnlyNewlinesThatSeparate) {
  const std::pair<std::string, std::string> rows[] = {
      {"P\n\nQ", "P NL1 Q"},  // the first newline of a run survives
      {"x =\n1", "x = 1"},
      {"f(\na\n)", "f ( a )"},
      {"<\n1\n>", "< 1 >"},
      {"1\n<", "1 NL1 <"},    // "<" may open a sequence
      {"a\n[", "a ["},
      {"a\n(", "a NL1 ("},
      {"a\n+\nb", "a + b"},
      {"a\n\n\n+ b", "a + b"},
      {"if\nb\nthen\nc", "if b then c"},
      {"not\nb", "not b"},
      {"let\nx = 1\nwithin\ne", "let x = 1 within e"},
      {"a -- c\n", "a"},       // a newline at the end goes
      {"\nP", "NL0 P"},        // one at the start stays
      {"\n)", ")"},
      {"P\n -- c\n {- b -}\n{-# p #-}\nQ", "P NL1 Q"},
      {"A\n:[ deadlock free ]\n", "A NL1 :[ deadlock free ]"},
      {"a\n]]\n", "a ]]"},
      {"\n", ""},
      {"", ""},
  };
  for (const auto& [input, want] : rows) EXPECT_EQ(kept(input), want) << input;
}

// A list long enough to be soaked in parts on several threads keeps what
// the one-pass copies keep: every row's text over and over, so that parts
// are cut beside every kind of token, and a text where half the tokens
// that may start a part must not (a newline before them goes).
TEST(TokenFilter, ALongListSoakedInPartsKeepsWhatOnePassKeeps) {
  const std::string texts[] = {
      "P\n\nQ\nx =\n1\nf(\na\n)\n<\n1\n>\n1\n<\na\n[\na\n(\na\n+\nb\n\n\n+ b\n"
      "if\nb\nthen\nc\nlet\nx = 1\nwithin\ne\n -- c\n {- b -}\n{-# p #-}\nA\n:[ deadlock free ]\n",
      "x\n+\n",
  };
  for (const std::string& rows : texts) {
    std::string text;
    while (text.size() < 4'000'000) text += rows;
    const TokenList list = lexOk(text);
    ASSERT_GT(list.tokens.size(), std::size_t{1} << 20);
    const TokenVector copies = removeIgnoredToken(list.tokens);
    const std::vector<std::uint32_t> at = keptTokenIndices(list.tokens);
    ASSERT_EQ(at.size(), copies.size()) << rows;
    for (std::size_t i = 0; i < at.size(); ++i) ASSERT_EQ(list.tokens[at[i]], copies[i]) << rows << " at " << i;
  }
}

TEST(TokenFilter, SoakNewlinesKeepsWhiteSpaceAndComments) {
  TokenList list = lexOk("a \n\n-- c\n+");
  TokenVector out = soakNewlines(list.tokens);
  std::string classes;
  for (const Token& t : out) classes += std::string(primTokenName(t.tokenClass)) + " ";
  EXPECT_EQ(classes, "L_Ident T_WhiteSpace L_Newline L_LComment T_plus ");
}

TEST(TokenFilter, TokenIsComment) {
  const std::pair<std::string, bool> rows[] = {
      {"-- c", true}, {"{- c -}", true}, {"{-# p #-}", true}, {" ", false}, {"\n", false}, {"x", false}};
  for (const auto& [input, want] : rows) EXPECT_EQ(tokenIsComment(lexOk(input).tokens.at(0)), want) << input;
}

}  // namespace
}  // namespace tarnik::lexer
