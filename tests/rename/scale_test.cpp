// Deep and large modules: a tree as deep as the parser's nesting bound
// allows is renamed on the large stack without running out of it, and
// modules with many names and many scopes rename in time that grows with
// their size.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "../../bench/deep_inputs.h"
#include "parser/facility.h"
#include "rename/rename_state.h"
#include "rename/rename_support.h"

namespace tarnik::rename_test {
namespace {

using Clock = std::chrono::steady_clock;

bool parses(const std::string& text) {
  const auto run = renameText(text);
  return run->parsed.has_value();
}

// Every shape, nested within a few levels of the parser's nesting bound (a
// level takes one to a few of its nesting steps), or a chain half as long
// again as the bound, renames.
TEST(Scale, AsDeepAsTheParserAllows) {
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    SCOPED_TRACE(shape.name);
    const std::string name = shape.name;
    if (name == "declarations" || name == "long-name-end" || name == "long-line" || name == "dots") continue;
    std::size_t n = 0;
    for (std::size_t steps = 1; n == 0 && steps <= 4; ++steps)
      if (parses(shape.make(parser::kMaxNestingDepth / steps - 3))) n = parser::kMaxNestingDepth / steps - 3;
    ASSERT_NE(n, 0u);
    // A chain makes a tree deeper than any nesting the parser takes.
    const std::size_t chain = 3 * parser::kMaxNestingDepth / 2;
    if (n == parser::kMaxNestingDepth - 3u && parses(shape.make(chain))) n = chain;
    const auto run = renameText(shape.make(n));
    ASSERT_TRUE(run->failure.empty()) << run->failure;
    ASSERT_TRUE(run->renamed()) << errorLine(run->error());
  }
}

std::string lines(std::size_t n, const std::function<std::string(std::size_t)>& line) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += line(i);
  return out;
}

// A hundred thousand top-level names and a million scopes.
TEST(Scale, ManyNamesAndScopes) {
  const std::size_t n = 100000;
  const std::string text = lines(n, [](std::size_t i) {
    return "f" + std::to_string(i) + "(x) = {a | a <- {x}, b <- {a}, c <- {b}, d <- {c}, e <- {d}, g <- {e}, h <- {g}, " +
           "k <- {h}, m <- {k}}\n";
  });
  const auto start = Clock::now();
  const auto run = renameText(text);
  ASSERT_TRUE(run->renamed()) << run->failure;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  const rename::RenameInfo& info = run->ok().info;
  EXPECT_EQ(info.nameSupply, static_cast<std::int64_t>(11 * n));
  EXPECT_EQ(info.visible.size(), n);
  // The last binding of x: its number plus 10.
  const LPattern& lastX = std::get<FunClause>(std::get<FunBind>(run->ok().module.moduleDecls.back().unLabel().alt).cases[0].alt)
                              .params[0][0];
  const UniqueIdent& x = unUIdent(std::get<VarPat>(lastX.unLabel().alt).ident.unLabel());
  EXPECT_EQ(x.newName, "x" + std::to_string(x.uniqueIdentId + 10));
}

// One name bound many times after the numbered names its bindings would
// take were written: each binding does not try again what the one before
// found taken.
TEST(Scale, ManyBindingsOfANameWhoseNumberedNamesAreTaken) {
  const std::size_t n = 50000;
  // n written names and n functions take the numbers below 2n; the tenth
  // binding of x (number 2n + 9) would be x(2n + 19), and the written names
  // run to x(3n + 9).
  std::string text = lines(n, [](std::size_t i) { return "x" + std::to_string(2 * n + 10 + i) + " = 0\n"; });
  text += lines(n, [](std::size_t i) { return "g" + std::to_string(i) + "(x) = x\n"; });
  const auto start = Clock::now();
  const auto run = renameText(text);
  ASSERT_TRUE(run->renamed()) << run->failure;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  const rename::RenameInfo& info = run->ok().info;
  EXPECT_TRUE(info.usedNames.contains("x9"));
  EXPECT_TRUE(info.usedNames.contains("x" + std::to_string(3 * n + 10)));
  EXPECT_TRUE(info.usedNames.contains("x" + std::to_string(3 * n + 10 + n - 10)));
  EXPECT_FALSE(info.usedNames.contains("x" + std::to_string(3 * n + 10 + n - 9)));
  EXPECT_EQ(info.usedNames.size(), 3 * n);
}

// A module large enough to be named on several threads, whose names meet
// in their Prolog forms and in their digits (x' and x_quote, v1 and v followed by a number):
// no two new names share a Prolog form, every new name is its written name
// with digits after it, and a name bound once at top level keeps it.
TEST(Scale, NamesChosenOnSeveralThreadsStayDistinctInTheirPrologForms) {
  const std::size_t n = 20000;
  std::string text = "x_quote2 = 0\nv11 = 0\nv2 = 0\n";
  text += lines(n, [](std::size_t i) {
    const std::string v = "v" + std::to_string(i % 7);
    return "f" + std::to_string(i) + "(x, x', x_quote, " + v + "1, " + v + ") = (x, x', x_quote)\n";
  });
  const auto run = renameText(text);
  ASSERT_TRUE(run->renamed()) << run->failure;
  const rename::RenameInfo& info = run->ok().info;
  std::set<std::string> forms;
  std::size_t bindings = 0;
  info.forEachDefinition([&](std::int64_t, const UniqueIdent& u) {
    ++bindings;
    EXPECT_TRUE(forms.insert(rename::prologForm(u.newName)).second) << u.newName;
    ASSERT_TRUE(u.newName.starts_with(u.realName)) << u.realName << " as " << u.newName;
    const std::string rest = u.newName.substr(u.realName.size());
    EXPECT_EQ(rest.find_first_not_of("0123456789"), std::string::npos) << u.realName << " as " << u.newName;
    if (u.realName.starts_with("f")) {
      EXPECT_EQ(u.newName, u.realName);
    }
  });
  EXPECT_EQ(bindings, 3 + 6 * n);
  EXPECT_EQ(info.usedNames.size(), bindings);
  for (const char* top : {"x_quote2", "v11", "v2"}) EXPECT_TRUE(info.usedNames.contains(top)) << top;
  EXPECT_FALSE(info.usedNames.contains("x'2"));
}

// The first pass over a module large enough to take its steps in groups of
// names on several threads stops at the first failing step in the
// module's order, whichever group it is in.
TEST(Scale, TheFirstFailingTopLevelStepIsReportedInOrder) {
  const std::size_t n = 20000;
  const auto module = [&](std::size_t redefinedAt, std::size_t unboundAt) {
    return lines(n, [&](std::size_t i) {
      if (i == redefinedAt) return std::string("f100 = 1\n");
      if (i == unboundAt) return std::string("subtype S = Q\n");
      return "f" + std::to_string(i) + " = " + (i > 0 ? "f" + std::to_string(i - 1) : std::string("0")) + "\n";
    });
  };
  const std::pair<std::size_t, std::size_t> rows[] = {{15000, 17000}, {17000, 15000}};
  const std::string expected[] = {"Redefinition of f100 @15001:1-15001:5", "Unbound Identifier :Q @15001:13-15001:14"};
  for (std::size_t row = 0; row < 2; ++row) {
    const auto run = renameText(module(rows[row].first, rows[row].second));
    ASSERT_TRUE(run->parsed.has_value());
    ASSERT_FALSE(run->renamed());
    EXPECT_EQ(errorLine(run->error()), expected[row]);
  }
  const auto run = renameText(module(n, n));
  ASSERT_TRUE(run->renamed()) << run->failure;
  EXPECT_EQ(run->ok().info.nameSupply, static_cast<std::int64_t>(n));
}

// A long module's declarations are renamed on several threads and their
// bindings numbered in order: a built-in name first used at top level in
// the middle of the module is a binding of its own in every scope before
// that and a use of that one in every declaration after it.
TEST(Scale, ABuiltInNameUsedAtTopLevelMidwayServesTheDeclarationsAfterIt) {
  const std::size_t n = 6000;
  const std::string text = lines(n, [&](std::size_t i) {
    const std::string k = std::to_string(i);
    if (i == n / 2) return std::string("c = card({})\n");
    return i % 2 ? "v" + k + " = " + k + "\n" : "f" + k + "(x) = card(x)\n";
  });
  const auto run = renameText(text);
  ASSERT_TRUE(run->renamed()) << run->failure;
  std::size_t defined = 0, used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string dump = identDump(run->ok().module.moduleDecls[i]);
    if (i % 2 || i == n / 2) continue;
    const bool own = dump.find("card=-1:card:BuiltIn:V:N") != std::string::npos;
    EXPECT_EQ(own, i < n / 2) << i << ": " << dump;
    (own ? defined : used) += 1;
  }
  EXPECT_EQ(defined, n / 4);
  EXPECT_EQ(used, n / 2 - n / 4 - 1);
  EXPECT_EQ(identDump(run->ok().module.moduleDecls[n / 2]), "c=3000:c:Var:G:L card=-1:card:BuiltIn:V:N");
}

}  // namespace
}  // namespace tarnik::rename_test
