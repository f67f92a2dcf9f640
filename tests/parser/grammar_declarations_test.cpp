// Bindings and the keyword declarations, read through the module parser.
#include <string>

#include "parser/declarations.h"
#include "parser/grammar_support.h"

namespace tarnik::grammar_test {
namespace {

struct Row {
  const char* src;
  const char* decls;
};

class DeclarationTrees : public testing::TestWithParam<Row> {};

TEST_P(DeclarationTrees, ParseTo) { EXPECT_EQ(parseText(GetParam().src).decls(), GetParam().decls) << GetParam().src; }

INSTANTIATE_TEST_SUITE_P(
    Bindings, DeclarationTrees,
    testing::Values(
        Row{"f(x) = x", R"([FunBind(Ident("f")#0,[FunCase([[VarPat(Ident("x")#1)#2]],Var(Ident("x")#3)#4)])#5])"},
        Row{"f(x)(y, z) = e",
            R"([FunBind(Ident("f")#0,[FunCase([[VarPat(Ident("x")#1)#2],[VarPat(Ident("y")#3)#4,VarPat(Ident("z")#5)#6]],)"
            R"(Var(Ident("e")#7)#8)])#9])"},
        Row{"f() = e", R"([FunBind(Ident("f")#0,[FunCase([[]],Var(Ident("e")#1)#2)])#3])"},
        Row{"x = 1", R"([PatBind(VarPat(Ident("x")#0)#1,IntExp(1)#2)#3])"},
        Row{"(a, b) = e",
            R"([PatBind(TuplePat([VarPat(Ident("a")#0)#1,VarPat(Ident("b")#2)#3])#4,Var(Ident("e")#5)#6)#7])"},
        Row{"<x> ^ s = e",
            R"([PatBind(Append([ListEnumPat([VarPat(Ident("x")#0)#1])#2,VarPat(Ident("s")#3)#4])#5,Var(Ident("e")#6)#7)#8])"},
        // The parser gives every clause its own FunBind; merging is the renamer's.
        Row{"f(0) = 1\nf(n) = n",
            R"([FunBind(Ident("f")#0,[FunCase([[IntPat(0)#1]],IntExp(1)#2)])#3,)"
            R"(FunBind(Ident("f")#4,[FunCase([[VarPat(Ident("n")#5)#6]],Var(Ident("n")#7)#8)])#9])"}));

INSTANTIATE_TEST_SUITE_P(
    TypeDeclarations, DeclarationTrees,
    testing::Values(
        Row{"datatype T = A | B",
            R"([DataType(Ident("T")#0,[Constructor(Ident("A")#1,Nothing)#2,Constructor(Ident("B")#3,Nothing)#4])#5])"},
        Row{"datatype T = A.Int | B.T1.T2",
            R"([DataType(Ident("T")#0,[Constructor(Ident("A")#1,Just(TypeDot([SingleValue(IntSet#2)#3])#4))#5,)"
            R"(Constructor(Ident("B")#6,Just(TypeDot([SingleValue(Var(Ident("T1")#7)#8)#9,)"
            R"(SingleValue(Var(Ident("T2")#10)#11)#12])#13))#14])#15])"},
        Row{"subtype T = A", R"([SubType(Ident("T")#0,[Constructor(Ident("A")#1,Nothing)#2])#3])"},
        Row{"channel a", R"([Channel([Ident("a")#0],Nothing)#1])"},
        Row{"channel a, b : T1",
            R"([Channel([Ident("a")#0,Ident("b")#1],Just(TypeDot([SingleValue(Var(Ident("T1")#2)#3)#4])#5))#6])"},
        Row{"channel a, b : T1.T2",
            R"([Channel([Ident("a")#0,Ident("b")#1],Just(TypeDot([SingleValue(Var(Ident("T1")#2)#3)#4,)"
            R"(SingleValue(Var(Ident("T2")#5)#6)#7])#8))#9])"},
        Row{"channel a : (T1, T2)",
            R"([Channel([Ident("a")#0],Just(TypeDot([TypeTuple([Var(Ident("T1")#1)#2,Var(Ident("T2")#3)#4])#5])#6))#7])"},
        // "(" always opens a tuple component, even around one element.
        Row{"channel a : (T1)", R"([Channel([Ident("a")#0],Just(TypeDot([TypeTuple([Var(Ident("T1")#1)#2])#3])#4))#5])"},
        // Line breaks next to ":" do not end the declaration.
        Row{"channel a :\n  T1", R"([Channel([Ident("a")#0],Just(TypeDot([SingleValue(Var(Ident("T1")#1)#2)#3])#4))#5])"},
        Row{"nametype N = T1.T2",
            R"([NameType(Ident("N")#0,TypeDot([SingleValue(Var(Ident("T1")#1)#2)#3,SingleValue(Var(Ident("T2")#4)#5)#6])#7)#8])"},
        Row{"transparent A, B", R"([Transparent([Ident("A")#0,Ident("B")#1])#2])"},
        Row{"print E", R"([Print(Var(Ident("E")#0)#1)#2])"}));

TEST(GrammarDeclarations, Locations) {
  const Row rows[] = {
      // A function clause is located at its name, a pattern binding spans
      // the whole equation.
      {"f(x) = x", R"([FunBind(Ident("f")#0@0-0,[FunCase([[VarPat(Ident("x")#1@2-2)#2@2-2]],Var(Ident("x")#3@7-7)#4@7-7)])#5@0-0])"},
      {"(x) = 1", R"([PatBind(VarPat(Ident("x")#0@1-1)#1@1-1,IntExp(1)#2@6-6)#3@0-6])"},
      // The type of a channel starts after ":"; the declaration at "channel".
      {"channel a : T1", R"([Channel([Ident("a")#0@2-2],Just(TypeDot([SingleValue(Var(Ident("T1")#1@6-6)#2@6-6)#3@6-6])#4@6-6))#5@0-6])"},
      {"channel a : (T1)",
       R"([Channel([Ident("a")#0@2-2],Just(TypeDot([TypeTuple([Var(Ident("T1")#1@7-7)#2@7-7])#3@6-8])#4@6-8))#5@0-8])"},
      {"datatype T = A.B",
       R"([DataType(Ident("T")#0@2-2,[Constructor(Ident("A")#1@6-6,Just(TypeDot([SingleValue(Var(Ident("B")#2@8-8)#3@8-8)#4@8-8])#5@8-8))#6@6-8])#7@0-8])"},
  };
  for (const Row& row : rows) EXPECT_EQ(parseText(row.src).declsLoc(), row.decls) << row.src;
}

TEST(GrammarDeclarations, WithoutLocationsOnlyLocationsDiffer) {
  const char* src = "f(x) = x\nchannel a : T1\ndatatype T = A.B | C";
  ModuleRun located = parseText(src, true);
  ModuleRun unlocated = parseText(src, false);
  ASSERT_TRUE(located.ok());
  ASSERT_TRUE(unlocated.ok());
  EXPECT_EQ(located.decls(), unlocated.decls());
  EXPECT_EQ(unlocated.declsLoc().find("@0"), std::string::npos) << unlocated.declsLoc();
}

struct ErrorRow {
  const char* src;
  const char* error;
};

class DeclarationErrors : public testing::TestWithParam<ErrorRow> {};

TEST_P(DeclarationErrors, Report) { EXPECT_EQ(parseText(GetParam().src).error(), GetParam().error) << GetParam().src; }

INSTANTIATE_TEST_SUITE_P(
    Bindings, DeclarationErrors,
    testing::Values(
        // A clause that fails after its name is undone; the pattern binding
        // read next fails at the "(" and names the function.
        ErrorRow{"f(x,) = 1", "|unexpected '(' @1:1 'f'"},
        ErrorRow{"f(x) =", "|unexpected '(' @1:1 'f'"},
        ErrorRow{"x = 1\ng(<a,>) = 2", "|unexpected '(' @2:1 'g'"},
        // A complete pattern without "=".
        ErrorRow{"(x, y) 1", "|unexpected '1' @1:6 ')'"}));

INSTANTIATE_TEST_SUITE_P(
    TypeDeclarations, DeclarationErrors,
    testing::Values(
        // Tuple elements are core expressions, and a tuple has one at least.
        ErrorRow{"channel a : (T1 . T2)", "|unexpected '.' @1:14 'T1'"},
        ErrorRow{"channel a : ( )", "|unexpected ')'|expecting core-expression|not a built-in function @1:13 '('"},
        ErrorRow{"channel a :", "|unexpected end of input|expecting core-expression @1:11 ':'"},
        ErrorRow{"nametype N", "|unexpected end of input @1:10 'N'"},
        ErrorRow{"nametype N = B.", "|unexpected end of input|expecting core-expression @1:15 '.'"},
        ErrorRow{"transparent A,", "|unexpected end of input|expecting identifier @1:14 ','"},
        ErrorRow{"datatype T =", "|unexpected end of input|expecting identifier @1:12 '='"},
        ErrorRow{"datatype T = A | ", "|unexpected end of input|expecting identifier @1:16 '|'"},
        ErrorRow{"channel", "|unexpected end of input|expecting identifier @1:1 'channel'"},
        // A constructor type that fails is given back from its first ".";
        // the declaration list then fails there, with the items of the
        // abandoned type still merged in.
        ErrorRow{"datatype T = A.B.|C", "|unexpected '.'|expecting core-expression or end of module|not a built-in function @1:14 'A'"},
        ErrorRow{"datatype T = A.", "|unexpected '.'|expecting core-expression or end of module @1:14 'A'"},
        // After the keyword nothing backtracks: a newline before the type
        // is dropped, and the next declaration's keyword is no type.
        ErrorRow{"channel a :\nchannel b", "|unexpected 'channel'|expecting core-expression|not a built-in function @1:11 ':'"}));

}  // namespace
}  // namespace tarnik::grammar_test
