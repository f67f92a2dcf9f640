// Sets, closure sets, ranges, comprehensions, sequences and the rule that
// decides which ">" closes a sequence. Each row: a snippet read by parseExp
// and its tree with node ids and token-id spans, or its error ("FAIL+" when
// input was consumed).
#include <string>

#include "parser/expr_support.h"

namespace tarnik::expr_test {
namespace {

TEST(ExprSets, SetsAndRanges) {
  checkRows({
      // An empty enumeration consumes nothing: its span runs from the "}"
      // back to the "{", and its id is one less than the set's.
      {"{}", "SetExp(RangeEnum([])#0@1-0,Nothing)#1@0-1"},
      {"{1..10}", "SetExp(RangeClosed(IntExp(1)#0@1-1,IntExp(10)#1@3-3)#2@1-3,Nothing)#3@0-4"},
      {"{1..}", "SetExp(RangeOpen(IntExp(1)#0@1-1)#1@1-2,Nothing)#2@0-3"},
      {"{1, 2, 3}", "SetExp(RangeEnum([IntExp(1)#0@1-1,IntExp(2)#1@4-4,IntExp(3)#2@7-7])#3@1-7,Nothing)#4@0-8"},
      {"{c.1..c.3}",
       R"(SetExp(RangeClosed(DotTuple([Var(Ident("c")#0@1-1)#1@1-1,IntExp(1)#2@3-3])#3@1-3,DotTuple([Var(Ident("c")#4@5-5)#5@5-5,IntExp(3)#6@7-7])#7@5-7)#8@1-7,Nothing)#9@0-8)"},
      {"{c.1, c.2}",
       R"(SetExp(RangeEnum([DotTuple([Var(Ident("c")#0@1-1)#1@1-1,IntExp(1)#2@3-3])#3@1-3,DotTuple([Var(Ident("c")#4@6-6)#5@6-6,IntExp(2)#6@8-8])#7@6-8])#8@1-8,Nothing)#9@0-9)"},
      {"{ {1}, {2..3} }",
       "SetExp(RangeEnum([SetExp(RangeEnum([IntExp(1)#0@3-3])#1@3-3,Nothing)#2@2-4,SetExp(RangeClosed(IntExp(2)#3@8-8,IntExp(3)#4@10-10)#5@8-10,Nothing)#6@7-11])#7@2-11,Nothing)#8@0-13"},
      // The contents end with a range: "}" is required after it.
      {"{1..3, 5}", "FAIL+ |unexpected ','|expecting operator @1:5 '3'"},
      {"{1, 2..5}", "FAIL+ |unexpected '..' @1:5 '2'"},
      {"{..}", "FAIL+ |unexpected '..'|expecting core-expression|not a built-in function @1:1 '{'"},
      // A closed range that breaks off after ".." gives way to the open one.
      {"{1..x+}", "FAIL+ |unexpected 'x' @1:3 '..'"},
      {"{1, 2", "FAIL+ |unexpected end of input @1:5 '2'"},
      // Set elements have no prefix.
      {"{a -> P}", "FAIL+ |unexpected '->'|expecting operator @1:2 'a'"},
  });
}

TEST(ExprSets, Comprehensions) {
  checkRows({
      {"{x | }", R"(SetExp(RangeEnum([Var(Ident("x")#0@1-1)#1@1-1])#2@1-1,Just([]))#3@0-5)"},
      {"{1..10 | x <- S}",
       R"(SetExp(RangeClosed(IntExp(1)#0@1-1,IntExp(10)#1@3-3)#2@1-3,Just([Generator(VarPat(Ident("x")#3@7-7)#4@7-7,Var(Ident("S")#5@11-11)#6@11-11)#7@7-11]))#8@0-12)"},
      {"{1.. | x <- S}",
       R"(SetExp(RangeOpen(IntExp(1)#0@1-1)#1@1-2,Just([Generator(VarPat(Ident("x")#2@6-6)#3@6-6,Var(Ident("S")#4@10-10)#5@10-10)#6@6-10]))#7@0-11)"},
      {"{ | x <- S }",
       R"(SetExp(RangeEnum([])#0@2-0,Just([Generator(VarPat(Ident("x")#1@4-4)#2@4-4,Var(Ident("S")#3@8-8)#4@8-8)#5@4-8]))#6@0-10)"},
      // The guard gets the ids the abandoned generator attempt drew.
      {"{x | x <- S, x > 0}",
       R"(SetExp(RangeEnum([Var(Ident("x")#0@1-1)#1@1-1])#2@1-1,Just([Generator(VarPat(Ident("x")#3@5-5)#4@5-5,Var(Ident("S")#5@9-9)#6@9-9)#7@5-9,Guard(Fun2(BuiltIn(F_GT)#10@14-14,Var(Ident("x")#8@12-12)#9@12-12,IntExp(0)#11@16-16)#12@12-16)#13@12-16]))#14@0-17)"},
      {"{x | (x, y) <- S}",
       R"(SetExp(RangeEnum([Var(Ident("x")#0@1-1)#1@1-1])#2@1-1,Just([Generator(TuplePat([VarPat(Ident("x")#3@6-6)#4@6-6,VarPat(Ident("y")#5@9-9)#6@9-9])#7@5-10,Var(Ident("S")#8@14-14)#9@14-14)#10@5-14]))#11@0-15)"},
      {"{x | x <- S,}", "FAIL+ |unexpected '}'|expecting pattern or core-expression|not a built-in function @1:12 ','"},
      // "|}" is one token.
      {"{x |}", "FAIL+ |unexpected '|}'|expecting operator @1:2 'x'"},
      // A generator that breaks off is read again as a guard, which stops
      // before the "<-".
      {"{x | x <- }", "FAIL+ |unexpected '<-'|expecting operator @1:6 'x'"},
      {"{x | x <- {1,}}", "FAIL+ |unexpected '<-'|expecting operator @1:6 'x'"},
      {"{ (x, y) <- S }", "FAIL+ |unexpected '<-'|expecting operator @1:8 ')'"},
  });
}

TEST(ExprSets, ClosureSets) {
  checkRows({
      {"{| |}", "Closure([])#0@0-2"},
      {"{| | x <- S |}",
       R"(ClosureComprehension(([],[Generator(VarPat(Ident("x")#0@4-4)#1@4-4,Var(Ident("S")#2@8-8)#3@8-8)#4@4-8]))#5@0-10)"},
      {"{| a | |}", R"(ClosureComprehension(([Var(Ident("a")#0@2-2)#1@2-2],[]))#2@0-6)"},
      // Elements are full expressions.
      {"{| a, b -> P |}",
       R"(Closure([Var(Ident("a")#0@2-2)#1@2-2,PrefixExp(Var(Ident("b")#2@5-5)#3@5-5,[],Var(Ident("P")#4@9-9)#5@9-9)#6@5-9])#7@0-11)"},
      {"{| a, |}", "FAIL+ |unexpected '|}'|expecting expression|not a built-in function @1:5 ','"},
      {"{| x <- S }", "FAIL+ |unexpected '<-'|expecting operator or communication field @1:4 'x'"},
  });
}

TEST(ExprSets, Sequences) {
  checkRows({
      {"<>", "ListExp(RangeEnum([])#0@1-0,Nothing)#1@0-1"},
      {"<1, 2, 3>", "ListExp(RangeEnum([IntExp(1)#0@1-1,IntExp(2)#1@4-4,IntExp(3)#2@7-7])#3@1-7,Nothing)#4@0-8"},
      {"<1..5>", "ListExp(RangeClosed(IntExp(1)#0@1-1,IntExp(5)#1@3-3)#2@1-3,Nothing)#3@0-4"},
      {"<1..>", "ListExp(RangeOpen(IntExp(1)#0@1-1)#1@1-2,Nothing)#2@0-3"},
      {"<x | x <- s, x > 0>",
       R"(ListExp(RangeEnum([Var(Ident("x")#0@1-1)#1@1-1])#2@1-1,Just([Generator(VarPat(Ident("x")#3@5-5)#4@5-5,Var(Ident("s")#5@9-9)#6@9-9)#7@5-9,Guard(Fun2(BuiltIn(F_GT)#10@14-14,Var(Ident("x")#8@12-12)#9@12-12,IntExp(0)#11@16-16)#12@12-16)#13@12-16]))#14@0-17)"},
      {"<1, 2", "FAIL+ |unexpected end of input @1:5 '2'"},
      {"<1, 2 x", "FAIL+ |unexpected 'x' @1:5 '2'"},
      {"< )", "FAIL+ |unexpected ')'|expecting core-expression|not a built-in function @1:1 '<'"},
  });
}

// The worked readings of the greater-than rule and its corners.
TEST(ExprSets, GreaterThanRule) {
  checkRows({
      // Two readings; the ids are those of the second, as if the first had
      // not happened.
      {"<1, 2> - 1",
       "Fun2(BuiltIn(F_Sub)#4@7-7,ListExp(RangeEnum([IntExp(1)#0@1-1,IntExp(2)#1@4-4])#2@1-4,Nothing)#3@0-5,IntExp(1)#5@9-9)#6@-"},
      {"<a > b>",
       R"(ListExp(RangeEnum([Fun2(BuiltIn(F_GT)#2@3-3,Var(Ident("a")#0@1-1)#1@1-1,Var(Ident("b")#3@5-5)#4@5-5)#5@1-5])#6@1-5,Nothing)#7@0-6)"},
      {"<a > b> - 1",
       R"(Fun2(BuiltIn(F_Sub)#8@8-8,ListExp(RangeEnum([Fun2(BuiltIn(F_GT)#2@3-3,Var(Ident("a")#0@1-1)#1@1-1,Var(Ident("b")#3@5-5)#4@5-5)#5@1-5])#6@1-5,Nothing)#7@0-6,IntExp(1)#9@10-10)#10@-)"},
      {"<<1>>", "ListExp(RangeEnum([ListExp(RangeEnum([IntExp(1)#0@2-2])#1@2-2,Nothing)#2@1-3])#3@1-3,Nothing)#4@0-4"},
      {"<x> - (a > b)",
       R"(Fun2(BuiltIn(F_Sub)#4@4-4,ListExp(RangeEnum([Var(Ident("x")#0@1-1)#1@1-1])#2@1-1,Nothing)#3@0-2,Parens(Fun2(BuiltIn(F_GT)#7@9-9,Var(Ident("a")#5@7-7)#6@7-7,Var(Ident("b")#8@11-11)#9@11-11)#10@7-11)#11@6-12)#12@-)"},
      {"<(1 > 2) > - 1",
       "Fun2(BuiltIn(F_Sub)#7@11-11,ListExp(RangeEnum([Parens(Fun2(BuiltIn(F_GT)#1@4-4,IntExp(1)#0@2-2,IntExp(2)#2@6-6)#3@2-6)#4@1-7])#5@1-7,Nothing)#6@0-9,IntExp(1)#8@13-13)#9@-"},
      {"<a, b > c>",
       R"(ListExp(RangeEnum([Var(Ident("a")#0@1-1)#1@1-1,Fun2(BuiltIn(F_GT)#4@6-6,Var(Ident("b")#2@4-4)#3@4-4,Var(Ident("c")#5@8-8)#6@8-8)#7@4-8])#8@1-8,Nothing)#9@0-9)"},
      {"<<a> > b>",
       R"(ListExp(RangeEnum([Fun2(BuiltIn(F_GT)#4@5-5,ListExp(RangeEnum([Var(Ident("a")#0@2-2)#1@2-2])#2@2-2,Nothing)#3@1-3,Var(Ident("b")#5@7-7)#6@7-7)#7@1-7])#8@1-7,Nothing)#9@0-8)"},
      {"<a > b | x <- c>",
       R"(ListExp(RangeEnum([Fun2(BuiltIn(F_GT)#2@3-3,Var(Ident("a")#0@1-1)#1@1-1,Var(Ident("b")#3@5-5)#4@5-5)#5@1-5])#6@1-5,Just([Generator(VarPat(Ident("x")#7@9-9)#8@9-9,Var(Ident("c")#9@13-13)#10@13-13)#11@9-13]))#12@0-14)"},
      // The closing ">" of a sequence used as an operand of a call, and of "<".
      {"<1, 2>(3)",
       "CallFunction(ListExp(RangeEnum([IntExp(1)#0@1-1,IntExp(2)#1@4-4])#2@1-4,Nothing)#3@0-5,[[IntExp(3)#4@7-7]])#5@-1"},
      {"<a> <b>",
       R"(Fun2(BuiltIn(F_LT)#4@4-4,ListExp(RangeEnum([Var(Ident("a")#0@1-1)#1@1-1])#2@1-1,Nothing)#3@0-2,Var(Ident("b")#5@5-5)#6@5-5)#7@- rest 1)"},
      // Outside sequences: an operator when an expression follows it.
      {"a > b > c",
       R"(Fun2(BuiltIn(F_GT)#6@6-6,Fun2(BuiltIn(F_GT)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@0-4,Var(Ident("c")#7@8-8)#8@8-8)#9@0-8)"},
      {"x > 1 + 2",
       R"(Fun2(BuiltIn(F_GT)#2@2-2,Var(Ident("x")#0@0-0)#1@0-0,Fun2(BuiltIn(F_Add)#4@6-6,IntExp(1)#3@4-4,IntExp(2)#5@8-8)#6@-)#7@-)"},
      {"(1 + 2) > x",
       R"(Fun2(BuiltIn(F_GT)#5@8-8,Parens(Fun2(BuiltIn(F_Add)#1@3-3,IntExp(1)#0@1-1,IntExp(2)#2@5-5)#3@-)#4@0-6,Var(Ident("x")#6@10-10)#7@10-10)#8@0-10)"},
      // A TokPos operand counts as one with tokens; the placeholder at the
      // end of the input ends the span.
      {"#s > 1", R"(Fun2(BuiltIn(F_GT)#4@3-3,Fun1(BuiltIn(F_Len2)#0@0-0,Var(Ident("s")#1@1-1)#2@1-1)#3@1,IntExp(1)#5@5-5)#6@1-5)"},
      {"x > (f)(1)",
       R"(Fun2(BuiltIn(F_GT)#2@2-2,Var(Ident("x")#0@0-0)#1@0-0,CallFunction(Parens(Var(Ident("f")#3@5-5)#4@5-5)#5@4-6,[[IntExp(1)#6@8-8]])#7@-1)#8@0--1)"},
      {"a >", R"(Var(Ident("a")#0@0-0)#1@0-0 rest 1)"},
      {"a > )", R"(Var(Ident("a")#0@0-0)#1@0-0 rest 2)"},
      {"f(a > b)",
       R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[Fun2(BuiltIn(F_GT)#4@4-4,Var(Ident("a")#2@2-2)#3@2-2,Var(Ident("b")#5@6-6)#6@6-6)#7@2-6]])#8@0-7)"},
      // An expression follows the ">", but no value operand can start there.
      {"a > [] x : S @ P",
       "FAIL+ |unexpected end of input|expecting operator, communication field or core-expression|not a built-in function @1:3 '>'"},
  });
  // The messages of a refused ">" reach the report when the parse fails there.
  EXPECT_EQ(grammar_test::parseText("x = a >").error(),
            "|unexpected '>'|expecting operator, communication field or end of module|"
            "Gt token not followed by an expression @1:5 'a'");
}

// The counter is back at its value before a sequence read twice, and the
// bound is restored.
TEST(ExprSets, SequenceLeavesCountersAsFound) {
  auto r = runExpr(parser::parseExp, "<1, 2> - 1");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.reply.st.u.gtCounter, 0);
  EXPECT_FALSE(r.reply.st.u.gtLimit.has_value());
  auto twice = runExpr(parser::parseExp, "a > b > c");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice.reply.st.u.gtCounter, 2);
}

}  // namespace
}  // namespace tarnik::expr_test
