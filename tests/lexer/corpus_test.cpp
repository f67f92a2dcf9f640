// Lexes every file of the corpus of real specifications, includes resolved
// in its own tree, and compares the outcomes with corpus_lex_expected.txt:
// one line "<file>\t<reason>" per file that fails; every other file lexes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/corpus.h"
#include "lex_test_util.h"
#include "lexer/unicode_symbols.h"
#include "support/text_file.h"

namespace tarnik::lexer {
namespace {

namespace fs = std::filesystem;
using test_support::corpusFiles;
using test_support::kCorpus;
using test_support::withoutCorpusPrefix;

struct Outcome {
  std::string failure;  // empty when the file lexed
  TokenList tokens;
};

Outcome lexCorpusFile(const std::string& rel) {
  std::string path = kCorpus + "/" + rel;
  try {
    LexResult r = lexInclude(path, support::readTextFile(path));
    if (auto* e = std::get_if<LexError>(&r)) {
      return {withoutCorpusPrefix("lexError " + pprintAlexPosn(e->lexEPos) + " " + e->lexEMsg), {}};
    }
    return {"", std::get<TokenList>(std::move(r))};
  } catch (const support::IoError& e) {
    return {withoutCorpusPrefix(std::string("ioError ") + e.what()), {}};
  }
}

class Corpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  }
};

TEST_F(Corpus, EveryFileLexesOrFailsAsExpected) {
  std::ostringstream actual;
  for (const std::string& rel : corpusFiles()) {
    Outcome o = lexCorpusFile(rel);
    if (!o.failure.empty()) actual << rel << '\t' << o.failure << '\n';
  }
  std::ifstream in(TARNIK_LEXER_EXPECTED);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual.str() != expected.str()) {
    std::string out = std::string(TARNIK_BINARY_DIR) + "/corpus_lex_actual.txt";
    std::ofstream(out) << actual.str();
    ADD_FAILURE() << "corpus outcomes differ from " << TARNIK_LEXER_EXPECTED << "; the actual ones are in " << out
                  << "\n--- actual ---\n"
                  << actual.str();
  }
}

// Classes of a token list, white space and newlines left out (the ASCII
// form may add blanks).
std::vector<PrimToken> significantClasses(const TokenVector& toks) {
  std::vector<PrimToken> out;
  for (const Token& t : toks) {
    if (t.tokenClass != PrimToken::T_WhiteSpace && t.tokenClass != PrimToken::L_Newline) out.push_back(t.tokenClass);
  }
  return out;
}

// Both conversions of every file that lexes scan back to the same tokens,
// on the same lines.
TEST_F(Corpus, ConversionsScanBackToTheSameTokens) {
  int converted = 0;
  for (const std::string& rel : corpusFiles()) {
    Outcome o = lexCorpusFile(rel);
    if (!o.failure.empty()) continue;
    std::vector<PrimToken> classes = significantClasses(o.tokens.tokens);
    for (const std::string& text : {unicodeText(o.tokens), asciiText(o.tokens)}) {
      LexResult again = lexPlain(text);
      ASSERT_TRUE(std::holds_alternative<TokenList>(again)) << rel;
      const auto& toks = std::get<TokenList>(again).tokens;
      EXPECT_EQ(significantClasses(toks), classes) << rel;
      if (o.tokens.texts.size() == 1) {  // no includes: lines are the source's lines
        ASSERT_EQ(toks.size() > 0, o.tokens.tokens.size() > 0);
        if (!toks.empty()) {
          EXPECT_EQ(toks.back().tokenStart.alexLine, o.tokens.tokens.back().tokenStart.alexLine) << rel;
        }
      }
    }
    ++converted;
  }
  EXPECT_GT(converted, 200);
}

}  // namespace
}  // namespace tarnik::lexer
