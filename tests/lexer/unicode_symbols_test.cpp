// The Unicode symbol table and the two token-stream conversions.
#include <gtest/gtest.h>

#include "lex_test_util.h"
#include "lexer/unicode_symbols.h"

namespace tarnik::lexer {
namespace {

using testing::lexOk;

TEST(UnicodeSymbols, TableInCodePointOrder) {
  std::string ascii;
  char32_t last = 0;
  for (const UnicodeSymbol& s : unicodeSymbols) {
    // Strictly less, so a symbol listed twice fails as well as one out of order.
    EXPECT_LT(last, s.symbol);
    last = s.symbol;
    ascii += std::string(s.ascii) + " ";
    EXPECT_EQ(lookupToken(s.symbol), s.tokenClass);
    // Compares addresses: the lookup must return this very table entry. Two entries of one class
    // would fail here, as the lookup gives one pointer for both.
    EXPECT_EQ(lookupDefaultSymbol(s.tokenClass), &s);
  }
  EXPECT_EQ(ascii, "not || and or != == <= >= [= |~| /\\ [> |> [] -> [[ ]] < > <-> ");
  EXPECT_EQ(unicodeSymbols.front().utf8, "\u00AC");
  EXPECT_EQ(unicodeSymbols.back().utf8, "\u27F7");
  EXPECT_EQ(lookupToken(U'a'), std::nullopt);
  EXPECT_EQ(lookupDefaultSymbol(PrimToken::T_mid), nullptr);
  EXPECT_EQ(lookupDefaultSymbol(PrimToken::T_interleave), nullptr);
  EXPECT_EQ(lookupDefaultSymbol(PrimToken::T_parallel)->symbol, U'\u2225');
}

// Classes of the tokens of a text, white space left out.
std::string classesWithoutWhiteSpace(const std::string& text) {
  std::string s;
  for (const Token& t : lexOk(text).tokens) {
    // asciiText may add blanks between tokens, so white space can differ while the other classes
    // must not. Newlines and comments have classes of their own and stay in the comparison.
    if (t.tokenClass != PrimToken::T_WhiteSpace) s += std::string(primTokenName(t.tokenClass)) + " ";
  }
  return s;
}

// An empty unicode field marks an input that must fail to scan; its ascii field is then not looked
// at.
struct ConversionRow {
  std::string input;
  std::string unicode;
  std::string ascii;
};

TEST(UnicodeSymbols, Conversions) {
  // A blank goes in where the ASCII spelling and its neighbour would scan as something else.
  // U+27E8 before "-1" gives "< -1", since "<-1" would begin with the arrow "<-"; the closing
  // U+27E9 after "1" needs none. "{" before U+2794 gives "{ ->", since "{->" would open a block
  // comment. "0or<>" stays tight, because an integer ends where a letter follows. Spellings inside
  // comments and strings are left as they are, in both directions.
  const ConversionRow rows[] = {
      {"a and b or not c", "a \u2227 b \u2228 \u00AC c", "a and b or not c"},
      {"x [= y [T= z <-> <- ", "x \u2291 y [T= z \u27F7 <- ", "x [= y [T= z <-> <- "},
      {"<1> || P |~| Q", "\u27E81\u27E9 \u2225 P \u2293 Q", "<1> || P |~| Q"},
      {"-- a <= b \u2264 c\n", "-- a <= b \u2264 c\n", "-- a <= b \u2264 c\n"},
      {"\"s\" {- -> -}", "\"s\" {- -> -}", "\"s\" {- -> -}"},
      // an ASCII spelling that would run into its neighbour gets one blank
      {"\u00ACb", "\u00ACb", "not b"},
      {"a\u2227b", "a\u2227b", "a and b"},
      {"\u27E8-1\u27E9", "\u27E8-1\u27E9", "< -1>"},
      {"-\u2794P", "-\u2794P", "- ->P"},
      {"x\u27E9=y", "x\u27E9=y", "x> =y"},
      {"\u00AC\u00ACx", "\u00AC\u00ACx", "not not x"},
      {"x=\u2261y", "x=\u2261y", "x= ==y"},
      {"[\u27E6a\u27E7]", "[\u27E6a\u27E7]", "[ [[a]]]"},
      {"\u2225|", "\u2225|", "|| |"},
      {"{-c-}\u00ACx \"s\"\u2227y", "{-c-}\u00ACx \"s\"\u2227y", "{-c-}not x \"s\"and y"},
      {"S[TP\u2261t [T\u2261 [F\u2261", "S[TP\u2261t [T\u2261 [F\u2261", "S[TP ==t [T == [F =="},  // "[TP=" across three tokens
      {"{\u2794", "{\u2794", "{ ->"},
      // ... and nowhere else
      {"0\u2228\u27E8\u27E9", "0\u2228\u27E8\u27E9", "0or<>"},
      {"(\u2294)", "", ""},
      {"P :[ dead ]\u27E7", "P :[ dead ]\u27E7", "P :[ dead ]]]"},
      // text the scanner skips keeps its place
      {"assert P |=\n  LTL: \"G a\" \u2227 x", "assert P |=\n  LTL: \"G a\" \u2227 x", "assert P |=\n  LTL: \"G a\" and x"},
      {"assert P :[ deadlock-free [F] ] \u2227", "assert P :[ deadlock-free [F] ] \u2227",
       "assert P :[ deadlock-free [F] ] and"},
      {"|= LTL: ", "|= LTL: ", "|= LTL: "},
  };
  for (const auto& r : rows) {
    LexResult lexed = lexPlain(r.input);
    if (r.unicode.empty()) {
      EXPECT_TRUE(std::holds_alternative<LexError>(lexed)) << r.input;
      continue;
    }
    const TokenList& list = std::get<TokenList>(lexed);
    std::string u = unicodeText(list);
    std::string a = asciiText(list);
    EXPECT_EQ(u, r.unicode) << r.input;
    EXPECT_EQ(a, r.ascii) << r.input;
    // both outputs scan back to the same tokens
    EXPECT_EQ(classesWithoutWhiteSpace(u), classesWithoutWhiteSpace(r.input)) << r.input;
    // Catches a missing blank independently of the expected text: "a and b" run together as
    // "aandb" would scan as one identifier.
    EXPECT_EQ(classesWithoutWhiteSpace(a), classesWithoutWhiteSpace(r.input)) << r.input;
  }
}

TEST(UnicodeSymbols, RoundTripGivesTheAsciiSpellings) {
  std::string all;
  // The blank after each spelling keeps neighbours apart; "and" and "or" would otherwise join into
  // the identifier "andor".
  for (const UnicodeSymbol& s : unicodeSymbols) all += std::string(s.ascii) + " ";
  TokenList there = lexOk(all);
  std::string u = unicodeText(there);
  EXPECT_EQ(u, "\u00AC \u2225 \u2227 \u2228 \u2260 \u2261 \u2264 \u2265 \u2291 \u2293 \u25B3 \u25B7 \u25B8 \u25FB "
               "\u2794 \u27E6 \u27E7 \u27E8 \u27E9 \u27F7 ");
  // Equality also shows that asciiText adds no second blank where the text already has one.
  EXPECT_EQ(asciiText(lexOk(u)), all);
}

}  // namespace
}  // namespace tarnik::lexer
