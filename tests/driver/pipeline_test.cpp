#include "driver/pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "support/text_file.h"

namespace tarnik::driver {
namespace {

std::string fixture(const char* name) {
  return std::string(TARNIK_FIXTURES) + "/driver/pipeline/" + name;
}

TEST(Pipeline, LexFileRaisesEachFailureAsItsOwnKind) {
  EXPECT_FALSE(lexFile(fixture("good.csp")).tokens.empty());
  EXPECT_THROW(lexFile(fixture("lex-error.csp")), lexer::LexException);
  EXPECT_THROW(lexFile(fixture("missing.csp")), support::IoError);
}

TEST(Pipeline, HandleLexErrorCatchesOnlyLexErrors) {
  const auto lineOfError = [](const lexer::LexError& e) { return e.lexEPos.alexLine; };
  EXPECT_EQ(handleLexError(lineOfError, [] { return lexFile(fixture("lex-error.csp")).tokens[0].tokenLen; }), 2);
  EXPECT_EQ(handleLexError(lineOfError, [] { return 5; }), 5);
  bool called = false;
  EXPECT_THROW(handleLexError([&](const lexer::LexError&) { called = true; return 0; },
                              [] { return static_cast<int>(lexFile(fixture("missing.csp")).tokens.size()); }),
               support::IoError);
  EXPECT_FALSE(called);
}

TEST(Pipeline, ParseFileRaisesTheFirstStagesError) {
  EXPECT_THROW(parseFile(fixture("missing.csp")), support::IoError);
  EXPECT_THROW(parseFile(fixture("lex-error.csp")), lexer::LexException);
  try {
    parseFile(fixture("parse-error.csp"));
    FAIL() << "no syntax error";
  } catch (const parser::ParseException& e) {
    EXPECT_EQ(e.err.parseErrorPos.alexLine, 2);
  }
}

// The module's locations refer to the tokens of the parse; the parsed
// module keeps them (and their texts) alive, also when it is moved.
TEST(Pipeline, ParsedModuleKeepsItsTokensAlive) {
  // A copy would refer to the original's tokens.
  static_assert(!std::is_copy_constructible_v<ParsedModule> && !std::is_copy_assignable_v<ParsedModule>);
  auto held = std::make_unique<ParsedModule>(parseFile(fixture("good.csp")));
  const ParsedModule parsed = std::move(*held);
  held.reset();
  ASSERT_EQ(parsed.module.moduleDecls.size(), 2u);
  const auto* span = std::get_if<syntax::TokSpan>(&parsed.module.moduleSrcLoc.alt);
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->first().tokenString, "channel");
  EXPECT_EQ(span->last().tokenString, "STOP");
  EXPECT_EQ(syntax::getStartLine(parsed.module.moduleDecls.back().srcLoc()), 2);
}

TEST(Pipeline, ParseStringResolvesIncludesAsAFileNamedNoFileName) {
  EXPECT_TRUE(parseString("").module.moduleDecls.empty());
  EXPECT_EQ(parseString("channel a\nP = a -> STOP\n").module.moduleDecls.size(), 2u);
  try {
    parseString("include \"absent-include.csp\"\n");
    FAIL() << "no I/O failure";
  } catch (const support::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "absent-include.csp: openFile: does not exist (No such file or directory)");
  }
}

TEST(Pipeline, TypedHandlersCatchOnlyTheirKind) {
  bool called = false;
  const auto onParseError = [&](const parser::ParseError&) {
    called = true;
    return std::size_t{0};
  };
  EXPECT_THROW(handleParseError(onParseError, [] { return parseFile(fixture("lex-error.csp")).module.moduleDecls.size(); }),
               lexer::LexException);
  EXPECT_FALSE(called);
  EXPECT_EQ(handleParseError(onParseError, [] { return parseFile(fixture("parse-error.csp")).module.moduleDecls.size(); }),
            0u);
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace tarnik::driver
