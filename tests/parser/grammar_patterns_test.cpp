// Patterns: the three infix levels, the eleven atoms, their ids, spans and
// errors, and deep or heavily nested input.
#include <chrono>
#include <string>

#include "parser/grammar_support.h"
#include "parser/patterns.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::grammar_test {
namespace {

struct TreeRow {
  const char* src;
  const char* tree;
};

class PatternTrees : public testing::TestWithParam<TreeRow> {};

TEST_P(PatternTrees, ParseTo) {
  auto r = runOn(parser::parsePattern, GetParam().src);
  EXPECT_EQ(r.tree(), GetParam().tree) << GetParam().src;
  EXPECT_EQ(r.used(), r.input->size()) << "the whole pattern is read: " << GetParam().src;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, PatternTrees,
    testing::Values(
        TreeRow{"x", R"(VarPat(Ident("x")#0)#1)"},
        TreeRow{"(x)", R"(VarPat(Ident("x")#0)#1)"},
        TreeRow{"((x))", R"(VarPat(Ident("x")#0)#1)"},
        TreeRow{"()", "TuplePat([])#0"},
        TreeRow{"(x, y)", R"(TuplePat([VarPat(Ident("x")#0)#1,VarPat(Ident("y")#2)#3])#4)"},
        TreeRow{"(x, (y), _)", R"(TuplePat([VarPat(Ident("x")#0)#1,VarPat(Ident("y")#2)#3,WildCard#4])#5)"},
        TreeRow{"<>", "ListEnumPat([])#0"},
        TreeRow{"<x, y>", R"(ListEnumPat([VarPat(Ident("x")#0)#1,VarPat(Ident("y")#2)#3])#4)"},
        TreeRow{"{}", "EmptySetPat#0"},
        TreeRow{"{x}", R"(SingleSetPat(VarPat(Ident("x")#0)#1)#2)"},
        TreeRow{"{(x, y)}", R"(SingleSetPat(TuplePat([VarPat(Ident("x")#0)#1,VarPat(Ident("y")#2)#3])#4)#5)"},
        TreeRow{"true", "TruePat#0"},
        TreeRow{"false", "FalsePat#0"},
        TreeRow{"_", "WildCard#0"},
        TreeRow{"3", "IntPat(3)#0"},
        TreeRow{"-5", "IntPat(-5)#0"},
        TreeRow{"0x1F", "IntPat(31)#0"},
        TreeRow{"0XfF", "IntPat(255)#0"},
        TreeRow{"0o17", "IntPat(15)#0"},
        TreeRow{"017", "IntPat(17)#0"},
        TreeRow{"010", "IntPat(10)#0"},
        TreeRow{"-123456789012345678901234567890", "IntPat(-123456789012345678901234567890)#0"},
        TreeRow{"c.x.y", R"(DotPat([VarPat(Ident("c")#0)#1,VarPat(Ident("x")#2)#3,VarPat(Ident("y")#4)#5])#6)"},
        TreeRow{"<x>^s", R"(Append([ListEnumPat([VarPat(Ident("x")#0)#1])#2,VarPat(Ident("s")#3)#4])#5)"},
        TreeRow{"p @@ q @@ r", R"(Also([VarPat(Ident("p")#0)#1,VarPat(Ident("q")#2)#3,VarPat(Ident("r")#4)#5])#6)"},
        TreeRow{"a.b^c", R"(DotPat([VarPat(Ident("a")#0)#1,Append([VarPat(Ident("b")#2)#3,VarPat(Ident("c")#4)#5])#6])#7)"},
        TreeRow{"a^b.c", R"(DotPat([Append([VarPat(Ident("a")#0)#1,VarPat(Ident("b")#2)#3])#4,VarPat(Ident("c")#5)#6])#7)"},
        TreeRow{"x @@ y.z", R"(Also([VarPat(Ident("x")#0)#1,DotPat([VarPat(Ident("y")#2)#3,VarPat(Ident("z")#4)#5])#6])#7)"},
        TreeRow{"(a.b).c", R"(DotPat([DotPat([VarPat(Ident("a")#0)#1,VarPat(Ident("b")#2)#3])#4,VarPat(Ident("c")#5)#6])#7)"},
        TreeRow{"((a, b), c)",
                R"(TuplePat([TuplePat([VarPat(Ident("a")#0)#1,VarPat(Ident("b")#2)#3])#4,VarPat(Ident("c")#5)#6])#7)"},
        TreeRow{"1.x", R"(DotPat([IntPat(1)#0,VarPat(Ident("x")#1)#2])#3)"}));

// Spans: token ids count whitespace; "(x)" keeps x's own span, a level node
// covers the parentheses of its first element.
TEST(GrammarPatterns, Spans) {
  struct Row {
    const char* src;
    const char* tree;
  };
  const Row rows[] = {
      {"(x)", R"(VarPat(Ident("x")#0@1-1)#1@1-1)"},
      {"(a.b).c", R"(DotPat([DotPat([VarPat(Ident("a")#0@1-1)#1@1-1,VarPat(Ident("b")#2@3-3)#3@3-3])#4@1-3,)"
                  R"(VarPat(Ident("c")#5@6-6)#6@6-6])#7@0-6)"},
      {"- 3", "IntPat(-3)#0@0-2"},
      {"( )", "TuplePat([])#0@0-2"},
      {"{ }", "EmptySetPat#0@0-2"},
      {"<x>", R"(ListEnumPat([VarPat(Ident("x")#0@1-1)#1@1-1])#2@0-2)"},
  };
  for (const Row& row : rows) EXPECT_EQ(runOn(parser::parsePattern, row.src).treeLoc(), row.tree) << row.src;
}

TEST(GrammarPatterns, WithoutLocationsSameIds) {
  auto r = runOn(parser::parsePattern, "(a.b).c", parser::initialPStateNoSrcLoc);
  EXPECT_EQ(r.treeLoc(), R"(DotPat([DotPat([VarPat(Ident("a")#0@-)#1@-,VarPat(Ident("b")#2@-)#3@-])#4@-,)"
                         R"(VarPat(Ident("c")#5@-)#6@-])#7@-)");
}

// A pattern ends where no operator follows; what is left is not read.
TEST(GrammarPatterns, StopsBeforeWhatIsNoPattern) {
  const std::pair<const char*, std::size_t> rows[] = {{"x = 1", 1}, {"(x) (y)", 3}, {"a.b c", 3}, {"f(x)", 1}};
  for (const auto& [src, used] : rows) {
    auto r = runOn(parser::parsePattern, src);
    EXPECT_TRUE(r.ok()) << src;
    EXPECT_EQ(r.used(), used) << src;
  }
}

struct ErrorRow {
  const char* src;
  const char* error;  // message (lines joined by "|"), position, token
  bool consumed;
};

class PatternErrors : public testing::TestWithParam<ErrorRow> {};

TEST_P(PatternErrors, Report) {
  auto r = runOn(parser::parsePattern, GetParam().src);
  ASSERT_FALSE(r.ok()) << GetParam().src;
  EXPECT_EQ(r.error(), GetParam().error) << GetParam().src;
  EXPECT_EQ(r.reply.consumed, GetParam().consumed) << GetParam().src;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, PatternErrors,
    testing::Values(
        // Nothing starts a pattern: nothing matched yet, so the position
        // designates the token with id 1.
        ErrorRow{") x", "|unexpected ')'|expecting pattern|not a built-in function @1:2 ' '", false},
        ErrorRow{"", "|unexpected end of input|expecting pattern @0:0 ''", false},
        // Only the empty and the one-element set exist; an error inside
        // braces is reported by the empty set, at the token after "{".
        ErrorRow{"{x, y}", "|unexpected 'x' @1:1 '{'", true},
        ErrorRow{"{<x,>}", "|unexpected '<' @1:1 '{'", true},
        // An error inside parentheses is reported where it occurs.
        ErrorRow{"(a.)", "|unexpected ')'|expecting pattern|not a built-in function @1:3 '.'", true},
        ErrorRow{"(a, b", "|unexpected end of input @1:5 'b'", true},
        ErrorRow{"<a b>", "|unexpected 'b' @1:2 'a'", true},
        ErrorRow{"- x", "|unexpected 'x' @1:1 '-'", true},
        ErrorRow{"-", "|unexpected end of input @1:1 '-'", true},
        ErrorRow{"x.", "|unexpected end of input|expecting pattern @1:2 '.'", true},
        ErrorRow{"CHAOS", "|can not use built-in 'F_CHAOS' here @1:1 'CHAOS'", true},
        ErrorRow{"(CHAOS)", "|can not use built-in 'F_CHAOS' here @1:2 'CHAOS'", true}));

std::string nestedTuple(int depth) {
  std::string s = "x0";
  for (int i = 1; i <= depth; ++i) s = "(" + s + ", x" + std::to_string(i) + ")";
  return s;
}

// Each parenthesis is tried as a parenthesised pattern before it is read as
// a tuple; the first element is read once, so left-nested tuples cost time
// linear in their depth.
TEST(GrammarPatterns, LeftNestedTuplesAreLinear) {
  const auto start = std::chrono::steady_clock::now();
  auto r = runOn(parser::parsePattern, nestedTuple(60));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.reply.value->nodeId().unNodeId, 60 * 3 + 1);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(GrammarPatterns, TenThousandParenthesesParse) {
  std::string src = std::string(10000, '(') + "x" + std::string(10000, ')');
  std::string tree = support::withLargeStack([&] { return runOn(parser::parsePattern, src).tree(); });
  EXPECT_EQ(tree, R"(VarPat(Ident("x")#0)#1)");
}

TEST(GrammarPatterns, DeeperNestingEndsWithTheNestingError) {
  std::string src = std::string(30000, '(') + "x" + std::string(30000, ')');
  EXPECT_THROW(support::withLargeStack([&] { return runOn(parser::parsePattern, src).tree(); }), support::FatalError);
}

}  // namespace
}  // namespace tarnik::grammar_test
