// Parses every file of the corpus of real specifications, includes resolved
// in its own tree, and compares each outcome with corpus_parse_expected.txt.
//
// Every file that does not parse has one line there:
//   <file> TAB <outcome> TAB <why the file is rejected>
// where the outcome is the syntax error's first message line with its
// position, or the lexical or input error that stops the file before the
// parser sees it. Every file without a line parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"

namespace tarnik::parser {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = TARNIK_CORPUS;
const std::string kExpected = std::string(TARNIK_FIXTURES) + "/../parser/corpus_parse_expected.txt";

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kCorpus).string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string withoutCorpusPrefix(std::string s) {
  for (std::size_t at; (at = s.find(kCorpus + "/")) != std::string::npos;) s.erase(at, kCorpus.size() + 1);
  return s;
}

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

struct Expected {
  std::string outcome;
  std::string reason;
};

std::map<std::string, Expected> readExpected() {
  std::map<std::string, Expected> out;
  std::ifstream in(kExpected);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) {
      ADD_FAILURE() << "malformed line (file, outcome and reason, separated by tabs): " << line;
      continue;
    }
    out[line.substr(0, a)] = Expected{line.substr(a + 1, b - a - 1), line.substr(b + 1)};
  }
  return out;
}

// Files are read in the locale's encoding, as the program reads them under
// the UTF-8 locale the tests run in.
class CorpusParse : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  void TearDown() override {
    if (!previous_.empty()) std::setlocale(LC_ALL, previous_.c_str());
  }

 private:
  std::string previous_;
};

TEST_F(CorpusParse, EveryFileParsesOrFailsAsListed) {
  ASSERT_TRUE(fs::is_regular_file(kExpected)) << "cannot read " << kExpected;
  const std::map<std::string, Expected> expected = readExpected();

  std::ostringstream actual;  // in the file's format, with the listed reasons
  const std::vector<std::string> files = corpusFiles();
  std::size_t parsed = 0;
  bool same = true;
  for (const std::string& rel : files) {
    const std::string outcome = outcomeOf(rel);
    const auto it = expected.find(rel);
    if (outcome.empty()) {
      ++parsed;
      if (it != expected.end()) {
        same = false;
        ADD_FAILURE() << rel << " parses, but is listed as failing with: " << it->second.outcome;
      }
      continue;
    }
    actual << rel << '\t' << outcome << '\t' << (it != expected.end() ? it->second.reason : "?") << '\n';
    if (it == expected.end()) {
      same = false;
      ADD_FAILURE() << rel << " fails unlisted: " << outcome;
    } else if (it->second.outcome != outcome) {
      same = false;
      ADD_FAILURE() << rel << " fails with\n  " << outcome << "\nlisted as\n  " << it->second.outcome;
    } else {
      EXPECT_FALSE(it->second.reason.empty() || it->second.reason == "?") << rel << ": a listed failure needs its reason";
    }
  }
  for (const auto& [rel, e] : expected)
    EXPECT_TRUE(fs::is_regular_file(kCorpus + "/" + rel)) << "listed file not in the corpus: " << rel;
  if (!same) {
    const std::string out = std::string(TARNIK_BINARY_DIR) + "/corpus_parse_actual.txt";
    std::ofstream(out) << actual.str();
    ADD_FAILURE() << "outcomes differ from " << kExpected << "; the actual ones are in " << out;
  }
  EXPECT_GT(2 * parsed, files.size()) << "most of the corpus parses";
}

}  // namespace
}  // namespace tarnik::parser
