// Parses every file of the corpus of real specifications, includes resolved
// in its own tree, and compares each outcome with corpus_parse_expected.txt.
//
// Every file that does not parse has one line there:
//   <file> TAB <outcome> TAB <why the file is rejected>
// where the outcome is the syntax error's first message line with its
// position, or the lexical or input error that stops the file before the
// parser sees it. Every file without a line parses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"

namespace tarnik::parser {
namespace {

namespace fs = std::filesystem;
using test_support::kCorpus;
using test_support::withoutCorpusPrefix;

const std::string kExpected = std::string(TARNIK_FIXTURES) + "/../parser/corpus_parse_expected.txt";

// The first line of a syntax error's message (the message starts with a
// line break), then where it stands.
std::string parseErrorOutcome(const ParseError& e) {
  std::string msg = e.parseErrorMsg;
  const std::size_t from = msg.find_first_not_of('\n');
  msg = from == std::string::npos ? std::string() : msg.substr(from);
  msg = msg.substr(0, msg.find('\n'));
  return "parseError " + lexer::pprintAlexPosn(e.parseErrorPos) + ": " + msg;
}

// Empty when the file parses.
std::string outcomeOf(const std::string& rel) {
  const std::string path = kCorpus + "/" + rel;
  try {
    lexer::LexResult lexed = lexer::lexInclude(path, support::readTextFile(path));
    if (auto* e = std::get_if<lexer::LexError>(&lexed))
      return withoutCorpusPrefix("lexError " + lexer::pprintAlexPosn(e->lexEPos) + " " + e->lexEMsg);
    const lexer::TokenList tokens = std::get<lexer::TokenList>(std::move(lexed));
    ParseResult parsed = support::withLargeStack([&tokens, &rel] { return parse(rel, tokens.tokens); });
    if (auto* e = std::get_if<ParseError>(&parsed)) return parseErrorOutcome(*e);
    return "";
  } catch (const support::IoError& e) {
    return withoutCorpusPrefix(std::string("ioError ") + e.what());
  }
}

using CorpusParse = test_support::CorpusTest;

TEST_F(CorpusParse, EveryFileParsesOrFailsAsListed) {
  ASSERT_TRUE(fs::is_regular_file(kExpected)) << "cannot read " << kExpected;
  test_support::CorpusExpectations expected(kExpected);
  const std::vector<std::string> files = test_support::corpusFiles();
  std::size_t parsed = 0;
  for (const std::string& rel : files) {
    const std::string outcome = outcomeOf(rel);
    if (outcome.empty()) {
      ++parsed;
      expected.passes(rel, "parses");
    } else {
      expected.fails(rel, outcome);
    }
  }
  expected.finish("corpus_parse_actual.txt");
  EXPECT_GT(2 * parsed, files.size()) << "most of the corpus parses";
}

}  // namespace
}  // namespace tarnik::parser
