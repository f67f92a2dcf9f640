// Core expressions: parentheses and tuples, keyword constants, integer
// literals, variables, calls with argument groups, let, if, lambda and
// negation. Each row: a snippet read by parseExp, and its tree with node
// ids and token-id spans (or its error, "FAIL+" when input was consumed).
#include <string>

#include "parser/expr_support.h"

namespace tarnik::expr_test {
namespace {

TEST(ExprCore, ParenthesesAndTuples) {
  checkRows({
      // One item is Parens, around the Var around its Ident.
      {"( a )", R"(Parens(Var(Ident("a")#0@2-2)#1@2-2)#2@0-4)"},
      {"()", R"(TupleExp([])#0@0-1)"},
      {"( )", R"(TupleExp([])#0@0-2)"},
      {"( a , b )", R"(TupleExp([Var(Ident("a")#0@2-2)#1@2-2,Var(Ident("b")#2@6-6)#3@6-6])#4@0-8)"},
      {"( a . b , c )",
       R"(TupleExp([DotTuple([Var(Ident("a")#0@2-2)#1@2-2,Var(Ident("b")#2@6-6)#3@6-6])#4@2-6,Var(Ident("c")#5@10-10)#6@10-10])#7@0-12)"},
      // Items are full expressions.
      {"( a -> P )", R"(Parens(PrefixExp(Var(Ident("a")#0@2-2)#1@2-2,[],Var(Ident("P")#2@6-6)#3@6-6)#4@2-6)#5@0-8)"},
      {"( a , )", R"(FAIL+ |unexpected ')'|expecting expression|not a built-in function @1:5 ',')"},
      {"( a", R"(FAIL+ |unexpected end of input|expecting operator or communication field @1:3 'a')"},
  });
}

TEST(ExprCore, KeywordsAndIntegers) {
  checkRows({
      {"STOP", "Stop#0@0-0"},
      {"SKIP", "Skip#0@0-0"},
      {"true", "CTrue#0@0-0"},
      {"false", "CFalse#0@0-0"},
      {"Events", "Events#0@0-0"},
      {"Bool", "BoolSet#0@0-0"},
      {"Int", "IntSet#0@0-0"},
      // The sign belongs to the literal.
      {"- 3", "IntExp(-3)#0@0-2"},
      {"0x1F", "IntExp(31)#0@0-0"},
      {"0o17", "IntExp(15)#0@0-0"},
      {"123456789012345678901234567890", "IntExp(123456789012345678901234567890)#0@0-0"},
      {"- 1 + x", R"(Fun2(BuiltIn(F_Add)#1@4-4,IntExp(-1)#0@0-2,Var(Ident("x")#2@6-6)#3@6-6)#4@-)"},
  });
}

TEST(ExprCore, NothingStartsHere) {
  checkRows({
      {")", "FAIL |unexpected ')'|expecting expression|not a built-in function @0:0 ''"},
      {"", "FAIL |unexpected end of input|expecting expression @0:0 ''"},
      // After a consumed token no enclosing label applies.
      {"1 + )", "FAIL+ |unexpected ')'|expecting core-expression|not a built-in function @1:3 '+'"},
      {"CHAOS", "FAIL+ |can not use built-in 'F_CHAOS' here @1:1 'CHAOS'"},
      // The call backtracks over the broken group; the rejection consumes CHAOS.
      {"CHAOS(A", "FAIL+ |can not use built-in 'F_CHAOS' here @1:1 'CHAOS'"},
  });
  // The core expression's own label.
  EXPECT_EQ(runExpr(parser::parseCoreExp, ")").outcome(),
            "FAIL |unexpected ')'|expecting core-expression|not a built-in function @0:0 ''");
  EXPECT_EQ(runExpr(parser::parseCoreExp, "").outcome(), "FAIL |unexpected end of input|expecting core-expression @0:0 ''");
  // At module level the message reaches the report.
  EXPECT_EQ(grammar_test::parseText("P = )").error(),
            "|unexpected ')'|expecting expression|not a built-in function @1:3 '='");
}

TEST(ExprCore, Calls) {
  checkRows({
      {"f ( 1 )", R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[IntExp(1)#2@4-4]])#3@0-6)"},
      {"f(1, x)", R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[IntExp(1)#2@2-2,Var(Ident("x")#3@5-5)#4@5-5]])#5@0-6)"},
      {"f", R"(Var(Ident("f")#0@0-0)#1@0-0)"},
      {"f()", R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[]])#2@0-2)"},
      {"f()()", R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[],[]])#2@0-4)"},
      // Curried groups make one node.
      {"g(a)(b, c)",
       R"(CallFunction(Var(Ident("g")#0@0-0)#1@0-0,[[Var(Ident("a")#2@2-2)#3@2-2],[Var(Ident("b")#4@5-5)#5@5-5,Var(Ident("c")#6@8-8)#7@8-8]])#8@0-9)"},
      {"union(A, B)",
       R"(CallFunction(Var(Ident("union")#0@0-0)#1@0-0,[[Var(Ident("A")#2@2-2)#3@2-2,Var(Ident("B")#4@5-5)#5@5-5]])#6@0-6)"},
      {"CHAOS(Events)", "CallBuiltIn(BuiltIn(F_CHAOS)#0@0-0,[[Events#1@2-2]])#2@0-3"},
      {"CHAOS(A)(B)",
       R"(CallBuiltIn(BuiltIn(F_CHAOS)#0@0-0,[[Var(Ident("A")#1@2-2)#2@2-2],[Var(Ident("B")#3@5-5)#4@5-5]])#5@0-6)"},
      // The postfix form is located at the token after its groups: the
      // placeholder -1 at the end of the input, the "+" here.
      {"(f)(1)", R"(CallFunction(Parens(Var(Ident("f")#0@1-1)#1@1-1)#2@0-2,[[IntExp(1)#3@4-4]])#4@-1)"},
      {"(f)(1) + 2",
       R"(Fun2(BuiltIn(F_Add)#5@7-7,CallFunction(Parens(Var(Ident("f")#0@1-1)#1@1-1)#2@0-2,[[IntExp(1)#3@4-4]])#4@7,IntExp(2)#6@9-9)#7@-)"},
      {"STOP(1)", "CallFunction(Stop#0@0-0,[[IntExp(1)#1@2-2]])#2@-1"},
      // A group followed by "=" is a function clause's, never a call's.
      {"f(x) = e", R"(Var(Ident("f")#0@0-0)#1@0-0 rest 5)"},
      {"f(a)(b) = e", R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[Var(Ident("a")#2@2-2)#3@2-2]])#4@0-3 rest 5)"},
      {"f(x) == 1",
       R"(Fun2(BuiltIn(F_Eq)#5@5-5,CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[Var(Ident("x")#2@2-2)#3@2-2]])#4@0-3,IntExp(1)#6@7-7)#7@-)"},
      // A malformed group is not taken: the "(" is left to the caller.
      {"f(1,)", R"(Var(Ident("f")#0@0-0)#1@0-0 rest 4)"},
      {"f(1 +)", R"(Var(Ident("f")#0@0-0)#1@0-0 rest 4)"},
      {"f(f(1,))", R"(Var(Ident("f")#0@0-0)#1@0-0 rest 7)"},
  });
  // Where nothing else can take the "(", the error is reported at the name;
  // the group's own error survives as merged messages there.
  EXPECT_EQ(grammar_test::parseText("x = f(1,)").error(),
            "|unexpected '('|expecting operator, communication field or end of module|not a built-in function @1:5 'f'");
}

TEST(ExprCore, LetIfLambdaNegation) {
  checkRows({
      {"let within 1", "Let([],IntExp(1)#0@4-4)#1@0-4"},
      // Bindings on lines of their own, blank lines between them.
      {"let\n x = 1\n\n y = 2\nwithin x + y",
       R"(Let([PatBind(VarPat(Ident("x")#0@3-3)#1@3-3,IntExp(1)#2@7-7)#3@3-7,PatBind(VarPat(Ident("y")#4@11-11)#5@11-11,IntExp(2)#6@15-15)#7@11-15],Fun2(BuiltIn(F_Add)#10@21-21,Var(Ident("x")#8@19-19)#9@19-19,Var(Ident("y")#11@23-23)#12@23-23)#13@-)#14@0-23)"},
      {"let f(x) = x within f(1)",
       R"(Let([FunBind(Ident("f")#0@2-2,[FunCase([[VarPat(Ident("x")#1@4-4)#2@4-4]],Var(Ident("x")#3@9-9)#4@9-9)])#5@2-2],CallFunction(Var(Ident("f")#6@13-13)#7@13-13,[[IntExp(1)#8@15-15]])#9@13-16)#10@0-16)"},
      // Two bindings on one line: "within" is required after the first.
      {"let x = 1 y = 2 within x", "FAIL+ |unexpected 'y'|expecting operator or communication field @1:9 '1'"},
      {"let x = 1\nwithin", "FAIL+ |unexpected end of input|expecting expression @2:1 'within'"},
      {"let x", "FAIL+ |unexpected end of input @1:5 'x'"},
      // Each form reaches as far right as an expression goes.
      {"if a then b else c + 1",
       R"(Ifte(Var(Ident("a")#0@2-2)#1@2-2,Var(Ident("b")#2@6-6)#3@6-6,Fun2(BuiltIn(F_Add)#6@12-12,Var(Ident("c")#4@10-10)#5@10-10,IntExp(1)#7@14-14)#8@-)#9@0-14)"},
      {"1 + if a then b else c + 2",
       R"(Fun2(BuiltIn(F_Add)#1@2-2,IntExp(1)#0@0-0,Ifte(Var(Ident("a")#2@6-6)#3@6-6,Var(Ident("b")#4@10-10)#5@10-10,Fun2(BuiltIn(F_Add)#8@16-16,Var(Ident("c")#6@14-14)#7@14-14,IntExp(2)#9@18-18)#10@-)#11@4-18)#12@-)"},
      {"if b then a -> P else Q",
       R"(Ifte(Var(Ident("b")#0@2-2)#1@2-2,PrefixExp(Var(Ident("a")#2@6-6)#3@6-6,[],Var(Ident("P")#4@10-10)#5@10-10)#6@6-10,Var(Ident("Q")#7@14-14)#8@14-14)#9@0-14)"},
      {"if a then b", "FAIL+ |unexpected end of input|expecting operator or communication field @1:11 'b'"},
      {"if a b", "FAIL+ |unexpected 'b'|expecting operator or communication field @1:4 'a'"},
      {"if a then b else", "FAIL+ |unexpected end of input|expecting expression @1:13 'else'"},
      {"\\ x, y @ x + y",
       R"(Lambda([VarPat(Ident("x")#0@2-2)#1@2-2,VarPat(Ident("y")#2@5-5)#3@5-5],Fun2(BuiltIn(F_Add)#6@11-11,Var(Ident("x")#4@9-9)#5@9-9,Var(Ident("y")#7@13-13)#8@13-13)#9@-)#10@0-13)"},
      {"\\ (x, y) @ x",
       R"(Lambda([TuplePat([VarPat(Ident("x")#0@3-3)#1@3-3,VarPat(Ident("y")#2@6-6)#3@6-6])#4@2-7],Var(Ident("x")#5@11-11)#6@11-11)#7@0-11)"},
      {"\\ @ x", R"(FAIL+ |unexpected '@'|expecting pattern|not a built-in function @1:1 '\')"},
      {"\\ x, @ x", "FAIL+ |unexpected '@'|expecting pattern|not a built-in function @1:4 ','"},
      {"\\ x", "FAIL+ |unexpected end of input @1:3 'x'"},
      // Negation reads a full expression; "-" before a literal is its sign.
      {"- x", R"(NegExp(Var(Ident("x")#0@2-2)#1@2-2)#2@0-2)"},
      {"- - 3", "NegExp(IntExp(-3)#0@2-4)#1@0-4"},
      {"- x + 1", R"(NegExp(Fun2(BuiltIn(F_Add)#2@4-4,Var(Ident("x")#0@2-2)#1@2-2,IntExp(1)#3@6-6)#4@-)#5@0-6)"},
      {"a - - b", R"(Fun2(BuiltIn(F_Sub)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,NegExp(Var(Ident("b")#3@6-6)#4@6-6)#5@4-6)#6@-)"},
      {"- x . y",
       R"(NegExp(DotTuple([Var(Ident("x")#0@2-2)#1@2-2,Var(Ident("y")#2@6-6)#3@6-6])#4@2-6)#5@0-6)"},
      {"- )", "FAIL+ |unexpected ')'|expecting expression|not a built-in function @1:1 '-'"},
      {"-", "FAIL+ |unexpected end of input|expecting expression @1:1 '-'"},
  });
}

// Without locations every node has NoLocation and the ids are unchanged.
TEST(ExprCore, LocationFreeParseKeepsIds) {
  for (const char* src : {"( a , b )", "f(1)(2)", "(f)(1)", "let x = 1 within - x", "\\ x @ if x then 1 else 2"}) {
    auto with = runExpr(parser::parseExp, src);
    auto without = runExpr(parser::parseExp, src, {.forgetSrcLoc = true});
    ASSERT_TRUE(with.ok() && without.ok()) << src;
    EXPECT_EQ(dump(*with.reply.value), dump(*without.reply.value)) << src;
    const std::string located = dumpLoc(*without.reply.value);
    EXPECT_EQ(located.find("@-"), located.find('@')) << src << ": " << located;
    for (std::size_t at = located.find('@'); at != std::string::npos; at = located.find('@', at + 1))
      EXPECT_EQ(located.compare(at, 2, "@-"), 0) << src << ": " << located;
  }
}

}  // namespace
}  // namespace tarnik::expr_test
