// The expression spine: entry points and dotted tuples, the value operator
// table, the process operator table with its process term, and prefixes
// with communication fields. Each row: a snippet read by parseExp (unless
// said otherwise) and its tree with node ids and token-id spans, or its
// error ("FAIL+" when input was consumed).
#include <string>

#include "parser/expr_support.h"

namespace tarnik::expr_test {
namespace {

TEST(ExprSpine, DottedTuples) {
  checkRows(parser::parseExp, {
      {"a.b.c",
       R"(DotTuple([Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#2@2-2)#3@2-2,Var(Ident("c")#4@4-4)#5@4-4])#6@0-4)"},
      // The tuple's id comes after its elements'.
      {"1.2", "DotTuple([IntExp(1)#0@0-0,IntExp(2)#1@2-2])#2@0-2"},
      {"a. )", "FAIL+ |unexpected ')'|expecting core-expression|not a built-in function @1:2 '.'"},
      {"a.", "FAIL+ |unexpected end of input|expecting core-expression @1:2 '.'"},
      // ".." is a token of its own and ends the tuple.
      {"a..b", R"(Var(Ident("a")#0@0-0)#1@0-0 rest 2)"},
      // The dot binds more loosely than the value operators.
      {"x + 1 . y",
       R"(DotTuple([Fun2(BuiltIn(F_Add)#2@2-2,Var(Ident("x")#0@0-0)#1@0-0,IntExp(1)#3@4-4)#4@-,Var(Ident("y")#5@8-8)#6@8-8])#7@0-8)"},
      {"c.x + 1",
       R"(DotTuple([Var(Ident("c")#0@0-0)#1@0-0,Fun2(BuiltIn(F_Add)#4@4-4,Var(Ident("x")#2@2-2)#3@2-2,IntExp(1)#5@6-6)#6@-])#7@0-6)"},
      // ... and more tightly than the arrow and the process operators.
      {"c.x -> P",
       R"(PrefixExp(DotTuple([Var(Ident("c")#0@0-0)#1@0-0,Var(Ident("x")#2@2-2)#3@2-2])#4@0-2,[],Var(Ident("P")#5@6-6)#6@6-6)#7@0-6)"},
      {"a.b [] c",
       R"(Fun2(BuiltIn(F_ExtChoice)#5@4-4,DotTuple([Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#2@2-2)#3@2-2])#4@0-2,Var(Ident("c")#6@6-6)#7@6-6)#8@-)"},
      {"P [] Q . R",
       R"(Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,DotTuple([Var(Ident("Q")#3@4-4)#4@4-4,Var(Ident("R")#5@8-8)#6@8-8])#7@4-8)#8@-)"},
  });
  // Over both tables the dot is looser than the process operators too.
  checkRows(parser::parseDotExp_noPrefix, {
      {"a [] b . c",
       R"(DotTuple([Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("c")#6@8-8)#7@8-8])#8@0-8)"},
      // No prefix there: the arrow ends it.
      {"c -> P", R"(Var(Ident("c")#0@0-0)#1@0-0 rest 2)"},
  });
  checkRows(parser::parseExp_noProc, {
      {"a", R"(Var(Ident("a")#0@0-0)#1@0-0)"},
      {"a + 1 . b == c",
       R"(DotTuple([Fun2(BuiltIn(F_Add)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,IntExp(1)#3@4-4)#4@-,Fun2(BuiltIn(F_Eq)#7@10-10,Var(Ident("b")#5@8-8)#6@8-8,Var(Ident("c")#8@12-12)#9@12-12)#10@-])#11@0-12)"},
      {"P [] Q", R"(Var(Ident("P")#0@0-0)#1@0-0 rest 2)"},
  });
  checkRows(parser::parseExpList, {
      {"a, b", R"([Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#2@3-3)#3@3-3])"},
      {"a, )", "FAIL+ |unexpected ')'|expecting expression|not a built-in function @1:2 ','"},
  });
}

TEST(ExprSpine, ValueOperators) {
  checkRows(parser::parseExp, {
      // Fun2 nodes have no location; their operators span their token.
      {"1 + 2 * 3",
       "Fun2(BuiltIn(F_Add)#1@2-2,IntExp(1)#0@0-0,Fun2(BuiltIn(F_Mult)#3@6-6,IntExp(2)#2@4-4,IntExp(3)#4@8-8)#5@-)#6@-"},
      {"a - b - c",
       R"(Fun2(BuiltIn(F_Sub)#6@6-6,Fun2(BuiltIn(F_Sub)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("c")#7@8-8)#8@8-8)#9@-)"},
      {"a < b < c",
       R"(Fun2(BuiltIn(F_LT)#6@6-6,Fun2(BuiltIn(F_LT)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("c")#7@8-8)#8@8-8)#9@-)"},
      {"a * b / c % d",
       R"(Fun2(BuiltIn(F_Mod)#10@10-10,Fun2(BuiltIn(F_Div)#6@6-6,Fun2(BuiltIn(F_Mult)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("c")#7@8-8)#8@8-8)#9@-,Var(Ident("d")#11@12-12)#12@12-12)#13@-)"},
      {"a ^ b ^ c",
       R"(Fun2(BuiltIn(F_Concat)#6@6-6,Fun2(BuiltIn(F_Concat)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("c")#7@8-8)#8@8-8)#9@-)"},
      {"a + b == c + d",
       R"(Fun2(BuiltIn(F_Eq)#6@6-6,Fun2(BuiltIn(F_Add)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Fun2(BuiltIn(F_Add)#9@10-10,Var(Ident("c")#7@8-8)#8@8-8,Var(Ident("d")#10@12-12)#11@12-12)#12@-)#13@-)"},
      {"a != b >= c <= d",
       R"(Fun2(BuiltIn(F_LE)#10@10-10,Fun2(BuiltIn(F_GE)#6@6-6,Fun2(BuiltIn(F_NEq)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("c")#7@8-8)#8@8-8)#9@-,Var(Ident("d")#11@12-12)#12@12-12)#13@-)"},
      // "or" and "and" span their operands; Fun2 operands carry no location.
      {"a or b", R"(OrExp(Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#2@4-4)#3@4-4)#4@0-4)"},
      {"a + 1 or b",
       R"(OrExp(Fun2(BuiltIn(F_Add)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,IntExp(1)#3@4-4)#4@-,Var(Ident("b")#5@8-8)#6@8-8)#7@-)"},
      {"a or b or c and d",
       R"(OrExp(OrExp(Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#2@4-4)#3@4-4)#4@0-4,AndExp(Var(Ident("c")#5@8-8)#6@8-8,Var(Ident("d")#7@12-12)#8@12-12)#9@8-12)#10@0-12)"},
      // "not" sits at its token, "#" at its operand's first token.
      {"a or not b",
       R"(OrExp(Var(Ident("a")#0@0-0)#1@0-0,NotExp(Var(Ident("b")#2@6-6)#3@6-6)#4@4)#5@?)"},
      {"#s", R"(Fun1(BuiltIn(F_Len2)#0@0-0,Var(Ident("s")#1@1-1)#2@1-1)#3@1)"},
      {"#s ^ t",
       R"(Fun2(BuiltIn(F_Concat)#4@3-3,Fun1(BuiltIn(F_Len2)#0@0-0,Var(Ident("s")#1@1-1)#2@1-1)#3@1,Var(Ident("t")#5@5-5)#6@5-5)#7@-)"},
      {"s ^ #t",
       R"(Fun2(BuiltIn(F_Concat)#2@2-2,Var(Ident("s")#0@0-0)#1@0-0,Fun1(BuiltIn(F_Len2)#3@4-4,Var(Ident("t")#4@5-5)#5@5-5)#6@5)#7@-)"},
      {"1 + #s",
       R"(Fun2(BuiltIn(F_Add)#1@2-2,IntExp(1)#0@0-0,Fun1(BuiltIn(F_Len2)#2@4-4,Var(Ident("s")#3@5-5)#4@5-5)#5@5)#6@-)"},
      {"not a == b",
       R"(NotExp(Fun2(BuiltIn(F_Eq)#2@4-4,Var(Ident("a")#0@2-2)#1@2-2,Var(Ident("b")#3@6-6)#4@6-6)#5@-)#6@0)"},
      {"not a and b",
       R"(AndExp(NotExp(Var(Ident("a")#0@2-2)#1@2-2)#2@0,Var(Ident("b")#3@6-6)#4@6-6)#5@?)"},
      {"not (not a)", R"(NotExp(Parens(NotExp(Var(Ident("a")#0@5-5)#1@5-5)#2@3)#3@2-6)#4@0)"},
      {"#(#s)",
       R"(Fun1(BuiltIn(F_Len2)#0@0-0,Parens(Fun1(BuiltIn(F_Len2)#1@2-2,Var(Ident("s")#2@3-3)#3@3-3)#4@3)#5@1-4)#6@1)"},
      {"a == (not b)",
       R"(Fun2(BuiltIn(F_Eq)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Parens(NotExp(Var(Ident("b")#3@7-7)#4@7-7)#5@5)#6@4-8)#7@-)"},
      // One prefix operator per level, and none after a tighter infix one.
      {"not not a", "FAIL+ |unexpected 'not'|expecting core-expression|not a built-in function @1:1 'not'"},
      {"# # s", "FAIL+ |unexpected '#'|expecting core-expression|not a built-in function @1:1 '#'"},
      {"a == not b", "FAIL+ |unexpected 'not'|expecting core-expression|not a built-in function @1:3 '=='"},
      {"1 + not b", "FAIL+ |unexpected 'not'|expecting core-expression|not a built-in function @1:3 '+'"},
      {"a and", "FAIL+ |unexpected end of input|expecting core-expression @1:3 'and'"},
      {"1 +", "FAIL+ |unexpected end of input|expecting core-expression @1:3 '+'"},
  });
}

// The joined location of "or" and "and" is computed from the operands'
// locations, also when one is a TokPos and when that is the placeholder at
// the end of the input.
TEST(ExprSpine, JoinedLocations) {
  auto fixed = [](const char* src) {
    auto r = runExpr(parser::parseExp, src);
    EXPECT_TRUE(r.ok()) << src;
    const syntax::SrcLoc where = r.ok() ? r.reply.value->srcLoc() : syntax::SrcLoc{};
    const auto* f = std::get_if<syntax::FixedLoc>(&where.alt);
    EXPECT_NE(f, nullptr) << src;
    return f ? std::to_string(f->fixedStartLine) + ":" + std::to_string(f->fixedStartCol) + "+" +
                   std::to_string(f->fixedStartOffset) + " len " + std::to_string(f->fixedLen) + " to " +
                   std::to_string(f->fixedEndLine) + ":" + std::to_string(f->fixedEndCol) + "+" +
                   std::to_string(f->fixedEndOffset)
             : std::string();
  };
  // From a to the end of the "not" token.
  EXPECT_EQ(fixed("a or not b"), "1:1+0 len 8 to 1:9+8");
  EXPECT_EQ(fixed("not a and b"), "1:1+0 len 11 to 1:12+11");
  // A call postfix at the end of the input is located at the placeholder,
  // whose end is 0 0 0.
  EXPECT_EQ(fixed("b or (f)(1)"), "1:1+0 len 0 to 0:0+0");
}

TEST(ExprSpine, ProcessOperators) {
  checkRows(parser::parseExp, {
      {"P [] Q",
       R"(Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@4-4)#4@4-4)#5@-)"},
      {"P ||| Q ||| R",
       R"(Fun2(BuiltIn(F_Interleave)#6@6-6,Fun2(BuiltIn(F_Interleave)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@4-4)#4@4-4)#5@-,Var(Ident("R")#7@8-8)#8@8-8)#9@-)"},
      {"P ; Q [] R",
       R"(Fun2(BuiltIn(F_ExtChoice)#6@6-6,Fun2(BuiltIn(F_Sequential)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@4-4)#4@4-4)#5@-,Var(Ident("R")#7@8-8)#8@8-8)#9@-)"},
      {"P |~| Q [] R",
       R"(Fun2(BuiltIn(F_IntChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Fun2(BuiltIn(F_ExtChoice)#5@6-6,Var(Ident("Q")#3@4-4)#4@4-4,Var(Ident("R")#6@8-8)#7@8-8)#8@-)#9@-)"},
      {"P [] Q ||| R",
       R"(Fun2(BuiltIn(F_Interleave)#6@6-6,Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@4-4)#4@4-4)#5@-,Var(Ident("R")#7@8-8)#8@8-8)#9@-)"},
      {"g & P \\ A",
       R"(Fun2(BuiltIn(F_Guard)#2@2-2,Var(Ident("g")#0@0-0)#1@0-0,Fun2(BuiltIn(F_Hiding)#5@6-6,Var(Ident("P")#3@4-4)#4@4-4,Var(Ident("A")#6@8-8)#7@8-8)#8@-)#9@-)"},
      {"P /\\ Q [> R",
       R"(Fun2(BuiltIn(F_Timeout)#6@6-6,Fun2(BuiltIn(F_Interrupt)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@4-4)#4@4-4)#5@-,Var(Ident("R")#7@8-8)#8@8-8)#9@-)"},
      // Value operators bind tighter than process operators.
      {"a == b & P",
       R"(Fun2(BuiltIn(F_Guard)#6@6-6,Fun2(BuiltIn(F_Eq)#2@2-2,Var(Ident("a")#0@0-0)#1@0-0,Var(Ident("b")#3@4-4)#4@4-4)#5@-,Var(Ident("P")#7@8-8)#8@8-8)#9@-)"},
      {"P [] Q == R",
       R"(Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,Fun2(BuiltIn(F_Eq)#5@6-6,Var(Ident("Q")#3@4-4)#4@4-4,Var(Ident("R")#6@8-8)#7@8-8)#8@-)#9@-)"},
      // Hiding binds tighter than the exception operator.
      {"P [| A |> Q \\ B",
       R"(ProcException(Var(Ident("A")#2@4-4)#3@4-4,Var(Ident("P")#0@0-0)#1@0-0,Fun2(BuiltIn(F_Hiding)#6@10-10,Var(Ident("Q")#4@8-8)#5@8-8,Var(Ident("B")#7@12-12)#8@12-12)#9@-)#10@2-6)"},
      // At a term position ";" and "[]" open replicated operators.
      {"P ; ; x : S @ Q",
       R"(Fun2(BuiltIn(F_Sequential)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,ProcRepSequence([Generator(VarPat(Ident("x")#3@6-6)#4@6-6,Var(Ident("S")#5@10-10)#6@10-10)#7@6-10]#8@6-12,Var(Ident("Q")#9@14-14)#10@14-14)#11@4-14)#12@-)"},
      {"P [] [] x : S @ Q",
       R"(Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,ProcRepExternalChoice([Generator(VarPat(Ident("x")#3@6-6)#4@6-6,Var(Ident("S")#5@10-10)#6@10-10)#7@6-10]#8@6-12,Var(Ident("Q")#9@14-14)#10@14-14)#11@4-14)#12@-)"},
      // A value expression through parseExp is the node of its own.
      {"1 + 2", "Fun2(BuiltIn(F_Add)#1@2-2,IntExp(1)#0@0-0,IntExp(2)#2@4-4)#3@-"},
      {"P [] )", "FAIL+ |unexpected ')'|expecting parseProcReplicatedExp|not a built-in function @1:3 '[]'"},
      {"P []", "FAIL+ |unexpected end of input|expecting parseProcReplicatedExp @1:3 '[]'"},
  });
  checkRows(parser::parseProcReplicatedExp, {
      {")", "FAIL |unexpected ')'|expecting parseProcReplicatedExp|not a built-in function @0:0 ''"},
      {"", "FAIL |unexpected end of input|expecting parseProcReplicatedExp @0:0 ''"},
  });
}

TEST(ExprSpine, Prefixes) {
  checkRows(parser::parseExp, {
      {"a -> STOP", R"(PrefixExp(Var(Ident("a")#0@0-0)#1@0-0,[],Stop#2@4-4)#3@0-4)"},
      {"c?x -> P",
       R"(PrefixExp(Var(Ident("c")#0@0-0)#1@0-0,[InComm(VarPat(Ident("x")#2@2-2)#3@2-2)#4@1-2],Var(Ident("P")#5@6-6)#6@6-6)#7@0-6)"},
      {"c?x:S -> P",
       R"(PrefixExp(Var(Ident("c")#0@0-0)#1@0-0,[InCommGuarded(VarPat(Ident("x")#2@2-2)#3@2-2,Var(Ident("S")#4@4-4)#5@4-4)#6@1-4],Var(Ident("P")#7@8-8)#8@8-8)#9@0-8)"},
      {"c!e -> P",
       R"(PrefixExp(Var(Ident("c")#0@0-0)#1@0-0,[OutComm(Var(Ident("e")#2@2-2)#3@2-2)#4@1-2],Var(Ident("P")#5@6-6)#6@6-6)#7@0-6)"},
      {"c?x?y!z -> P",
       R"(PrefixExp(Var(Ident("c")#0@0-0)#1@0-0,[InComm(VarPat(Ident("x")#2@2-2)#3@2-2)#4@1-2,InComm(VarPat(Ident("y")#5@4-4)#6@4-4)#7@3-4,OutComm(Var(Ident("z")#8@6-6)#9@6-6)#10@5-6],Var(Ident("P")#11@10-10)#12@10-10)#13@0-10)"},
      {"c.1?x -> P",
       R"(PrefixExp(DotTuple([Var(Ident("c")#0@0-0)#1@0-0,IntExp(1)#2@2-2])#3@0-2,[InComm(VarPat(Ident("x")#4@4-4)#5@4-4)#6@3-4],Var(Ident("P")#7@8-8)#8@8-8)#9@0-8)"},
      // One field each: a dotted pattern, a dotted value.
      {"c?x.y -> P",
       R"(PrefixExp(Var(Ident("c")#0@0-0)#1@0-0,[InComm(DotPat([VarPat(Ident("x")#2@2-2)#3@2-2,VarPat(Ident("y")#4@4-4)#5@4-4])#6@2-4)#7@1-4],Var(Ident("P")#8@8-8)#9@8-8)#10@0-8)"},
      {"c!x.y -> P",
       R"(PrefixExp(Var(Ident("c")#0@0-0)#1@0-0,[OutComm(DotTuple([Var(Ident("x")#2@2-2)#3@2-2,Var(Ident("y")#4@4-4)#5@4-4])#6@2-4)#7@1-4],Var(Ident("P")#8@8-8)#9@8-8)#10@0-8)"},
      {"a -> b -> P",
       R"(PrefixExp(Var(Ident("a")#0@0-0)#1@0-0,[],PrefixExp(Var(Ident("b")#2@4-4)#3@4-4,[],Var(Ident("P")#4@8-8)#5@8-8)#6@4-8)#7@0-8)"},
      {"a -> P [] b -> Q",
       R"(Fun2(BuiltIn(F_ExtChoice)#5@6-6,PrefixExp(Var(Ident("a")#0@0-0)#1@0-0,[],Var(Ident("P")#2@4-4)#3@4-4)#4@0-4,PrefixExp(Var(Ident("b")#6@8-8)#7@8-8,[],Var(Ident("Q")#8@12-12)#9@12-12)#10@8-12)#11@-)"},
      {"(P [] Q)",
       R"(Parens(Fun2(BuiltIn(F_ExtChoice)#2@3-3,Var(Ident("P")#0@1-1)#1@1-1,Var(Ident("Q")#3@5-5)#4@5-5)#5@-)#6@0-6)"},
      {"c?x", "FAIL+ |unexpected end of input|expecting communication field @1:3 'x'"},
      {"c?x\nP", "FAIL+ |unexpected '|'|expecting communication field @1:3 'x'"},
      {"c ->", "FAIL+ |unexpected end of input|expecting rhs of prefix operation @1:3 '->'"},
      {"c -> )", "FAIL+ |unexpected ')'|expecting rhs of prefix operation|not a built-in function @1:3 '->'"},
      {"c? -> P", "FAIL+ |unexpected '->'|expecting pattern|not a built-in function @1:2 '?'"},
      {"c?x: -> P", "FAIL+ |unexpected '->'|expecting core-expression|not a built-in function @1:4 ':'"},
      {"c! -> P", "FAIL+ |unexpected '->'|expecting core-expression|not a built-in function @1:2 '!'"},
      {"c?CHAOS -> P", "FAIL+ |can not use built-in 'F_CHAOS' here @1:3 'CHAOS'"},
  });
  // Without a tail the head is the result; the hint names the fields.
  auto head = runExpr(parser::parsePrefixExp, "a )");
  EXPECT_EQ(head.outcome(), R"(Var(Ident("a")#0@0-0)#1@0-0 rest 1)");
  EXPECT_EQ(head.hint(), "|unexpected ')'|expecting operator or communication field @1:1 'a'");
}

}  // namespace
}  // namespace tarnik::expr_test
