// Single terms: an expression or a declaration read as a further
// declaration of a specification file (or of none, "no-file"), printed as
// one term and "." on standard output with status 0, or the failure's text
// as one line on standard error with status 1 and nothing on standard
// output.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver/run_tarnik.h"

namespace tarnik::prolog {
namespace {

using tarnik::testing::RunResult;
using tarnik::testing::TempDir;

struct Row {
  std::string what;
  std::optional<std::string> file;  // the specification's text; none: "no-file"
  std::string option;
  std::string text;
  std::string out;
  std::string err;  // one line, its line feed added here
  int status;
};

constexpr const char* kExp = "--expressionToPrologTerm";
constexpr const char* kDecl = "--declarationToPrologTerm";

void check(const Row& row) {
  SCOPED_TRACE(row.what);
  TempDir dir;
  if (row.file) tarnik::testing::writeFile(dir.path() / "spec.csp", *row.file);
  const RunResult r =
      tarnik::testing::runTarnik({"translate", row.file ? "spec.csp" : "no-file", row.option, row.text}, dir.path());
  EXPECT_EQ(r.status, row.status);
  EXPECT_EQ(r.out, row.out);
  EXPECT_EQ(r.err, row.err.empty() ? "" : row.err + "\n");
}

TEST(SingleTerm, Expressions) {
  const Row rows[] = {
      {"without a file", std::nullopt, kExp, "1+2", "'+'('int'(1),'int'(2)).", "", 0},
      // The module text is the file, a line feed, the comment line and the
      // entry: the name stands on line 4 after a one-line file.
      {"a name of the file", "N = 3\n", kExp, "N + 1", "'+'('val_of'('N','src_span'(4,28,4,29,53,1)),'int'(1)).", "", 0},
      {"a file without a final line feed", "channel c : {0..1}\nP = c?x -> STOP", kExp, "c!1 -> STOP",
       "'prefix'('src_span'(4,28,4,29,81,1),['out'('int'(1))],'c','stop'('src_span'(4,35,4,39,88,4)),"
       "'src_span'(4,32,4,34,84,4)).",
       "", 0},
      {"a bound variable", std::nullopt, kExp, "\\ x @ x", "'lambda'([_x],_x).", "", 0},
      {"the last of two bindings", std::nullopt, kExp, "1\nQ = 2", "'int'(2).", "", 0},
      {"a declaration after the expression", std::nullopt, kExp, "1\nchannel c", "",
       "getLastBindExpression: expection PatBind", 1},
      {"an unbound name", std::nullopt, kExp, "N + 1", "",
       "RenameError {renameErrorMsg = \"Unbound Identifier :N\", renameErrorLoc = TokSpan (Token {tokenId = "
       "TokenId {unTokenId = 7}, tokenStart = AlexPn {alexPos = 47, alexLine = 3, alexCol = 28}, tokenLen = 1, "
       "tokenClass = L_Ident, tokenString = \"N\"}) (Token {tokenId = TokenId {unTokenId = 7}, tokenStart = "
       "AlexPn {alexPos = 47, alexLine = 3, alexCol = 28}, tokenLen = 1, tokenClass = L_Ident, tokenString = "
       "\"N\"})}",
       1},
      {"the entry's name defined by the file", "x__entrypoint_expression = 1\n", kExp, "2", "",
       "RenameError {renameErrorMsg = \"Redefinition of x__entrypoint_expression\", renameErrorLoc = TokSpan "
       "(Token {tokenId = TokenId {unTokenId = 9}, tokenStart = AlexPn {alexPos = 49, alexLine = 4, alexCol = "
       "1}, tokenLen = 24, tokenClass = L_Ident, tokenString = \"x__entrypoint_expression\"}) (Token {tokenId = "
       "TokenId {unTokenId = 9}, tokenStart = AlexPn {alexPos = 49, alexLine = 4, alexCol = 1}, tokenLen = 24, "
       "tokenClass = L_Ident, tokenString = \"x__entrypoint_expression\"})}",
       1},
      {"an empty expression", std::nullopt, kExp, "", "",
       "ParseError {parseErrorMsg = \"\\nunexpected end of input\\nexpecting expression\", parseErrorToken = "
       "Token {tokenId = TokenId {unTokenId = 5}, tokenStart = AlexPn {alexPos = 45, alexLine = 3, alexCol = "
       "26}, tokenLen = 1, tokenClass = T_is, tokenString = \"=\"}, parseErrorPos = AlexPn {alexPos = 45, "
       "alexLine = 3, alexCol = 26}}",
       1},
      {"a lexical error", std::nullopt, kExp, "\"a b\"", "",
       "LexError {lexEPos = AlexPn {alexPos = 47, alexLine = 3, alexCol = 28}, lexEMsg = \"lexical error at "
       "'\\\"'\"}",
       1},
  };
  for (const Row& row : rows) check(row);
}

TEST(SingleTerm, Declarations) {
  const Row rows[] = {
      {"the first name of a channel declaration", std::nullopt, kDecl, "channel a, b : {0,1}",
       "'channel'('a','type'('dotTupleType'(['setExp'('rangeEnum'(['int'(0),'int'(1)]))]))).", "", 0},
      // The clause joins the file's clause of the same function; the first
      // clause is the one printed.
      {"a clause joining the file's", "f(0) = 1\n", kDecl, "f(n) = 2",
       "'agent'('f'('int'(0)),'int'(1),'src_span'(1,8,1,9,7,1)).", "", 0},
      {"a binding using the file", "channel c : {0..1}\nP = c?x -> STOP", kDecl, "Q = P [] SKIP",
       "'bindval'('Q','[]'('val_of'('P','src_span'(4,5,4,6,58,1)),'skip'('src_span'(4,10,4,14,63,4)),"
       "'src_span_operator'('no_loc_info_available','src_span'(4,7,4,9,60,2))),'src_span'(4,1,4,14,54,13)).",
       "", 0},
      {"an assertion", std::nullopt, kDecl, "assert STOP :[deadlock free]",
       "'assertModelCheck'('False','stop'('src_span'(3,8,3,12,27,4)),'DeadlockFree').", "", 0},
      {"no declaration at all", std::nullopt, kDecl, "", "", "getLastDeclaration: module has no declarations", 1},
  };
  for (const Row& row : rows) check(row);
}

TEST(SingleTerm, AMissingFileIsReportedOnStandardError) {
  TempDir dir;
  const RunResult r = tarnik::testing::runTarnik({"translate", "missing.csp", kExp, "1"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "missing.csp: openFile: does not exist (No such file or directory)\n");
}

}  // namespace
}  // namespace tarnik::prolog
