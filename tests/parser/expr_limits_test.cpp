// Inputs on which the grammar read as written re-reads text exponentially
// often, and deeply nested input. The shortcuts must give the same result
// as the reading as written (compared where that is still feasible) and
// stay fast where it is not; deep nesting parses or ends with the clear
// nesting error, never a crash.
#include <string>

#include "parser/expr_support.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::expr_test {
namespace {

std::string guardedChoice(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " [] " : "") + std::string("x > ") + std::to_string(i) + " & a -> P";
  return s;
}
std::string conjunction(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " and " : "") + std::string("x > ") + std::to_string(i);
  return s;
}
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

// Small enough for the reading as written, large enough that the ">"
// look-aheads, range forms and argument groups nest several times.
TEST(ExprLimits, ShortcutsAgreeOnTheCostlyShapes) {
  for (int n = 1; n <= 5; ++n) {
    expectSameAsWritten(parser::parseExp, guardedChoice(n));
    expectSameAsWritten(parser::parseExp, conjunction(n));
    expectSameAsWritten(parser::parseExp, nested("{", "1", "}", n));
    expectSameAsWritten(parser::parseExp, nested("<", "1", ">", n));
    // A sequence whose closing ">" is first taken as an operator is read
    // twice, nested ones twice per level: kept small.
    if (n <= 3) expectSameAsWritten(parser::parseExp, nested("<", "x", "> - 1", n));
    expectSameAsWritten(parser::parseExp, nested("f(", "1,", ")", n));
    expectSameAsWritten(parser::parseExp, nested("f(", "a > b", ")", n));
    expectSameAsWritten(parser::parseExp, nested("{", "1..", "}", n));
    if (n <= 3) expectSameAsWritten(parser::parseExp, nested("<a > ", "b", ">", n));
    expectSameAsWritten(parser::parseExp, nested("(", "a > b", ") > c", n));
    // A sequence read again after a look-ahead read it, its ids moved.
    if (n <= 3) expectSameAsWritten(parser::parseExp, nested("a > <", "1, x", "> - 1", n));
    if (n <= 3) expectSameAsWritten(parser::parseExp, nested("<", "x", ">(1)", n));
  }
}

// Read as written these take hours; with the shortcuts a test run does not
// notice them.
TEST(ExprLimits, CostlyShapesParse) {
  auto choice = runExpr(parser::parseExp, guardedChoice(60));
  ASSERT_TRUE(choice.ok());
  EXPECT_EQ(choice.used(), choice.input->size());
  auto conj = runExpr(parser::parseExp, conjunction(60));
  ASSERT_TRUE(conj.ok());
  EXPECT_EQ(conj.used(), conj.input->size());
  for (const char* open : {"{", "<", "{|"}) {
    const std::string close = std::string(open) == "{" ? "}" : std::string(open) == "<" ? ">" : "|}";
    auto r = runExpr(parser::parseExp, nested(open, "1", close, 40));
    ASSERT_TRUE(r.ok()) << open;
    EXPECT_EQ(r.used(), r.input->size()) << open;
  }
  // Sequences whose closing ">" is first taken as an operator, each read
  // twice, nested.
  for (const auto& [open, close] : std::initializer_list<std::pair<const char*, const char*>>{
           {"<", "> - 1"}, {"<a > ", ">"}, {"<", ">(1)"}}) {
    auto r = runExpr(parser::parseExp, nested(open, "x", close, 40));
    ASSERT_TRUE(r.ok()) << open;
    EXPECT_EQ(r.used(), r.input->size()) << open;
  }
  // A malformed innermost group: no call is built, and the first "(" is
  // what the caller meets.
  auto calls = runExpr(parser::parseExp, nested("f(", "1,", ")", 40));
  ASSERT_TRUE(calls.ok());
  EXPECT_EQ(calls.used(), 1u);
}

// Chains are loops: a long chain needs no deep stack. Nested brackets
// recurse and are bounded; past the bound the parse ends with the fatal
// error of the nesting guard.
TEST(ExprLimits, LongChainsAndDeepNesting) {
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += (i ? " [] " : "") + std::string("a -> P");
  auto r = runExpr(parser::parseExp, chain);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.used(), r.input->size());

  auto runDeep = [](const std::string& src) {
    return support::withLargeStack([&] {
      lexer::TokenList toks = lexText(src);
      parser::TokenInput in = parser::TokenInput::filtered(toks.tokens);
      try {
        auto reply = parser::runParser(parser::parseExp, in, parser::initialPState);
        return std::string(reply.ok && reply.st.idx == in.size() ? "parsed" : "failed");
      } catch (const support::FatalError& e) {
        return std::string(e.what());
      }
    });
  };
  for (const auto& [open, close] : std::initializer_list<std::pair<const char*, const char*>>{
           {"(", ")"}, {"{", "}"}, {"<", ">"}, {"- ", ""}, {"a -> ", ""}, {"if a then b else ", ""}, {"f(", ")"}}) {
    EXPECT_EQ(runDeep(nested(open, "x", close, 1000)), "parsed") << open;
    EXPECT_EQ(runDeep(nested(open, "x", close, 100000)), "parser: input nested too deeply") << open;
  }
}

}  // namespace
}  // namespace tarnik::expr_test
