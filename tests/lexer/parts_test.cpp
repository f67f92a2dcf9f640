// Scanning in parts: whatever the cuts, the token list (ids, positions,
// lengths, classes, texts and where they lie, skipped texts) or the first
// error is the one scan of the whole text gives.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "lex_test_util.h"
#include "lexer/parts.h"
#include "lexer/scanner.h"
#include "support/text_file.h"
#include "support/unicode.h"

namespace tarnik::lexer {
namespace {

using testing::describePos;

// A token or skipped text as a line: everything it holds, its text as the
// offset where it lies in `base` and its bytes.
std::string show(const Token& t, const char* base) {
  // The text's place is given as an offset because two scans may hold separate copies, whose
  // addresses differ.
  return std::to_string(t.tokenId.unTokenId) + " " + describePos(t.tokenStart) + " len " +
         std::to_string(t.tokenLen) + " " + std::string(primTokenName(t.tokenClass)) + " @" +
         std::to_string(t.tokenString.data() - base) + " '" + std::string(t.tokenString) + "'";
}
std::string show(const SkippedText& s, const char* base) {
  return "skipped before " + std::to_string(s.beforeToken) + " @" + std::to_string(s.text.data() - base) + " '" +
         std::string(s.text) + "'";
}

std::string showError(const LexError& e) { return describePos(e.lexEPos) + " " + e.lexEMsg; }

// What a scan gives: the first error, or the tokens and skipped texts with
// the text they lie in (and its owner, if the scan made one).
struct Scan {
  // When set, the other fields are empty or null, so two scans with the same error compare equal.
  std::optional<std::string> error;
  TokenVector tokens;
  std::vector<SkippedText> skipped;
  // The token texts point into this text: the owner keeps it alive, and where the owner is null
  // the caller's string must outlive the Scan.
  const char* base = nullptr;
  std::shared_ptr<const std::string> owner;
};

// The reference the others are held against: the whole text in one call, with tokens pointing into
// the caller's string itself.
Scan oneScan(const std::string& text) {
  ScanOutput out;
  if (auto e = scanUtf8(text, out)) return {showError(*e), {}, {}, nullptr, nullptr};
  return {std::nullopt, std::move(out.tokens), std::move(out.skipped), text.data(), nullptr};
}

Scan fromList(const std::string& text, LexResult r) {
  if (auto* e = std::get_if<LexError>(&r)) return {showError(*e), {}, {}, nullptr, nullptr};
  TokenList& list = std::get<TokenList>(r);
  // The list must hold one text, byte for byte the input, or offsets from its start would not
  // compare with those of the one scan.
  EXPECT_EQ(list.texts.size(), 1u);
  EXPECT_EQ(*list.texts.at(0), text);
  return {std::nullopt, std::move(list.tokens), std::move(list.skipped), list.texts.at(0)->data(), list.texts.at(0)};
}

Scan inParts(const std::string& text, std::size_t partBytes) { return fromList(text, lexInParts(text, partBytes)); }

// The first difference of two scans of the same text, or "".
std::string difference(const Scan& a, const Scan& b) {
  if (a.error != b.error) return "error " + a.error.value_or("none") + " / " + b.error.value_or("none");
  auto same = [&](const Token& x, const Token& y) {
    // Offsets are checked besides equality, since the same word may stand at several places in the
    // text.
    return x == y && x.tokenString.data() - a.base == y.tokenString.data() - b.base;
  };
  // Runs to the longer list, so a surplus token at the end shows against "no token". The lines are
  // built only for a mismatch, which matters with megabytes of tokens.
  for (std::size_t i = 0; i < std::max(a.tokens.size(), b.tokens.size()); ++i) {
    if (i < a.tokens.size() && i < b.tokens.size() && same(a.tokens[i], b.tokens[i])) continue;
    const std::string x = i < a.tokens.size() ? show(a.tokens[i], a.base) : "no token";
    const std::string y = i < b.tokens.size() ? show(b.tokens[i], b.base) : "no token";
    return x + " / " + y;
  }
  for (std::size_t i = 0; i < std::max(a.skipped.size(), b.skipped.size()); ++i) {
    const std::string x = i < a.skipped.size() ? show(a.skipped[i], a.base) : "nothing skipped";
    const std::string y = i < b.skipped.size() ? show(b.skipped[i], b.base) : "nothing skipped";
    if (x != y) return x + " / " + y;
  }
  return "";
}

void expectSameForEveryPartSize(const std::string& text) {
  const Scan whole = oneScan(text);
  // A text of three bytes is tried with part sizes 1, 2, 3 and 4, the last larger than the text.
  // The work grows at least with the square of the length, so the rows stay short.
  for (std::size_t partBytes = 1; partBytes <= text.size() + 1; ++partBytes) {
    ASSERT_EQ(difference(inParts(text, partBytes), whole), "") << "parts of " << partBytes << " bytes";
  }
}

struct Row {
  const char* what;
  std::string text;
  bool fails;  // whether the whole text is a lexical error
  friend void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }
};

class PartRows : public ::testing::TestWithParam<Row> {};

TEST_P(PartRows, EveryCutGivesTheWholeScan) {
  const Row& row = GetParam();
  // A row meant to lex that fails would compare nothing but its error message.
  ASSERT_EQ(oneScan(row.text).error.has_value(), row.fails) << "the row's text is not what it means to show";
  expectSameForEveryPartSize(row.text);
}

// 480 commas and 8 newlines in 488 bytes, far more tokens than a third of the bytes, 162.
std::string denseLines() {
  std::string s;
  for (int i = 0; i < 8; ++i) s += std::string(60, ',') + "\n";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PartRows,
    ::testing::Values(
        Row{"block comment over lines", "a = 1\n{- one\ntwo\n\nthree -}\nb = 2\n", false},
        Row{"nested block comment", "x\n{- a {- b\n-} c\n\n-} y\n{--}\nz\n", false},
        Row{"pragma over lines", "{-# one\ntwo #-}\nchannel c\n", false},
        Row{"string literal over lines", "s = \"a \n  b \n\"\nt = \" \n\"\n", false},
        Row{"special assertion over lines", "assert P :[ deadlock\n free [F]\n\n ]\nQ = 1\nassert Q :[\n tau priority\n]:\n",
            false},
        Row{"model check over lines", "assert P |=\n\n LTL:\n \"[] <> a\"\nx = 1\nassert Q |= CTL: \"a\n\nb\"\ny\n", false},
        Row{"line comments at line ends", "a -- c1\nb --\n--\n--{-\nc\n-- \xC3\xA9\n", false},
        Row{"words and numbers at line ends", "channel\n0x\nabc'\n0o\n12\nSTOP\n|~|\n[T=\n<-\n", false},
        Row{"empty lines", "\n\n\na\n\n\n", false},
        Row{"no newline at the end", "a\nb\nc", false},
        Row{"CRLF line ends", "a = 1\r\nb = \"x \r \n\"\r\n{- c\r\n-}\r\nassert P :[ deadlock\r\n free ]\r\n", false},
        Row{"characters of several bytes", "x = \u27E8 1 \u27E9\n-- \xC3\xA9\n{- \xC3\xBC\n -}\ny \u2260 z\n\u2293\n",
            false},
        Row{"zero bytes in comments", std::string("--a\0\nb\n{-\0\n-}\n", 14), false},
        Row{"zero byte before a newline", std::string("a\nb\0\nc\n", 8), true},
        Row{"more tokens than bytes/3", denseLines(), false},
        Row{"error after a comment over lines", "{- x\ny -}\na\nb = $\nc\n", true},
        Row{"first of two errors", "a\n{- \n-}\n$\nb\n\n$\n", true},
        Row{"error in the last line", "a\nb\n  \xC2\xA7", true},
        Row{"unclosed block comment", "a\n{- x\n{- y -}\nb\n", true},
        Row{"unclosed string over lines", "a\ns = \"x \n\ny\n", true},
        Row{"unclosed formula", "a\nassert P |= LTL: \"x\ny\n", true},
        Row{"error inside a special assertion", "assert P :[ deadlock\n free \xC2\xA7\n ]\n", true}),
    [](const ::testing::TestParamInfo<Row>& info) {
      std::string name;
      // gtest allows only letters, digits and underscores here, and names must differ: "CRLF line
      // ends" becomes CRLF_line_ends. The cast is needed because isalnum is undefined for negative
      // character values.
      for (const char* c = info.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// The corpus's files one by one, and a few megabytes of them in a row
// through the entry every caller takes.
class PartsCorpus : public test_support::CorpusTest {};

std::vector<std::string> corpusTexts() {
  std::vector<std::string> texts;
  for (const std::string& rel : test_support::corpusFiles()) {
    try {
      std::string t = support::readTextFile(test_support::kCorpus + "/" + rel);
      // Bytes that are not UTF-8 are left out, as oneScan hands its text straight to scanUtf8.
      if (!support::isValidUtf8(t)) continue;
      texts.push_back(std::move(t));
    } catch (const support::IoError&) {
      // not text in this locale
    }
  }
  return texts;
}

TEST_F(PartsCorpus, EveryFileInSmallParts) {
  for (const std::string& text : corpusTexts()) {
    const Scan whole = oneScan(text);
    for (std::size_t partBytes : {std::size_t{64}, std::size_t{1000}}) {
      // The text's start stands in for the file name, which corpusTexts does not keep.
      ASSERT_EQ(difference(inParts(text, partBytes), whole), "") << text.substr(0, 200);
    }
  }
}

TEST_F(PartsCorpus, MegabytesOfFilesInARow) {
  std::vector<std::string> texts;
  for (std::string& t : corpusTexts()) {
    // One file with an error would end the scan there and leave all after it uncompared.
    if (!oneScan(t).error) texts.push_back(std::move(t));
  }
  // With no texts the loop below would never end.
  ASSERT_FALSE(texts.empty());
  std::string all;
  while (all.size() < (std::size_t{3} << 20)) {
    // The newline keeps a file's last line from running into the next file's first. Whole passes
    // are added until 3 MiB is reached, so the text may be longer.
    for (const std::string& t : texts) (all += t) += '\n';
  }
  const Scan whole = oneScan(all);
  ASSERT_FALSE(whole.error);
  for (std::size_t partBytes : {std::size_t{4096}, kLeastPartBytes}) {
    EXPECT_EQ(difference(inParts(all, partBytes), whole), "") << "parts of " << partBytes << " bytes";
  }
  // lexPlain takes no part size, so this checks the result with whatever cuts it makes itself.
  EXPECT_EQ(difference(fromList(all, lexPlain(all)), whole), "");
}

}  // namespace
}  // namespace tarnik::lexer
