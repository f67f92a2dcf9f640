// The module parser over whole files: declarations separated by newlines,
// comments and pragmas, the module's location, errors of the declaration
// list, and the entry points with and without locations.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/grammar_support.h"
#include "parser/module.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::grammar_test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(TARNIK_FIXTURES) / "parser";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A module as lines: its location, each declaration (located), each comment
// with its location, each pragma text; or the error line.
std::string moduleDump(const ModuleRun& r) {
  if (!r.ok()) return "error " + r.error() + "\n";
  const auto& m = r.module();
  std::string out = "srcLoc " + dumpLoc(m.moduleSrcLoc) + "\n";
  for (const auto& d : m.moduleDecls) out += "decl " + dumpLoc(d) + "\n";
  for (const auto& c : m.moduleComments) out += "comment " + dump(c.first) + " " + dumpLoc(c.second) + "\n";
  for (const auto& p : m.modulePragmas) out += "pragma \"" + p + "\"\n";
  return out;
}

ModuleRun parseFixture(const fs::path& file) {
  lexer::LexResult lexed = lexer::lexInclude(file.string(), readFile(file));
  if (auto* e = std::get_if<lexer::LexError>(&lexed)) {
    ADD_FAILURE() << file << ": lexical error " << e->lexEMsg;
    return {};
  }
  ModuleRun r{std::get<lexer::TokenList>(std::move(lexed)), {}};
  r.result = parser::parse(file.string(), r.tokens.tokens);
  return r;
}

// Every NAME.csp here and in includes/ has a NAME.expected beside it
// holding its dump. With
// TARNIK_UPDATE_EXPECTED set in the environment the dumps are written
// instead, to be reviewed before they are committed.
TEST(GrammarModule, Fixtures) {
  const bool update = std::getenv("TARNIK_UPDATE_EXPECTED") != nullptr;
  int checked = 0;
  std::vector<fs::path> files;
  for (const fs::path& dir : {kFixtures, kFixtures / "includes"})
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".csp") files.push_back(entry.path());
  for (const fs::path& csp : files) {
    fs::path expected = csp;
    expected.replace_extension(".expected");
    const std::string actual = moduleDump(parseFixture(csp));
    if (update) {
      std::ofstream(expected, std::ios::binary) << actual;
      continue;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected;
    ++checked;
    EXPECT_EQ(actual, readFile(expected)) << csp;
  }
  if (!update) {
    EXPECT_GE(checked, 10);
  }
}

TEST(GrammarModule, EmptyAndCommentOnlyInputs) {
  for (const char* src : {"", "   ", "-- c", "\n\n", "{- a -}\n-- b\n"}) {
    ModuleRun r = parseText(src);
    ASSERT_TRUE(r.ok()) << src;
    EXPECT_TRUE(r.module().moduleDecls.empty()) << src;
  }
  // With no token left after filtering, the module spans the sentinel twice.
  EXPECT_EQ(dumpLoc(parseText("-- c").module().moduleSrcLoc), "@-1--1");
}

TEST(GrammarModule, LocationsOffKeepModuleAndCommentLocations) {
  const std::string src = readFile(kFixtures / "several_decls.csp");
  ModuleRun located = parseText(src, true);
  ModuleRun unlocated = parseText(src, false);
  ASSERT_TRUE(located.ok()) << located.error();
  ASSERT_TRUE(unlocated.ok()) << unlocated.error();
  EXPECT_EQ(located.decls(), unlocated.decls());
  EXPECT_EQ(dumpLoc(located.module().moduleSrcLoc), dumpLoc(unlocated.module().moduleSrcLoc));
  EXPECT_EQ(located.module().moduleComments, unlocated.module().moduleComments);
  EXPECT_EQ(located.module().modulePragmas, unlocated.module().modulePragmas);
  for (const auto& d : unlocated.module().moduleDecls) EXPECT_EQ(dumpLoc(d).find("@0"), std::string::npos);
}

TEST(GrammarModule, SameInputSameTree) {
  const std::string src = readFile(kFixtures / "several_decls.csp");
  ModuleRun a = parseText(src);
  ModuleRun b = parseText(src);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.declsLoc(), b.declsLoc());
}

TEST(GrammarModule, NodeIdsHaveNoGaps) {
  // Abandoned function clauses and assertion forms give their ids back.
  ModuleRun r = parseText(readFile(kFixtures / "several_decls.csp"));
  ASSERT_TRUE(r.ok());
  std::vector<std::int64_t> ids;
  syntax::visitPreOrder<syntax::NodeId>(r.module().moduleDecls, [&](const syntax::NodeId& n) { ids.push_back(n.unNodeId); });
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], static_cast<std::int64_t>(i));
}

// Errors whose full text also holds what the expression parsers still
// expected: the first line, the position and the token are the grammar's.
TEST(GrammarModule, ErrorsAroundExpressions) {
  struct Row {
    const char* src;
    const char* firstLine;
    const char* at;  // line:col 'token'
  };
  const Row rows[] = {
      // The function clause fails in its right-hand side and is undone; the
      // pattern binding's error is the one reported.
      {"f(x) = 1 +", "unexpected '('", "@1:1 'f'"},
      {"f(x) = let g(y) = y + within g(x)", "unexpected '('", "@1:1 'f'"},
      // Forms 1 to 4 fail; the boolean form reads "assert P" and the
      // declaration list stops at what follows P.
      {"assert P [= Q", "unexpected '[='", "@1:8 'P'"},
      {"assert P [T=", "unexpected '[T='", "@1:8 'P'"},
      {"assert P :[ deadlock free [F] [FD] ]", "unexpected ':['", "@1:8 'P'"},
      {"assert P [T= Q :[ tau priority ]", "unexpected ':['", "@1:14 'Q'"},
      // A line break after "assert" or "print" is kept: no expression follows.
      {"assert\nx = 1", "unexpected '\n'", "@1:1 'assert'"},
      {"print\nx = 1", "unexpected '\n'", "@1:1 'print'"},
      {"x = 1 y", "unexpected 'y'", "@1:5 '1'"},
  };
  for (const Row& row : rows) {
    ModuleRun r = parseText(row.src);
    ASSERT_FALSE(r.ok()) << row.src;
    const parser::ParseError& e = std::get<0>(r.result);
    ASSERT_EQ(e.parseErrorMsg.front(), '\n') << row.src;
    const std::string first(row.firstLine);
    EXPECT_EQ(e.parseErrorMsg.substr(1, first.size()), first) << row.src;
    EXPECT_TRUE(e.parseErrorMsg.size() == first.size() + 1 || e.parseErrorMsg[first.size() + 1] == '\n') << row.src;
    const std::string line = errorLine(e);
    EXPECT_EQ(line.substr(line.rfind(" @") + 1), row.at) << row.src;
  }
  // Where nothing of an expression was read, the whole text is the grammar's.
  EXPECT_EQ(parseText("assert\nx = 1").error(), "|unexpected '|'|expecting expression|not a built-in function @1:1 'assert'");
}

TEST(GrammarModule, DeepPatternEndsWithTheNestingError) {
  const std::string src = "x = 1\n" + std::string(30000, '(') + "y" + std::string(30000, ')') + " = 2\n";
  EXPECT_THROW(support::withLargeStack([&] { return parseText(src).ok(); }), support::FatalError);
}

TEST(GrammarModule, PragmaText) {
  auto pragma = [](std::string_view text) {
    lexer::Token t{lexer::TokenId{0}, lexer::AlexPosn{0, 1, 1}, static_cast<std::int32_t>(text.size()),
                   lexer::PrimToken::L_Pragma, text};
    return parser::pragmaOfToken(t);
  };
  EXPECT_EQ(pragma("{-# x #-}"), " x ");
  EXPECT_EQ(pragma("{-##-}"), "");
  EXPECT_EQ(pragma("{-# #-}"), " ");
  lexer::Token comment{lexer::TokenId{0}, lexer::AlexPosn{0, 1, 1}, 4, lexer::PrimToken::L_LComment, "-- x"};
  EXPECT_EQ(parser::pragmaOfToken(comment), std::nullopt);
}

}  // namespace
}  // namespace tarnik::grammar_test
