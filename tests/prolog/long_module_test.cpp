// A long module's facts are made in runs on several threads and written
// run after run: the file the program writes holds every declaration's
// facts in the order of the declarations, as translating each declaration
// on its own gives them, then the comments' facts in the order of the
// comments, then the symbol table in the order of the bindings.
#include <gtest/gtest.h>

#include <string>

#include "driver/pipeline.h"
#include "driver/run_tarnik.h"
#include "prolog/prolog.h"
#include "rename/rename.h"
#include "support/big_stack.h"

namespace tarnik::prolog {
namespace {

using tarnik::testing::TempDir;

constexpr int kDeclarations = 12000;

// Each declaration's facts, translated one declaration at a time.
std::string factsOneByOne(const std::string& path) {
  return support::withLargeStack([&] {
    driver::ParsedModule parsed = driver::parseFile(path);
    rename::RenameResult r = rename::renameModule(std::move(parsed.module));
    const auto& renamed = std::get<rename::Renamed>(r);
    std::string text;
    for (const syntax::LDecl& d : renamed.module.moduleDecls) text += support::render(declarationFacts(d)) + "\n";
    return text;
  });
}

// Where each of `needles` stands in `text`, each after the one before.
void expectInOrder(const std::string& text, std::size_t from, const std::vector<std::string>& needles) {
  std::size_t at = from;
  for (const std::string& n : needles) {
    const std::size_t found = text.find(n, at);
    ASSERT_NE(found, std::string::npos) << n;
    at = found + n.size();
  }
}

TEST(LongModules, FactsStandInTheOrderOfWhatTheyTranslate) {
  TempDir dir;
  const std::string src = (dir.path() / "long.csp").string();
  std::string text;
  for (int i = 0; i < kDeclarations; ++i) {
    const std::string n = std::to_string(i);
    text.append("x").append(n).append(" = ").append(n).append(" -- c").append(n).append("\n");
  }
  tarnik::testing::writeFile(src, text);

  const std::string out = (dir.path() / "long.pl").string();
  const tarnik::testing::RunResult run = tarnik::testing::runTarnik({"translate", src, "--prologOut", out}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string facts = tarnik::testing::readFile(out);

  const std::string declarations = factsOneByOne(src);
  const std::size_t at = facts.find(declarations);
  ASSERT_NE(at, std::string::npos);
  std::vector<std::string> comments, symbols;
  for (int i = 0; i < kDeclarations; ++i) {
    comments.push_back("'comment'('lineComment'('-- c" + std::to_string(i) + "'),'src_position'(" + std::to_string(i + 1) + ",");
    symbols.push_back("'symbol'('x" + std::to_string(i) + "','x" + std::to_string(i) + "',");
  }
  const std::size_t end = at + declarations.size();
  expectInOrder(facts, end, comments);
  expectInOrder(facts, facts.find("'symbol'(", end), symbols);
  EXPECT_EQ(facts.back(), '.');
}

}  // namespace
}  // namespace tarnik::prolog
