/*
 * Checks how a raised exception becomes a report text and an exit status. errorReport maps an
 * exception pointer to its text, or to nothing for an exit request. handleException runs an action
 * and hands back its result, lets an ExitRequest through, and answers an error with the report on
 * standard error and an ExitRequest of status 1.
 */
#include "driver/exception_handler.h"

#include <gtest/gtest.h>

#include <new>

#include "lexer/token.h"
#include "rename/rename.h"
#include "support/fatal.h"
#include "support/text_file.h"

namespace tarnik::driver {
namespace {

// Wraps the error in an exception pointer without a throw at the call site.
template <class E>
std::optional<std::string> reportOf(E error) {
  return errorReport(std::make_exception_ptr(std::move(error)));
}

// Has no std::exception base and so no what(), which leads to the fixed text for unknown
// exceptions.
struct NotAStdException {};

TEST(ErrorReport, OneRowPerKindOfError) {
  struct Row {
    std::exception_ptr error;
    std::string report;
  };
  const lexer::Token x{lexer::TokenId{3}, {12, 2, 5}, 1, lexer::PrimToken::L_Ident, "x"};
  const std::string xRecord =
      "Token {tokenId = TokenId {unTokenId = 3}, tokenStart = AlexPn {alexPos = 12, alexLine = 2, alexCol = 5}, "
      "tokenLen = 1, tokenClass = L_Ident, tokenString = \"x\"}";
  // Lexical, renaming and fatal errors get a heading line, while I/O and other standard errors
  // show their message alone. An empty fatal message still gets its line, hence the two line
  // breaks.
  const Row rows[] = {
      {std::make_exception_ptr(lexer::LexException(lexer::LexError{{17, 3, 5}, "lexical error at '~'"})),
       "lexError\nLine: 3 Col: 5\nlexical error at '~'\n"},
      {std::make_exception_ptr(rename::RenameException(rename::RenameError("Unbound Identifier :x", syntax::mkTokSpan(x, x)))),
       "renameError\nUnbound Identifier :x\nTokSpan (" + xRecord + ") (" + xRecord + ")\n"},
      {std::make_exception_ptr(rename::RenameException(rename::RenameError("Redefinition of y", syntax::SrcLoc{}))),
       "renameError\nRedefinition of y\nNoLocation\n"},
      {std::make_exception_ptr(support::FatalError("internal error: patchIdent nodeId not found:")),
       "unexpected error call\ninternal error: patchIdent nodeId not found:\n"},
      {std::make_exception_ptr(support::FatalError("")), "unexpected error call\n\n"},
      {std::make_exception_ptr(std::bad_alloc()), "AsyncException (Pressing CRTL-C ?)\nheap overflow\n"},
      {std::make_exception_ptr(
           support::IoError("spec.csp: openFile: does not exist (No such file or directory)")),
       "spec.csp: openFile: does not exist (No such file or directory)\n"},
      {std::make_exception_ptr(std::runtime_error("something else")), "something else\n"},
      {std::make_exception_ptr(NotAStdException{}), "unknown exception\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(errorReport(row.error), row.report);
}

TEST(ErrorReport, ExitRequestHasNoReport) { EXPECT_EQ(reportOf(ExitRequest{0}), std::nullopt); }

TEST(HandleException, ReturnsTheActionsResult) {
  EXPECT_EQ(handleException([] { return 42; }), 42);
}

// Status 7 differs from the 1 given for errors, so a request that was replaced on the way would
// show.
TEST(HandleException, PassesAnExitRequestOnUnchanged) {
  try {
    handleException([]() -> int { throw ExitRequest{7}; });
    FAIL() << "no exit request";
  } catch (const ExitRequest& e) {
    EXPECT_EQ(e.status, 7);
  }
}

TEST(HandleException, ReportsAnErrorAndEndsWithStatusOne) {
  ::testing::internal::CaptureStderr();
  // Stays -1 if no exit request arrives, which fails the check for 1.
  int status = -1;
  try {
    handleException([] { throw lexer::LexException(lexer::LexError{{0, 1, 1}, "Unclosed String"}); });
  } catch (const ExitRequest& e) {
    status = e.status;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lexError\nLine: 1 Col: 1\nUnclosed String\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace tarnik::driver
