// Renamed modules: printed as the parsed module is, but for the
// identifiers, which show the renamer's new names.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/corpus.h"
#include "pretty_test_util.h"
#include "rename/rename.h"

namespace tarnik::pretty {
namespace {

namespace fs = std::filesystem;

// The tokens of a text but its blanks, with their texts but for
// identifiers. Blanks are left out: the lines of let and if stand further
// right after longer names, and the clauses of a function, which the
// renamer merges into one declaration, have no separator between them in
// a let.
std::vector<std::string> tokensApartFromNames(const std::string& text) {
  std::vector<std::string> out;
  for (const lexer::Token& t : lexer::tokensOrThrow(lexer::lexPlain(text)).tokens) {
    if (t.tokenClass == lexer::PrimToken::T_WhiteSpace) continue;
    const bool name = t.tokenClass == lexer::PrimToken::L_Ident;
    out.push_back(std::string(lexer::primTokenName(t.tokenClass)) + (name ? "" : " " + std::string(t.tokenString)));
  }
  return out;
}

TEST(RenamedModules, PrintAsParsedButForTheNames) {
  support::runOnLargeStack([] {
    const std::unique_ptr<testing::Parsed> p = testing::parseText(
        "channel a : {0..3}\n"
        "f(x) = let y = x + 1 within y\n"
        "P = a?x -> (\\ x @ x)(x) & STOP\n"
        "datatype T = A | B\n"
        "g(A) = 1\n"
        "g(x) = x\n");
    ASSERT_NE(p->module(), nullptr);
    const auto renamed = rename::renameModule(*p->module());
    ASSERT_TRUE(std::holds_alternative<rename::Renamed>(renamed));
    EXPECT_EQ(testing::printed(std::get<rename::Renamed>(renamed).module),
              "channel a : { 0..3 }\n"
              "f(x) = let\n"
              "     y = x + 1\n"
              "       within y\n"
              "P = a?x2 -> (\\ x3 @ x3)(x2) & STOP\n"
              "datatype T = A | B\n"
              "g(A) = 1\n"
              "g(x4) = x4");
  });
}

TEST(RenamedModules, CorpusFilesPrintAsParsedButForTheNames) {
  if (!fs::is_directory(TARNIK_CORPUS)) GTEST_SKIP() << "no corpus at " << TARNIK_CORPUS;
  int renamed = 0;
  support::runOnLargeStack([&] {
    for (const std::string& rel : test_support::corpusFiles()) {
      const fs::path f = fs::path(test_support::kCorpus) / rel;
      std::unique_ptr<testing::Parsed> p;
      try {
        p = testing::parseFile(f.string());
      } catch (const std::exception&) {
        continue;
      }
      if (p->module() == nullptr) continue;
      const auto r = rename::renameModule(*p->module());
      const auto* ok = std::get_if<rename::Renamed>(&r);
      if (ok == nullptr) continue;
      ++renamed;
      EXPECT_EQ(tokensApartFromNames(testing::printed(ok->module)), tokensApartFromNames(testing::printed(*p->module())))
          << f;
    }
  });
  EXPECT_GT(renamed, 0);
}

}  // namespace
}  // namespace tarnik::pretty
