// Deep input: the large-stack runner, and the nesting bound that ends a
// parse with a clear error instead of a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <string>

#include "parser/facility.h"
#include "parser/facility_toy.h"
#include "parser/primitives.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::parser {
namespace {

using lexer::PrimToken;

// Recursion with a frame that cannot be optimised away.
std::size_t descend(std::size_t n) {
  volatile char frame[64];
  frame[n % 64] = 0;
  if (n == 0) return frame[0];
  return 1 + descend(n - 1) + frame[n % 64];
}

TEST(FacilityStack, LargeStackRunsDeepRecursionAndReturnsItsValue) {
  // Far beyond the 8 MiB of a default stack.
  EXPECT_EQ(support::withLargeStack([] { return descend(1'000'000); }), 1'000'000u);
}

// Side by side: every body runs, each deep on its own stack, and a failure
// of one is reported once all have ended.
TEST(FacilityStack, BodiesSideBySideRunDeepAndReportAFailureAfterAll) {
  std::vector<std::size_t> depths(6, 0);
  support::runEachOnLargeStack(depths.size(), [&](std::size_t k) { depths[k] = descend(200'000 + k); });
  for (std::size_t k = 0; k < depths.size(); ++k) EXPECT_EQ(depths[k], 200'000 + k);

  std::vector<int> ran(6, 0);
  try {
    support::runEachOnLargeStack(ran.size(), [&](std::size_t k) {
      ran[k] = 1;
      if (k == 2) throw std::runtime_error("piece 2");
    });
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "piece 2");
  }
  EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 6);
}

TEST(FacilityStack, LargeStackPassesExceptionsOn) {
  EXPECT_THROW(support::withLargeStack([]() -> int { support::fatalError("boom"); }), support::FatalError);
  try {
    support::runOnLargeStack([] { throw std::runtime_error("from the thread"); });
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "from the thread");
  }
}

// nest ::= "(" nest ")" | identifier
Reply<Unit> nest(const St& s) {
  DepthGuard guard(s);
  return alt(between(tokenOfClass(PrimToken::T_openParen), tokenOfClass(PrimToken::T_closeParen), nest),
             tokenOfClass(PrimToken::L_Ident))(s);
}

std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "( ";
  s += "a";
  for (int i = 0; i < depth; ++i) s += " )";
  return s;
}

TEST(FacilityStack, NestingWithinTheBoundParses) {
  toy::Input in(nested(kMaxNestingDepth - 1));
  auto r = support::withLargeStack([&] { return runParser(nest, in.in, initialPState); });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.st.idx, in.in.size());
}

TEST(FacilityStack, NestingBeyondTheBoundIsAFatalError) {
  toy::Input in(nested(kMaxNestingDepth + 5));
  try {
    support::withLargeStack([&] { return runParser(nest, in.in, initialPState); });
    FAIL();
  } catch (const support::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "parser: input nested too deeply");
  }
  // The count went back down and the mark was cleared: the same tokens read
  // from further in are within the bound.
  auto fromInside = [](const St& s) {
    St t = s;
    t.idx = 10;
    return nest(t);
  };
  auto r = support::withLargeStack([&] { return runParser(fromInside, in.in, initialPState); });
  EXPECT_TRUE(r.ok);
}

}  // namespace
}  // namespace tarnik::parser
