// Renames every file of the corpus of real specifications that parses
// (includes resolved in its own tree) and compares each outcome with
// corpus_rename_expected.txt.
//
// Every file that parses but fails renaming has one line there:
//   <file> TAB <outcome> TAB <why the file is rejected>
// where the outcome is "renameError", the position of the error's location
// and its message. Every other file that parses renames; the files that do
// not parse are listed in tests/parser/corpus_parse_expected.txt.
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
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/text_file.h"
#include "syntax/walk.h"

namespace tarnik::rename {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = TARNIK_CORPUS;
const std::string kExpected = std::string(TARNIK_FIXTURES) + "/../rename/corpus_rename_expected.txt";

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kCorpus).string());
  std::sort(files.begin(), files.end());
  return files;
}

struct Outcome {
  bool parses = false;
  std::string failure;  // empty when the file renames
};

std::string renameErrorOutcome(const RenameError& e) {
  const syntax::SrcLoc& l = e.renameErrorLoc;
  return "renameError Line: " + std::to_string(syntax::getStartLine(l)) + " Col: " +
         std::to_string(syntax::getStartCol(l)) + ": " + e.renameErrorMsg;
}

// Every identifier of a renamed module is renamed, and the identifiers of
// the parsed module are patched with their own node ids.
std::string checkRenamed(const Renamed& r) {
  std::size_t plain = 0;
  syntax::visitPreOrder<syntax::Ident>(r.module, [&](const syntax::Ident& i) {
    plain += std::holds_alternative<syntax::PlainIdent>(i.alt);
  });
  return plain == 0 ? "" : std::to_string(plain) + " identifiers not renamed";
}

Outcome outcomeOf(const std::string& rel) {
  const std::string path = kCorpus + "/" + rel;
  Outcome out;
  try {
    lexer::LexResult lexed = lexer::lexInclude(path, support::readTextFile(path));
    if (!std::holds_alternative<lexer::TokenList>(lexed)) return out;
    const lexer::TokenList tokens = std::get<lexer::TokenList>(std::move(lexed));
    support::runOnLargeStack([&] {
      parser::ParseResult parsed = parser::parse(rel, tokens.tokens);
      if (!std::holds_alternative<syntax::Module<syntax::FromParser>>(parsed)) return;
      out.parses = true;
      const RenameResult r = renameModule(std::get<1>(parsed));
      if (auto* e = std::get_if<RenameError>(&r)) {
        out.failure = renameErrorOutcome(*e);
        return;
      }
      out.failure = checkRenamed(std::get<Renamed>(r));
      // The module handed over, patched in place, renames the same; so do
      // both reset forms.
      const auto handedOver = [&](bool reset) {
        parser::ParseResult again = parser::parse(rel, tokens.tokens);
        auto& m = std::get<syntax::Module<syntax::FromParser>>(again);
        return std::get<Renamed>(reset ? renameModuleReset(std::move(m)) : renameModule(std::move(m)));
      };
      const Renamed reset = std::get<Renamed>(renameModuleReset(std::get<1>(parsed)));
      if (!(handedOver(false).module == std::get<Renamed>(r).module) || !(handedOver(true).module == reset.module))
        out.failure += "the module handed over renames otherwise";
    });
  } catch (const support::IoError&) {
  }
  return out;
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

class CorpusRename : public testing::Test {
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

TEST_F(CorpusRename, EveryFileThatParsesRenamesOrFailsAsListed) {
  ASSERT_TRUE(fs::is_regular_file(kExpected)) << "cannot read " << kExpected;
  const std::map<std::string, Expected> expected = readExpected();

  std::ostringstream actual;  // in the file's format, with the listed reasons
  std::size_t parsed = 0, renamed = 0;
  bool same = true;
  for (const std::string& rel : corpusFiles()) {
    const Outcome o = outcomeOf(rel);
    const auto it = expected.find(rel);
    if (!o.parses) {
      if (it != expected.end()) {
        same = false;
        ADD_FAILURE() << rel << " does not parse, but is listed as failing renaming";
      }
      continue;
    }
    ++parsed;
    if (o.failure.empty()) {
      ++renamed;
      if (it != expected.end()) {
        same = false;
        ADD_FAILURE() << rel << " renames, but is listed as failing with: " << it->second.outcome;
      }
      continue;
    }
    actual << rel << '\t' << o.failure << '\t' << (it != expected.end() ? it->second.reason : "?") << '\n';
    if (it == expected.end()) {
      same = false;
      ADD_FAILURE() << rel << " fails unlisted: " << o.failure;
    } else if (it->second.outcome != o.failure) {
      same = false;
      ADD_FAILURE() << rel << " fails with\n  " << o.failure << "\nlisted as\n  " << it->second.outcome;
    } else {
      EXPECT_FALSE(it->second.reason.empty() || it->second.reason == "?") << rel << ": a listed failure needs its reason";
    }
  }
  if (!same) {
    const std::string out = std::string(TARNIK_BINARY_DIR) + "/corpus_rename_actual.txt";
    std::ofstream(out) << actual.str();
    ADD_FAILURE() << "outcomes differ from " << kExpected << "; the actual ones are in " << out;
  }
  EXPECT_GT(2 * renamed, parsed) << "most of the corpus that parses renames";
}

}  // namespace
}  // namespace tarnik::rename
