// Alphabets and link lists nested in one another: sharing and exception
// both read "[|" exp, the alphabetised and the linked parallel both read
// "[" dotExp, and the looser operator reads what the tighter one gave back.
// The process operators keep the first reading; these tests check that
// doing so changes no tree, id, location or error, and that deep nesting
// stays fast.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "parser/expr_memo.h"
#include "parser/expressions.h"
#include "parser/grammar_support.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::grammar_test {
namespace {

// parseExp over src, with or without the memo tables; the located tree and
// the rest of the input, or the error.
std::string outcome(const std::string& src, bool memo) {
  lexer::TokenList tokens = lexText(src);
  const parser::TokenInput input = parser::TokenInput::filtered(tokens.tokens);
  parser::setExpressionShortcuts(input, memo);
  Reply<syntax::LExp> r = parser::parseExp(parser::startState(input, parser::initialPState));
  std::string err = errorLine(parser::toParseError(tokens.tokens, r.err));
  if (!r.ok) return (r.consumed ? "CERR " : "EERR ") + err;
  return dumpLoc(*r.value) + " used=" + std::to_string(r.st.idx) + " next id=" + std::to_string(r.st.u.nodeIdSupply) +
         " hint=" + err;
}

// Alphabets nested `depth` deep, each level built by `wrap` around the one inside.
template <class Wrap>
std::string nested(int depth, std::string inner, Wrap wrap) {
  for (int i = 0; i < depth; ++i) inner = wrap(inner);
  return inner;
}

std::string exceptionIn(const std::string& x) { return "P [| " + x + " |> Q"; }
// The exception follows a choice, so its alphabet is read again with one
// more node id handed out than at the sharing attempt.
std::string exceptionAfterChoice(const std::string& x) { return "P [] Q [| (" + x + ") |> R"; }
std::string linkIn(const std::string& x) { return "P [ (" + x + ") <-> b ] Q"; }
std::string parallelIn(const std::string& x) { return "P [ (" + x + ") || b ] Q"; }

TEST(ProcNesting, KeepingTheFirstReadingChangesNothing) {
  const std::vector<std::string> inputs = {
      nested(3, "a", exceptionIn),
      nested(3, "a", exceptionAfterChoice),
      nested(3, "a", linkIn),
      nested(3, "a", parallelIn),
      "P [| A |> Q [| B |] R [| C |> S",
      "P [] Q [| x > 1 |> R",
      "< P [| a > 1 |> Q > 2 >",
      "P [ a <-> b ] Q [ c || d ] R",
      "P [ | i <- S ] Q",
      // Errors inside the alphabets, and alphabets that stop early.
      nested(2, "a,", exceptionAfterChoice),
      nested(2, "a <->", linkIn),
      "P [| Q [| |> R |> S",
      "P [] Q [| A",
      "P [ a <-> b, ] Q",
  };
  for (const std::string& src : inputs) EXPECT_EQ(outcome(src, true), outcome(src, false)) << src;
}

double secondsToParse(const std::string& src) {
  const auto t0 = std::chrono::steady_clock::now();
  auto r = runOn(parser::parseExp, src);
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_TRUE(r.ok()) << src.substr(0, 80);
  EXPECT_EQ(r.used(), r.input->size()) << src.substr(0, 80);
  return std::chrono::duration<double>(t1 - t0).count();
}

// Thirty levels, read naively, would take 2^30 readings of the innermost one.
TEST(ProcNesting, DeepNestingIsLinear) {
  for (auto wrap : {exceptionIn, exceptionAfterChoice, linkIn, parallelIn}) {
    const std::string src = nested(30, "a", wrap);
    EXPECT_LT(secondsToParse(src), 5.0) << src.substr(0, 80);
  }
}

TEST(ProcNesting, FixtureParsesPromptly) {
  std::ifstream in(std::string(TARNIK_FIXTURES) + "/parser/proc/nested_alphabets.csp");
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty());
  const auto t0 = std::chrono::steady_clock::now();
  ModuleRun r = parseText(text.str());
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_LT(std::chrono::duration<double>(t1 - t0).count(), 5.0);
}

// Replicated bodies, alphabets and link sides nest through parseExp: deep
// input parses on the front end's large stack, and input deeper than the
// nesting bound ends with the fatal nesting error rather than a crash.
std::string repeated(const std::string& open, int n, const std::string& inner, const std::string& close) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

TEST(ProcNesting, DeepReplicatedAndBracketedInput) {
  for (const std::string& src : {repeated("[] x : S @ ", 3000, "P", ""), repeated("P [| ", 3000, "A", " |> Q"),
                                 repeated("P [ (", 3000, "a", ") <-> b ] Q"), repeated("P [[ (", 3000, "a", ") <- b ]]")}) {
    const std::string tree = support::withLargeStack([&src] { return runOn(parser::parseExp, src).tree(); });
    EXPECT_EQ(tree.rfind("FAIL", 0), std::string::npos) << src.substr(0, 40);
  }
  const std::string tooDeep = repeated("[] x : S @ ", 30000, "P", "");
  EXPECT_THROW(support::withLargeStack([&tooDeep] { return runOn(parser::parseExp, tooDeep).tree(); }),
               support::FatalError);
}

}  // namespace
}  // namespace tarnik::grammar_test
