// Module text to its scoping error: the message and where it stands, and
// the error's whole text as the handler and the single-term translation
// show it.
#include <gtest/gtest.h>

#include "rename/rename_support.h"
#include "syntax/record_notation.h"

namespace tarnik::rename_test {
namespace {

// One module text and the single error it must give. Renaming stops at the first error, so a
// source with several shows which one is met first.
struct Row {
  const char* name;
  const char* src;
  const char* error;  // message @start line:col-end line:col
};

class Errors : public ::testing::TestWithParam<Row> {};

// Since outcome returns either the renamed identifiers or the error line, a row that unexpectedly
// renames fails with its identifiers in the report.
TEST_P(Errors, Reported) { EXPECT_EQ(outcome(GetParam().src), GetParam().error) << GetParam().src; }

// Lines and columns count from 1 and the end column is exclusive: foo in "P = foo" is 1:5-1:8. A
// redefinition is placed at the later binding. Its wording depends on what that binding is: a
// channel or constructor gives "Redefinition of toplevel name", a variable or function
// "Redefinition of". So "channel c" before "c(x) = x" gives the short form, and the reverse order
// the long one. A function in a let that takes the name of a channel or constructor has messages
// of its own.
const Row kRows[] = {
    {"an undefined name", "P = foo\n", "Unbound Identifier :foo @1:5-1:8"},
    {"two parameters of one name", "f(x, x) = 1\n", "Redefinition of x @1:6-1:7"},
    {"a name repeated in an @@ pattern", "f(x @@ x) = 1\n", "Redefinition of x @1:8-1:9"},
    {"a top-level binding made twice", "x = 1\nx = 2\n", "Redefinition of x @2:1-2:2"},
    {"a channel declared twice", "channel c\nchannel c\n", "Redefinition of toplevel name c @2:9-2:10"},
    {"a constructor as a variable at top level", "datatype D = A\nA = 1\n", "Redefinition of A @2:1-2:2"},
    {"a variable, then a constructor of its name", "A = 1\ndatatype D = A\n", "Redefinition of toplevel name A @2:14-2:15"},
    {"a subtype before its datatype", "subtype S = A | B\ndatatype D = A | B | C\n", "Unbound Identifier :A @1:13-1:14"},
    {"clauses that are not adjacent", "f(0) = 1\ng = 2\nf(n) = n\n", "Redefinition of f @3:1-3:2"},
    {"a function named like a channel, in a let", "channel c\nx = let c(y) = y within 1\n",
     "Illigal reuse of Channel c @2:9-2:10"},
    {"a function named like a channel, at top level", "channel c\nc(x) = x\n", "Redefinition of c @2:1-2:2"},
    {"a channel named like a function before it", "c(x) = x\nchannel c\n", "Redefinition of toplevel name c @2:9-2:10"},
    {"a function named like a constructor, in a let", "datatype D = A\nx = let A(y) = y within 1\n",
     "Illigal reuse of Contructor A @2:9-2:10"},
    {"a lambda with two parameters of one name", "f = \\ x, x @ x\n", "Redefinition of x @1:10-1:11"},
    {"a generator pattern with a repeated name", "s = {x | (x, x) <- {}}\n", "Redefinition of x @1:14-1:15"},
    {"two pattern bindings of one name in a let", "x = let a = 1\n  a = 2\nwithin a\n", "Redefinition of a @2:3-2:4"},
    {"a prefix inputs one name twice", "channel c : {0}.{0}\nP = c?x?x -> STOP\n", "Redefinition of x @2:9-2:10"},
    {"an output before the only input of its name", "channel c : {0}.{0}\nP = c!x?x -> STOP\n",
     "Unbound Identifier :x @2:7-2:8"},
    {"an input is gone after its prefix", "channel c : {0}\nP = (c?x -> STOP) [] c!x -> STOP\n",
     "Unbound Identifier :x @2:24-2:25"},
    {"a parameter is gone after its clause", "f(x) = x\ng = x\n", "Unbound Identifier :x @2:5-2:6"},
    {"a generator's expression does not see its own variable", "s = {x | x <- x}\n", "Unbound Identifier :x @1:15-1:16"},
    {"a let in the left operand is gone in the right", "x = (let y = true within y) and y\n",
     "Unbound Identifier :y @1:33-1:34"},
    {"a lambda in the left operand is gone in the right", "x = (\\ y @ y) == y\n", "Unbound Identifier :y @1:18-1:19"},
    {"the first pass reports before the second", "P = foo\nchannel c\nchannel c\n",
     "Redefinition of toplevel name c @3:9-3:10"},
    {"the left process of a refinement is renamed first", "assert foo [T= bar\n", "Unbound Identifier :foo @1:8-1:11"},
    {"the replicated sharing's alphabet cannot use its generator", "P = [| {i} |] i : {0} @ STOP\n",
     "Unbound Identifier :i @1:9-1:10"},
    {"the renamed process cannot use the renaming's generator", "P = i [[ a <- a | a <- {} ]]\n",
     "Unbound Identifier :i @1:5-1:6"},
    {"a built-in used in a scope is bound in it", "channel c : Set(Int)\nP = c!card({})?card -> STOP\n",
     "Redefinition of card @2:16-2:20"},
    {"the location spans the written name", "f(longname) = longname + missing\n",
     "Unbound Identifier :missing @1:26-1:33"},
};

// Test names may hold only letters, digits and underscores, so "two apostrophes" style names need
// their blanks replaced. Rows whose names differ only in such characters would collide.
INSTANTIATE_TEST_SUITE_P(Table, Errors, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string n = info.param.name;
  // isalnum needs a value in the range of unsigned char, hence the cast.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// The whole error in record notation, the location with its tokens.
TEST(ErrorText, RecordNotationShowsTheTokensOfTheLocation) {
  const auto run = renameText("P = foo\n");
  ASSERT_FALSE(run->renamed()) << run->failure;
  // The offset counts from 0 while line and column count from 1, so foo in "P = foo" has alexPos 4
  // but alexCol 5.
  const std::string token =
      "Token {tokenId = TokenId {unTokenId = 4}, tokenStart = AlexPn {alexPos = 4, alexLine = 1, alexCol = 5}, "
      "tokenLen = 3, tokenClass = L_Ident, tokenString = \"foo\"}";
  // A name is a single token, so the span starts and ends with the same one and its text appears
  // twice.
  EXPECT_EQ(rename::recordNotation(run->error()),
            "RenameError {renameErrorMsg = \"Unbound Identifier :foo\", renameErrorLoc = TokSpan (" + token + ") (" +
                token + ")}");
}

// An error keeps its location's tokens: it is reported after the token
// list that the parse read is gone.
TEST(ErrorText, OutlivesTheTokenList) {
  // Declared outside the block so that it is still there when run, made inside it, has been
  // destroyed.
  std::optional<RenameError> kept;
  {
    auto run = renameText("channel c\nchannel c\n");
    ASSERT_FALSE(run->renamed()) << run->failure;
    // The error is taken out of run while run still exists; from the end of the block on, kept has
    // to stand on its own.
    kept = run->error();
  }
  EXPECT_EQ(errorLine(*kept), "Redefinition of toplevel name c @2:9-2:10");
  // The line and column alone would not prove much, so this also reads the token's text through
  // the kept location.
  EXPECT_NE(syntax::recordNotation(kept->renameErrorLoc).find("tokenString = \"c\""), std::string::npos);
}

// Forms the parser never builds are internal errors.
TEST(InternalErrors, FormsTheParserNeverBuilds) {
  // Any module that renames would do: it only supplies the other fields of the modules below,
  // whose declarations are replaced.
  auto run = renameText("f(x) = x\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  // A reference into run, which must therefore live until the cases have been built.
  const Module<FromParser>& parsed = *run->parsed;
  struct Case {
    Module<FromParser> module;
    std::string message;
  };
  // Puts the expression on the right of p = ..., with a plain variable as the pattern, so that
  // only the body can be at fault. It changes a copy and leaves the parsed module alone.
  const auto withBody = [&](Exp body) {
    Module<FromParser> m = parsed;
    m.moduleDecls = {labeled(Decl{PatBind{labeled(Pattern{VarPat{labeled(Ident{PlainIdent("p")})}}),
                                          labeled(std::move(body))}})};
    return m;
  };
  // The counterpart for patterns: the body is a plain Stop, so that only the pattern can be at
  // fault.
  const auto withPattern = [&](Pattern pat) {
    Module<FromParser> m = parsed;
    m.moduleDecls = {labeled(Decl{PatBind{labeled(std::move(pat)), labeled(Exp{Stop{}})}})};
    return m;
  };
  // FunCaseI is a kind of function clause, neither an expression nor a pattern, so neither helper
  // can place it and its module is built by hand.
  Module<FromParser> funCaseI = parsed;
  funCaseI.moduleDecls = {labeled(Decl{FunBind{labeled(Ident{PlainIdent("f")}),
                                               {FunCase{FunCaseI{{}, labeled(Exp{Stop{}})}}}}})};
  // Most forms are left with default fields, since the message names the kind of form and nothing
  // of its contents.
  const Case cases[] = {
      {withBody(Exp{PrefixI{}}), "Rename : no match for PrefixI"},
      {withBody(Exp{LetI{}}), "Rename : no match for LetI"},
      {withBody(Exp{LambdaI{}}), "Rename : no match for LambdaI"},
      {withBody(Exp{ExprWithFreeNames{}}), "Rename : no match for ExprWithFreeNames"},
      {withPattern(Pattern{ConstrPat{labeled(Ident{PlainIdent("p")})}}), "Rename : no match for ConstrPat"},
      {withPattern(Pattern{Selectors{}}), "Rename : no match for Selectors"},
      {withPattern(Pattern{SelectorPat{}}), "Rename : no match for Selector"},
      {funCaseI, "Rename : no match for FunCaseI"},
  };
  for (const Case& c : cases) {
    try {
      // The result is dropped on purpose. A scoping error comes back as a value and is not thrown,
      // so it would end in the failure on the next line just as a successful renaming would.
      rename::renameModule(c.module);
      ADD_FAILURE() << "no internal error: " << c.message;
    } catch (const support::FatalError& e) {
      // One side is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// Merging expects each function declaration to hold a single clause, as the parser delivers it, so
// it cannot be applied to its own result once a group has been joined.
TEST(InternalErrors, MergingMergedClausesAgain) {
  // The same text renames without trouble when it is merged once, which ties the error below to
  // the second merge.
  auto run = renameText("f(0) = 1\nf(n) = n\n");
  ASSERT_TRUE(run->renamed()) << run->failure;
  try {
    // The inner call joins both clauses of f into one declaration with two cases; the outer call
    // meets that declaration and throws.
    rename::mergeFunBinds(rename::mergeFunBinds(*run->parsed));
    ADD_FAILURE() << "no internal error";
  } catch (const support::FatalError& e) {
    // Both sides are C strings, so the comparison has to be by content; EXPECT_EQ would compare
    // the addresses.
    EXPECT_STREQ(e.what(), "mergeFunBinds: function already has several cases !");
  }
}

}  // namespace
}  // namespace tarnik::rename_test
