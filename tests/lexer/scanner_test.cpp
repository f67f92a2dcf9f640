// The scanner: which tokens, texts and positions a text gives, and which
// texts are lexical errors.
#include <gtest/gtest.h>

#include "lex_test_util.h"
#include "lexer/unicode_symbols.h"
#include "support/unicode.h"

namespace tarnik::lexer {
namespace {

using testing::describe;
using testing::describePos;
using testing::lexOk;

// Every token list must cover the text exactly: token texts and skipped
// text, in order, give the input back, ids count from 0, lengths count
// characters, and each start is the position reached over the text before.
void checkCoversInput(const std::string& input, const TokenList& list) {
  std::string rebuilt;
  AlexPosn pos = alexStartPos;
  std::size_t sk = 0;
  auto walk = [&](std::string_view text) {
    rebuilt += text;
    for (char32_t c : support::decodeUtf8(text).chars) pos = alexMove(pos, c);
  };
  for (std::size_t i = 0; i < list.tokens.size(); ++i) {
    for (; sk < list.skipped.size() && list.skipped[sk].beforeToken <= i; ++sk) walk(list.skipped[sk].text);
    const Token& t = list.tokens[i];
    EXPECT_EQ(t.tokenId.unTokenId, static_cast<int>(i));
    EXPECT_EQ(describePos(t.tokenStart), describePos(pos)) << "token " << i;
    EXPECT_EQ(t.tokenLen, static_cast<int>(support::decodeUtf8(t.tokenString).chars.size()));
    walk(t.tokenString);
  }
  for (; sk < list.skipped.size(); ++sk) walk(list.skipped[sk].text);
  EXPECT_EQ(rebuilt, input);
}

struct ScanRow {
  std::string input;
  std::string tokens;  // describe() of the expected tokens
};

class ScanRows : public ::testing::TestWithParam<ScanRow> {};

TEST_P(ScanRows, GivesTokens) {
  const ScanRow& row = GetParam();
  TokenList list = lexOk(row.input);
  EXPECT_EQ(describe(list.tokens), row.tokens);
  checkCoversInput(row.input, list);
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanRows,
    ::testing::Values(
        // keywords only as whole words, case-sensitive; "include" is a word of its own
        ScanRow{"channels channel channel1 Channel",
                "L_Ident 'channels' T_WhiteSpace ' ' T_channel 'channel' T_WhiteSpace ' ' L_Ident 'channel1' "
                "T_WhiteSpace ' ' L_Ident 'Channel'"},
        ScanRow{"iff if include includes", "L_Ident 'iff' T_WhiteSpace ' ' T_if 'if' T_WhiteSpace ' ' "
                                           "L_Include 'include' T_WhiteSpace ' ' L_Ident 'includes'"},
        ScanRow{"x' a_1 _x 1a", "L_Ident 'x'' T_WhiteSpace ' ' L_Ident 'a_1' T_WhiteSpace ' ' T_underscore '_' "
                                "L_Ident 'x' T_WhiteSpace ' ' L_Integer '1' L_Ident 'a'"},
        // integers, with the fallback when a prefix does not complete
        ScanRow{"0x1F 0X1f 0o17 0O7 007", "L_Integer '0x1F' T_WhiteSpace ' ' L_Integer '0X1f' T_WhiteSpace ' ' "
                                          "L_Integer '0o17' T_WhiteSpace ' ' L_Integer '0O7' T_WhiteSpace ' ' "
                                          "L_Integer '007'"},
        ScanRow{"0o8 0x", "L_Integer '0' L_Ident 'o8' T_WhiteSpace ' ' L_Integer '0' L_Ident 'x'"},
        // layout
        ScanRow{"a\r\n\n\t\v\fb", "L_Ident 'a' T_WhiteSpace '\r' L_Newline '\n' L_Newline '\n' "
                                  "T_WhiteSpace '\t\v\f' L_Ident 'b'"},
        ScanRow{"a--b\n-->", "L_Ident 'a' L_LComment '--b' L_Newline '\n' L_LComment '-->'"},
        ScanRow{std::string("--a\0b\xC3\xA9", 7), std::string("L_LComment '--a\0b\xC3\xA9'", 20)},
        // longest match, falling back to the last accepting point
        ScanRow{"<-- <->->", "T_leftarrow '<-' T_minus '-' T_WhiteSpace ' ' T_leftrightarrow '<->' "
                             "T_rightarrow '->'"},
        ScanRow{"|~||||||", "T_sqcap '|~|' T_interleave '|||' T_parallel '||'"},
        ScanRow{"[Tx [T] ]: {|x|}", "T_openBrack '[' L_Ident 'Tx' T_WhiteSpace ' ' T_openBrack '[' L_Ident 'T' "
                                    "T_closeBrack ']' T_WhiteSpace ' ' T_closeBrack ']' T_colon ':' T_WhiteSpace ' ' "
                                    "T_openPBrace '{|' L_Ident 'x' T_closePBrace '|}'"},
        ScanRow{"a.b..c [FD=[=[TP=[|x|][[y]]@@/\\\\",
                "L_Ident 'a' T_dot '.' L_Ident 'b' T_dotdot '..' L_Ident 'c' T_WhiteSpace ' ' "
                "T_failureDivergence '[FD=' T_Refine '[=' T_tauPriorityOp '[TP=' T_openOxBrack '[|' L_Ident 'x' "
                "T_closeOxBrack '|]' T_openBrackBrack '[[' L_Ident 'y' T_closeBrackBrack ']]' T_atat '@@' "
                "T_triangle '/\\' T_backslash '\\'"},
        // string literals: a blank inside must be followed by a white character
        ScanRow{"\"a  b\" \"a \tb\" \"\" \"a \nb\"",
                "L_String '\"a  b\"' T_WhiteSpace ' ' L_String '\"a \tb\"' T_WhiteSpace ' ' L_String '\"\"' "
                "T_WhiteSpace ' ' L_String '\"a \nb\"'"},
        // Unicode spellings
        ScanRow{"\u00AC\u2227\u2228\u27E8x\u27E9",
                "T_not '\u00AC' T_and '\u2227' T_or '\u2228' T_lt '\u27E8' L_Ident 'x' T_gt '\u27E9'"},
        // block comments nest; pragmas are the ones in "{-#" and "#-}"
        ScanRow{"{- a {- b -} c -} d", "L_BComment '{- a {- b -} c -}' T_WhiteSpace ' ' L_Ident 'd'"},
        ScanRow{"{-#-}{-# x -}{- x #-}{-# opt #-}{--}",
                "L_Pragma '{-#-}' L_BComment '{-# x -}' L_BComment '{- x #-}' L_Pragma '{-# opt #-}' "
                "L_BComment '{--}'"},
        ScanRow{"{- \"-- -}x", "L_BComment '{- \"-- -}' L_Ident 'x'"},
        // "|=": white space skipped up to "LTL:"/"CTL:", then the formula string
        ScanRow{"P |= LTL: \"G (a -> F b)\"",
                "L_Ident 'P' T_WhiteSpace ' ' T_model_check '|=' T_LTL 'LTL:' L_String '\"G (a -> F b)\"'"},
        ScanRow{"|=\n{- c -}\tCTL:\n\"x\ny\\\"\n",
                "T_model_check '|=' L_BComment '{- c -}' T_CTL 'CTL:' L_String '\"x\ny\\\"' L_Newline '\n'"},
        ScanRow{"|=", "T_model_check '|='"},
        ScanRow{"|= LTL:", "T_model_check '|=' T_LTL 'LTL:'"},
        // inside ":[ ... ]": words wherever they begin, other printable ASCII skipped
        ScanRow{":[ deadlock free [F] ]", "T_openAssertBrack ':[' T_WhiteSpace ' ' T_deadlock 'deadlock' "
                                         "T_WhiteSpace ' ' T_free 'free' T_WhiteSpace ' ' T_F '[F]' "
                                         "T_WhiteSpace ' ' T_closeSpecialBrack ']'"},
        ScanRow{":[deadlock-free [FD]]:x", "T_openAssertBrack ':[' T_deadlock 'deadlock' T_free 'free' "
                                           "T_WhiteSpace ' ' T_FD '[FD]' T_closeAssertBrack ']:' L_Ident 'x'"},
        ScanRow{":[divergence\nlivelocks taux deterministic [T] tau priority over\\{}|:]",
                "T_openAssertBrack ':[' T_livelock 'divergence' T_WhiteSpace '\n' T_livelock 'livelock' "
                "T_WhiteSpace ' ' T_tau 'tau' T_WhiteSpace ' ' T_deterministic 'deterministic' T_WhiteSpace ' ' "
                "T_T '[T]' T_WhiteSpace ' ' T_tau 'tau' T_WhiteSpace ' ' T_priority 'priority' T_WhiteSpace ' ' "
                "T_over 'over' T_closeSpecialBrack ']'"},
        ScanRow{":[{- c -}dead]", "T_openAssertBrack ':[' L_BComment '{- c -}' T_closeSpecialBrack ']'"},
        ScanRow{"livelock divergence", "L_Ident 'livelock' T_WhiteSpace ' ' L_Ident 'divergence'"},
        ScanRow{":[", "T_openAssertBrack ':['"},
        ScanRow{"", ""}));

// Each spelling of the registry, alone in the start code where it is
// recognised, gives exactly one token of its class.
TEST(Scanner, EverySpellingGivesItsClass) {
  int checked = 0;
  for (int i = 0; i < kPrimTokenCount; ++i) {
    auto cls = static_cast<PrimToken>(i);
    std::string_view spelling;
#define X(name, cp, ascii) \
  if (cls == PrimToken::name) spelling = ascii;
#include "lexer/tokens.def"
#undef X
    if (spelling.empty() || cls == PrimToken::T_closeSpecialBrack) continue;
    std::string prefix;
    if (i >= primTokenIndex(PrimToken::T_tau) && i <= primTokenIndex(PrimToken::T_FD)) prefix = ":[";
    if (cls == PrimToken::T_closeAssertBrack) prefix = ":[";
    if (cls == PrimToken::T_LTL || cls == PrimToken::T_CTL) prefix = "|=";
    TokenList list = lexOk(prefix + std::string(spelling));
    ASSERT_EQ(list.tokens.size(), prefix.empty() ? 1u : 2u) << spelling;
    EXPECT_EQ(list.tokens.back().tokenClass, cls) << spelling;
    ++checked;
  }
  EXPECT_EQ(checked, 99);
  for (const UnicodeSymbol& s : unicodeSymbols) {
    TokenList list = lexOk(std::string(s.utf8));
    ASSERT_EQ(list.tokens.size(), 1u);
    EXPECT_EQ(list.tokens[0].tokenClass, s.tokenClass);
    EXPECT_EQ(list.tokens[0].tokenLen, 1);
  }
}

struct PosRow {
  std::string input;
  std::size_t token;
  std::string posn;  // offset/line:col
};

TEST(Scanner, PositionsCountCharacters) {
  const PosRow rows[] = {
      {"a\tb\nc", 4, "4/2:1"},
      {"\u27E8x", 1, "1/1:2"},         // a three-byte character is one column
      {"--\U0001F600\nx", 2, "4/2:1"},  // a four-byte character counts once
      {"{- a\nbc -}x", 1, "10/2:6"},   // block comment over two lines
      {"|= LTL: \"a\nb\" x", 4, "14/2:4"},
      {"P |= LTL: \"f\"", 4, "10/1:11"},  // skipped blanks take no id
  };
  for (const PosRow& r : rows) {
    TokenList list = lexOk(r.input);
    ASSERT_GT(list.tokens.size(), r.token) << r.input;
    EXPECT_EQ(describePos(list.tokens[r.token].tokenStart), r.posn) << r.input;
    checkCoversInput(r.input, list);
  }
}

// Texts far denser in tokens than real sources, all along or only after a
// sparse start, are scanned whole.
TEST(Scanner, DenseTextsAreScannedWhole) {
  const std::pair<std::string, std::size_t> rows[] = {
      {std::string(30000, '('), 30000},
      {"--" + std::string(30000, 'x') + "\n" + std::string(30000, ')'), 30002},
      {[] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "a,";
         return s;
       }(),
       40000},
  };
  for (const auto& [input, count] : rows) {
    TokenList list = lexOk(input);
    EXPECT_EQ(list.tokens.size(), count);
    checkCoversInput(input, list);
  }
}

// Long enough that the token list is backed by other threads ahead of the
// scanner, and dense enough that it outgrows its first reservation while
// they do: every token stays as scanned.
TEST(Scanner, ALongDenseTextKeepsEveryToken) {
  constexpr std::size_t kWords = 2'100'000;
  std::string input;
  input.reserve(kWords * 5);
  for (std::size_t i = 0; i < kWords; ++i) input += "abcd ";
  const TokenList list = lexOk(input);
  ASSERT_EQ(list.tokens.size(), 2 * kWords);
  std::size_t wrong = 0;
  std::size_t firstWrong = 0;
  for (std::size_t i = 0; i < list.tokens.size(); ++i) {
    const Token& t = list.tokens[i];
    const bool word = i % 2 == 0;
    const auto pos = static_cast<std::int32_t>(5 * (i / 2) + (word ? 0 : 4));
    const bool right = t.tokenId.unTokenId == static_cast<std::int32_t>(i) &&
                       t.tokenClass == (word ? PrimToken::L_Ident : PrimToken::T_WhiteSpace) &&
                       t.tokenString == (word ? "abcd" : " ") && t.tokenStart == AlexPosn{pos, 1, pos + 1};
    if (!right && wrong++ == 0) firstWrong = i;
  }
  EXPECT_EQ(wrong, 0u) << "first at token " << firstWrong;
}

TEST(Scanner, InvalidUtf8IsReadAsReplacementCharacters) {
  LexResult r = lexPlain("-- \xFF\xC0\n");
  const TokenList& list = std::get<TokenList>(r);
  ASSERT_EQ(list.tokens.size(), 2u);
  EXPECT_EQ(list.tokens[0].tokenString, "-- \uFFFD\uFFFD");
  EXPECT_EQ(list.tokens[0].tokenLen, 5);
}

struct ErrorRow {
  std::string input;
  std::string posn;
  std::string message;
};

class ErrorRows : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ErrorRows, FailsWith) {
  const ErrorRow& row = GetParam();
  LexResult r = lexPlain(row.input);
  ASSERT_TRUE(std::holds_alternative<LexError>(r)) << describe(std::get<TokenList>(r).tokens);
  const LexError& e = std::get<LexError>(r);
  EXPECT_EQ(describePos(e.lexEPos), row.posn);
  EXPECT_EQ(e.lexEMsg, row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Scanner, ErrorRows,
    ::testing::Values(
        ErrorRow{"x = ~", "4/1:5", "lexical error at '~'"},
        ErrorRow{"|~x", "1/1:2", "lexical error at '~'"},
        ErrorRow{"a\n$", "2/2:1", "lexical error at '$'"},
        ErrorRow{"`", "0/1:1", "lexical error at '`'"},
        ErrorRow{"'", "0/1:1", "lexical error at '\\''"},
        ErrorRow{"caf\u00E9", "3/1:4", "lexical error at '\\233'"},
        ErrorRow{"\u00A0", "0/1:1", "lexical error at '\\160'"},        // a space separator is printable
        ErrorRow{"\u200B", "0/1:1", "lexical error at charcode 8203"},  // a format character is not
        ErrorRow{"\uFEFFx", "0/1:1", "lexical error at charcode 65279"},
        ErrorRow{"\x01", "0/1:1", "lexical error at charcode 1"},
        ErrorRow{"\x7F", "0/1:1", "lexical error at charcode 127"},
        ErrorRow{std::string("a\0", 2), "1/1:2", "lexical error at charcode 0"},
        ErrorRow{"\xFF", "0/1:1", "lexical error at '\\65533'"},
        // string literals that break the blank rule fail at the opening quote
        ErrorRow{"x = \"a b\"", "4/1:5", "lexical error at '\"'"},
        ErrorRow{"\"a \"", "0/1:1", "lexical error at '\"'"},
        ErrorRow{"\"a\\b\"", "0/1:1", "lexical error at '\"'"},
        ErrorRow{"\"a\tb\"", "0/1:1", "lexical error at '\"'"},
        ErrorRow{"\"\u00E9\"", "0/1:1", "lexical error at '\"'"},
        ErrorRow{"\"abc", "0/1:1", "lexical error at '\"'"},
        // after "|=" only white space, comments and "LTL:"/"CTL:"
        ErrorRow{"|= x", "3/1:4", "lexical error at 'x'"},
        ErrorRow{"|= LTL :", "3/1:4", "lexical error at 'L'"},
        ErrorRow{"|=\\", "2/1:3", "lexical error at '\\\\'"},
        ErrorRow{"|= LTL: x", "8/1:9", "lexical error at 'x'"},
        // inside ":[ ... ]"
        ErrorRow{":[ [F= ]", "3/1:4", "lexical error at '['"},
        ErrorRow{":[ [FD ]", "3/1:4", "lexical error at '['"},
        ErrorRow{":[ \"", "3/1:4", "lexical error at '\"'"},
        ErrorRow{":[\u00E9", "2/1:3", "lexical error at '\\233'"},
        ErrorRow{":[\x01", "2/1:3", "lexical error at charcode 1"},
        // readers
        ErrorRow{"{- {- -}", "0/1:1", "Unclosed Blockcomment"},
        ErrorRow{"{-1}", "0/1:1", "Unclosed Blockcomment"},
        ErrorRow{"a\n  {- x", "4/2:3", "Unclosed Blockcomment"},
        ErrorRow{"|= CTL: {- -} \"abc", "14/1:15", "Unclosed String"},
        ErrorRow{"|= LTL: {- x", "8/1:9", "Unclosed Blockcomment"}));

}  // namespace
}  // namespace tarnik::lexer
