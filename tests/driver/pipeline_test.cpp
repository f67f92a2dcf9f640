#include "driver/pipeline.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnik::driver
