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

#include <filesystem>
#include <string>

#include "common/corpus.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/text_file.h"
#include "syntax/walk.h"

namespace tarnik::rename {
namespace {

namespace fs = std::filesystem;
using test_support::kCorpus;

const std::string kExpected = std::string(TARNIK_FIXTURES) + "/../rename/corpus_rename_expected.txt";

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

using CorpusRename = test_support::CorpusTest;

TEST_F(CorpusRename, EveryFileThatParsesRenamesOrFailsAsListed) {
  ASSERT_TRUE(fs::is_regular_file(kExpected)) << "cannot read " << kExpected;
  test_support::CorpusExpectations expected(kExpected);
  std::size_t parsed = 0, renamed = 0;
  for (const std::string& rel : test_support::corpusFiles()) {
    const Outcome o = outcomeOf(rel);
    if (!o.parses) {
      expected.notReached(rel, "does not parse, but is listed as failing renaming");
      continue;
    }
    ++parsed;
    if (o.failure.empty()) {
      ++renamed;
      expected.passes(rel, "renames");
    } else {
      expected.fails(rel, o.failure);
    }
  }
  expected.finish("corpus_rename_actual.txt");
  EXPECT_GT(2 * renamed, parsed) << "most of the corpus that parses renames";
}

}  // namespace
}  // namespace tarnik::rename
