// Process operators with alphabets and links, the replicated operators and
// renaming brackets: snippet -> tree with node ids and token spans, and
// snippet -> the syntax error a user sees.
//
// Dumps: "#id" after each labelled node, "@first-last" its span in token
// ids (whitespace tokens count), "@n" a single-token location, "@-" none.
#include <string>

#include "parser/expressions.h"
#include "parser/grammar_support.h"
#include "parser/processes.h"

namespace tarnik::grammar_test {
namespace {

struct TreeRow {
  const char* src;
  const char* tree;  // parseExp's result with locations
};

struct ErrorRow {
  const char* src;    // a whole module
  const char* error;  // message lines joined by "|", then position and token
};

// Every located dump with its locations ("@" -?digits, then optionally
// "-" or "--" and digits) replaced by "@-".
std::string withoutLocations(const std::string& dumped) {
  const std::size_t n = dumped.size();
  auto digitsFrom = [&](std::size_t i) {
    while (i < n && dumped[i] >= '0' && dumped[i] <= '9') ++i;
    return i;
  };
  std::string out;
  for (std::size_t i = 0; i < n;) {
    if (dumped[i] == '@') {
      const std::size_t from = i + 1 < n && dumped[i + 1] == '-' ? i + 2 : i + 1;
      std::size_t end = digitsFrom(from);
      if (end > from) {
        if (end < n && dumped[end] == '-') {
          const std::size_t second = end + 1 < n && dumped[end + 1] == '-' ? end + 2 : end + 1;
          if (const std::size_t last = digitsFrom(second); last > second) end = last;
        }
        out += "@-";
        i = end;
        continue;
      }
    }
    out += dumped[i++];
  }
  return out;
}

class ProcTrees : public testing::TestWithParam<TreeRow> {};

TEST_P(ProcTrees, ParseTo) {
  const TreeRow& row = GetParam();
  auto r = runOn(parser::parseExp, row.src);
  EXPECT_EQ(r.treeLoc(), row.tree) << row.src;
  EXPECT_EQ(r.used(), r.input->size()) << "the whole snippet is one expression: " << row.src;
}

// Without locations every node has NoLocation and the node ids stay.
TEST_P(ProcTrees, ForgettingLocationsKeepsIds) {
  const TreeRow& row = GetParam();
  auto r = runOn(parser::parseExp, row.src, parser::initialPStateNoSrcLoc);
  EXPECT_EQ(r.treeLoc(), withoutLocations(row.tree)) << row.src;
}

class ProcErrors : public testing::TestWithParam<ErrorRow> {};

TEST_P(ProcErrors, Report) { EXPECT_EQ(parseText(GetParam().src).error(), GetParam().error) << GetParam().src; }

// --- Alphabetised parallel, sharing, exception ------------------------------

INSTANTIATE_TEST_SUITE_P(
    AlphabetOperators, ProcTrees,
    testing::Values(
        // The node spans its bracketed operator only; ids: P, A, B, Q, node.
        TreeRow{"P [ A || B ] Q",
                R"(ProcAParallel(Var(Ident("A")#2@4-4)#3@4-4,Var(Ident("B")#4@8-8)#5@8-8,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#6@12-12)#7@12-12)#8@2-10)"},
        TreeRow{"P [ a.b || c ] Q",
                R"(ProcAParallel(DotTuple([Var(Ident("a")#2@4-4)#3@4-4,Var(Ident("b")#4@6-6)#5@6-6])#6@4-6,)"
                R"(Var(Ident("c")#7@10-10)#8@10-10,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#9@14-14)#10@14-14)#11@2-12)"},
        // Alphabets read the full operator table: the dot is loosest.
        TreeRow{"P [ a [] b || c ] Q",
                R"(ProcAParallel(Fun2(BuiltIn(F_ExtChoice)#4@6-6,Var(Ident("a")#2@4-4)#3@4-4,)"
                R"(Var(Ident("b")#5@8-8)#6@8-8)#7@-,Var(Ident("c")#8@12-12)#9@12-12,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#10@16-16)#11@16-16)#12@2-14)"},
        TreeRow{"P [| A |] Q",
                R"(ProcSharing(Var(Ident("A")#2@4-4)#3@4-4,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(Var(Ident("Q")#4@8-8)#5@8-8)#6@2-6)"},
        // The failed sharing attempt leaves no trace in the ids.
        TreeRow{"P [| A |> Q",
                R"(ProcException(Var(Ident("A")#2@4-4)#3@4-4,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(Var(Ident("Q")#4@8-8)#5@8-8)#6@2-6)"},
        // A full expression as alphabet, prefixes included.
        TreeRow{"P [| a -> STOP |] Q",
                R"(ProcSharing(PrefixExp(Var(Ident("a")#2@4-4)#3@4-4,[],Stop#4@8-8)#5@4-8,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#6@12-12)#7@12-12)#8@2-10)"},
        // Left chains: the inner node is numbered before the next alphabet.
        TreeRow{"P [| A |] Q [| B |] R",
                R"(ProcSharing(Var(Ident("B")#7@12-12)#8@12-12,ProcSharing(Var(Ident("A")#2@4-4)#3@4-4,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#4@8-8)#5@8-8)#6@2-6,Var(Ident("R")#9@16-16)#10@16-16)#11@10-14)"},
        // Sharing (level 2) binds tighter than exception (level 10)...
        TreeRow{"P [| A |> Q [| B |] R",
                R"(ProcException(Var(Ident("A")#2@4-4)#3@4-4,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(ProcSharing(Var(Ident("B")#6@12-12)#7@12-12,Var(Ident("Q")#4@8-8)#5@8-8,)"
                R"(Var(Ident("R")#8@16-16)#9@16-16)#10@10-14)#11@2-6)"},
        // ... and so does hiding (level 3).
        TreeRow{"P [| A |> Q \\ B",
                R"(ProcException(Var(Ident("A")#2@4-4)#3@4-4,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(Fun2(BuiltIn(F_Hiding)#6@10-10,Var(Ident("Q")#4@8-8)#5@8-8,Var(Ident("B")#7@12-12)#8@12-12)#9@-)#10@2-6)"},
        // The alphabetised parallel (level 0) is tighter than external choice.
        TreeRow{"P [] Q [ A || B ] R",
                R"(Fun2(BuiltIn(F_ExtChoice)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(ProcAParallel(Var(Ident("A")#5@8-8)#6@8-8,Var(Ident("B")#7@12-12)#8@12-12,)"
                R"(Var(Ident("Q")#3@4-4)#4@4-4,Var(Ident("R")#9@16-16)#10@16-16)#11@6-14)#12@-)"},
        // An exception after a choice: the alphabet is read after the Fun2 of
        // the choice took its id, and the ids still come out dense.
        TreeRow{"P [] Q [| A |> R",
                R"(ProcException(Var(Ident("A")#6@8-8)#7@8-8,Fun2(BuiltIn(F_ExtChoice)#2@2-2,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@4-4)#4@4-4)#5@-,Var(Ident("R")#8@12-12)#9@12-12)#10@6-10)"}));

// --- Linked parallel ----------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    LinkedParallel, ProcTrees,
    testing::Values(
        // The operator node sits at the right operand's first token; the list
        // spans "[" .. "]"; each link spans its two sides.
        TreeRow{"P [ a <-> b ] Q",
                R"(ProcLinkParallel(LinkList([Link(Var(Ident("a")#2@4-4)#3@4-4,Var(Ident("b")#4@8-8)#5@8-8)#6@4-8])#7@2-10,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#8@12-12)#9@12-12)#10@12)"},
        TreeRow{"P [ a <-> b, c.x <-> d.x ] Q",
                R"(ProcLinkParallel(LinkList([Link(Var(Ident("a")#2@4-4)#3@4-4,Var(Ident("b")#4@8-8)#5@8-8)#6@4-8,)"
                R"(Link(DotTuple([Var(Ident("c")#7@11-11)#8@11-11,Var(Ident("x")#9@13-13)#10@13-13])#11@11-13,)"
                R"(DotTuple([Var(Ident("d")#12@17-17)#13@17-17,Var(Ident("x")#14@19-19)#15@19-19])#16@17-19)#17@11-19])#18@2-21,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#19@23-23)#20@23-23)#21@23)"},
        // The comprehension's items come first in the node, numbered after the links.
        TreeRow{"P [ a.i <-> b.i | i <- S ] Q",
                R"(ProcLinkParallel(LinkListComprehension([Generator(VarPat(Ident("i")#13@16-16)#14@16-16,)"
                R"(Var(Ident("S")#15@20-20)#16@20-20)#17@16-20],[Link(DotTuple([Var(Ident("a")#2@4-4)#3@4-4,)"
                R"(Var(Ident("i")#4@6-6)#5@6-6])#6@4-6,DotTuple([Var(Ident("b")#7@10-10)#8@10-10,)"
                R"(Var(Ident("i")#9@12-12)#10@12-12])#11@10-12)#12@4-12])#18@2-22,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(Var(Ident("Q")#19@24-24)#20@24-24)#21@24)"},
        // "[ ]" with a blank is an empty link list ("[]" is external choice).
        TreeRow{"P [ ] Q",
                R"(ProcLinkParallel(LinkList([])#2@2-4,Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#3@6-6)#4@6-6)#5@6)"},
        TreeRow{"P [ | i <- S ] Q",
                R"(ProcLinkParallel(LinkListComprehension([Generator(VarPat(Ident("i")#2@6-6)#3@6-6,)"
                R"(Var(Ident("S")#4@10-10)#5@10-10)#6@6-10],[])#7@2-12,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(Var(Ident("Q")#8@14-14)#9@14-14)#10@14)"},
        // A comprehension without items still selects the comprehension form.
        TreeRow{"P [ a <-> b | ] Q",
                R"(ProcLinkParallel(LinkListComprehension([],[Link(Var(Ident("a")#2@4-4)#3@4-4,)"
                R"(Var(Ident("b")#4@8-8)#5@8-8)#6@4-8])#7@2-12,Var(Ident("P")#0@0-0)#1@0-0,)"
                R"(Var(Ident("Q")#8@14-14)#9@14-14)#10@14)"},
        TreeRow{"P [ a <-> b ] Q [ c <-> d ] R",
                R"(ProcLinkParallel(LinkList([Link(Var(Ident("c")#11@16-16)#12@16-16,Var(Ident("d")#13@20-20)#14@20-20)#15@16-20])#16@14-22,)"
                R"(ProcLinkParallel(LinkList([Link(Var(Ident("a")#2@4-4)#3@4-4,Var(Ident("b")#4@8-8)#5@8-8)#6@4-8])#7@2-10,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0,Var(Ident("Q")#8@12-12)#9@12-12)#10@12,Var(Ident("R")#17@24-24)#18@24-24)#19@24)"}));

// --- Replicated operators -------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Replicated, ProcTrees,
    testing::Values(
        // An empty replicator: the generator list spans the "@" alone.
        TreeRow{"[] @ P", R"(ProcRepExternalChoice([]#0@2-2,Var(Ident("P")#1@4-4)#2@4-4)#3@0-4)"},
        // "x" is no generator (no ":" or "<-" follows): it is read again as a guard.
        TreeRow{"||| x @ P",
                R"(ProcRepInterleave([Guard(Var(Ident("x")#0@2-2)#1@2-2)#2@2-2]#3@2-4,Var(Ident("P")#4@6-6)#5@6-6)#6@0-6)"},
        // ":" and "<-" give the same Generator; the guard's ids follow on densely.
        TreeRow{"; x : S, y <- T, x != y @ P",
                R"(ProcRepSequence([Generator(VarPat(Ident("x")#0@2-2)#1@2-2,Var(Ident("S")#2@6-6)#3@6-6)#4@2-6,)"
                R"(Generator(VarPat(Ident("y")#5@9-9)#6@9-9,Var(Ident("T")#7@13-13)#8@13-13)#9@9-13,)"
                R"(Guard(Fun2(BuiltIn(F_NEq)#12@18-18,Var(Ident("x")#10@16-16)#11@16-16,)"
                R"(Var(Ident("y")#13@20-20)#14@20-20)#15@-)#16@16-20]#17@2-22,Var(Ident("P")#18@24-24)#19@24-24)#20@0-24)"},
        TreeRow{"|~| (x, y) : S @ P",
                R"(ProcRepInternalChoice([Generator(TuplePat([VarPat(Ident("x")#0@3-3)#1@3-3,VarPat(Ident("y")#2@6-6)#3@6-6])#4@2-7,)"
                R"(Var(Ident("S")#5@11-11)#6@11-11)#7@2-11]#8@2-13,Var(Ident("P")#9@15-15)#10@15-15)#11@0-15)"},
        // The body is a full expression and reaches as far right as it can go.
        TreeRow{"[] x : S @ P [] Q",
                R"(ProcRepExternalChoice([Generator(VarPat(Ident("x")#0@2-2)#1@2-2,Var(Ident("S")#2@6-6)#3@6-6)#4@2-6]#5@2-8,)"
                R"(Fun2(BuiltIn(F_ExtChoice)#8@12-12,Var(Ident("P")#6@10-10)#7@10-10,Var(Ident("Q")#9@14-14)#10@14-14)#11@-)#12@0-14)"},
        TreeRow{"Q ||| |~| x : S @ P ||| R",
                R"(Fun2(BuiltIn(F_Interleave)#2@2-2,Var(Ident("Q")#0@0-0)#1@0-0,ProcRepInternalChoice([Generator()"
                R"(VarPat(Ident("x")#3@6-6)#4@6-6,Var(Ident("S")#5@10-10)#6@10-10)#7@6-10]#8@6-12,Fun2(BuiltIn(F_Interleave)#11@16-16,)"
                R"(Var(Ident("P")#9@14-14)#10@14-14,Var(Ident("R")#12@18-18)#13@18-18)#14@-)#15@4-18)#16@-)"},
        // After a term ";" is an operator; at a term position it opens the replicated form.
        TreeRow{"P ; ; x : S @ Q",
                R"(Fun2(BuiltIn(F_Sequential)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,ProcRepSequence([Generator()"
                R"(VarPat(Ident("x")#3@6-6)#4@6-6,Var(Ident("S")#5@10-10)#6@10-10)#7@6-10]#8@6-12,)"
                R"(Var(Ident("Q")#9@14-14)#10@14-14)#11@4-14)#12@-)"},
        TreeRow{"; x : S @ a.b",
                R"(ProcRepSequence([Generator(VarPat(Ident("x")#0@2-2)#1@2-2,Var(Ident("S")#2@6-6)#3@6-6)#4@2-6]#5@2-8,)"
                R"(DotTuple([Var(Ident("a")#6@10-10)#7@10-10,Var(Ident("b")#8@12-12)#9@12-12])#10@10-12)#11@0-12)"},
        // A comparison with ">" is a guard.
        TreeRow{"; x > 0 @ P",
                R"(ProcRepSequence([Guard(Fun2(BuiltIn(F_GT)#2@4-4,Var(Ident("x")#0@2-2)#1@2-2,IntExp(0)#3@6-6)#4@2-6)#5@2-6]#6@2-8,)"
                R"(Var(Ident("P")#7@10-10)#8@10-10)#9@0-10)"},
        TreeRow{"|| i : I @ [A(i)] P(i)",
                R"(ProcRepAParallel([Generator(VarPat(Ident("i")#0@2-2)#1@2-2,Var(Ident("I")#2@6-6)#3@6-6)#4@2-6]#5@2-8,)"
                R"(CallFunction(Var(Ident("A")#6@11-11)#7@11-11,[[Var(Ident("i")#8@13-13)#9@13-13]])#10@11-14,)"
                R"(CallFunction(Var(Ident("P")#11@17-17)#12@17-17,[[Var(Ident("i")#13@19-19)#14@19-19]])#15@17-20)#16@0-20)"},
        // The alphabet of the replicated parallel is a full expression.
        TreeRow{"|| i : I @ [a -> P] P",
                R"(ProcRepAParallel([Generator(VarPat(Ident("i")#0@2-2)#1@2-2,Var(Ident("I")#2@6-6)#3@6-6)#4@2-6]#5@2-8,)"
                R"(PrefixExp(Var(Ident("a")#6@11-11)#7@11-11,[],Var(Ident("P")#8@15-15)#9@15-15)#10@11-15,)"
                R"(Var(Ident("P")#11@18-18)#12@18-18)#13@0-18)"},
        // Written first, stored second: the alphabet's ids are below the items'.
        TreeRow{"[| {a} |] i : I @ P(i)",
                R"(ProcRepSharing([Generator(VarPat(Ident("i")#4@8-8)#5@8-8,Var(Ident("I")#6@12-12)#7@12-12)#8@8-12]#9@8-14,)"
                R"(SetExp(RangeEnum([Var(Ident("a")#0@3-3)#1@3-3])#2@3-3,Nothing)#3@2-4,)"
                R"(CallFunction(Var(Ident("P")#10@16-16)#11@16-16,[[Var(Ident("i")#12@18-18)#13@18-18]])#14@16-19)#15@0-19)"},
        TreeRow{"[a <-> b] i : I @ P(i)",
                R"(ProcRepLinkParallel([Generator(VarPat(Ident("i")#6@8-8)#7@8-8,Var(Ident("I")#8@12-12)#9@12-12)#10@8-12]#11@8-14,)"
                R"(LinkList([Link(Var(Ident("a")#0@1-1)#1@1-1,Var(Ident("b")#2@5-5)#3@5-5)#4@1-5])#5@0-6,)"
                R"(CallFunction(Var(Ident("P")#12@16-16)#13@16-16,[[Var(Ident("i")#14@18-18)#15@18-18]])#16@16-19)#17@0-19)"},
        TreeRow{"[ ] i : I @ P(i)",
                R"(ProcRepLinkParallel([Generator(VarPat(Ident("i")#1@4-4)#2@4-4,Var(Ident("I")#3@8-8)#4@8-8)#5@4-8]#6@4-10,)"
                R"(LinkList([])#0@0-2,CallFunction(Var(Ident("P")#7@12-12)#8@12-12,[[Var(Ident("i")#9@14-14)#10@14-14]])#11@12-15)#12@0-15)"},
        // Without the blank, "[]" is one token: a replicated external choice.
        TreeRow{"[] i : I @ P(i)",
                R"(ProcRepExternalChoice([Generator(VarPat(Ident("i")#0@2-2)#1@2-2,Var(Ident("I")#2@6-6)#3@6-6)#4@2-6]#5@2-8,)"
                R"(CallFunction(Var(Ident("P")#6@10-10)#7@10-10,[[Var(Ident("i")#8@12-12)#9@12-12]])#10@10-13)#11@0-13)"}));

// --- Renaming -----------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Renaming, ProcTrees,
    testing::Values(
        TreeRow{"P [[a <- b]]",
                R"(ProcRenaming([Rename(Var(Ident("a")#2@3-3)#3@3-3,Var(Ident("b")#4@7-7)#5@7-7)#6@3-7],Nothing,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0)#7@2-8)"},
        TreeRow{"P [[a <- b, c <- d]]",
                R"(ProcRenaming([Rename(Var(Ident("a")#2@3-3)#3@3-3,Var(Ident("b")#4@7-7)#5@7-7)#6@3-7,)"
                R"(Rename(Var(Ident("c")#7@10-10)#8@10-10,Var(Ident("d")#9@14-14)#10@14-14)#11@10-14],Nothing,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0)#12@2-15)"},
        TreeRow{"P [[ ]]", R"(ProcRenaming([],Nothing,Var(Ident("P")#0@0-0)#1@0-0)#2@2-4)"},
        // The comprehension is a labelled node of its own, spanning "|" .. its end.
        TreeRow{"P [[c.i <- d.i | i <- X]]",
                R"(ProcRenaming([Rename(DotTuple([Var(Ident("c")#2@3-3)#3@3-3,Var(Ident("i")#4@5-5)#5@5-5])#6@3-5,)"
                R"(DotTuple([Var(Ident("d")#7@9-9)#8@9-9,Var(Ident("i")#9@11-11)#10@11-11])#11@9-11)#12@3-11],)"
                R"(Just([Generator(VarPat(Ident("i")#13@15-15)#14@15-15,Var(Ident("X")#15@19-19)#16@19-19)#17@15-19]#18@13-19),)"
                R"(Var(Ident("P")#0@0-0)#1@0-0)#19@2-20)"},
        TreeRow{"P [[ | i <- X ]]",
                R"(ProcRenaming([],Just([Generator(VarPat(Ident("i")#2@6-6)#3@6-6,Var(Ident("X")#4@10-10)#5@10-10)#6@6-10]#7@4-10),)"
                R"(Var(Ident("P")#0@0-0)#1@0-0)#8@2-12)"},
        // Two brackets: the first is innermost, has the smaller id and spans
        // only its own bracket.
        TreeRow{"P [[a <- b]] [[c <- d]]",
                R"(ProcRenaming([Rename(Var(Ident("c")#7@11-11)#8@11-11,Var(Ident("d")#9@15-15)#10@15-15)#11@11-15],Nothing,)"
                R"(ProcRenaming([Rename(Var(Ident("a")#2@3-3)#3@3-3,Var(Ident("b")#4@7-7)#5@7-7)#6@3-7],Nothing,)"
                R"(Var(Ident("P")#0@0-0)#1@0-0)#12@2-8)#13@10-16)"},
        TreeRow{"f(x) [[a <- b]]",
                R"(ProcRenaming([Rename(Var(Ident("a")#5@6-6)#6@6-6,Var(Ident("b")#7@10-10)#8@10-10)#9@6-10],Nothing,)"
                R"(CallFunction(Var(Ident("f")#0@0-0)#1@0-0,[[Var(Ident("x")#2@2-2)#3@2-2]])#4@0-3)#10@5-11)"},
        // The application postfix (level 0) applies first.
        TreeRow{"(f)(x) [[a <- b]]",
                R"(ProcRenaming([Rename(Var(Ident("a")#6@8-8)#7@8-8,Var(Ident("b")#8@12-12)#9@12-12)#10@8-12],Nothing,)"
                R"(CallFunction(Parens(Var(Ident("f")#0@1-1)#1@1-1)#2@0-2,[[Var(Ident("x")#3@4-4)#4@4-4]])#5@7)#11@7-13)"},
        // Renaming binds tighter than every process operator and the prefix.
        TreeRow{"a -> P [[a <- b]]",
                R"(PrefixExp(Var(Ident("a")#0@0-0)#1@0-0,[],ProcRenaming([Rename(Var(Ident("a")#4@7-7)#5@7-7,)"
                R"(Var(Ident("b")#6@11-11)#7@11-11)#8@7-11],Nothing,Var(Ident("P")#2@4-4)#3@4-4)#9@6-12)#10@0-12)"},
        TreeRow{"P \\ {a} [[a <- b]]",
                R"(Fun2(BuiltIn(F_Hiding)#2@2-2,Var(Ident("P")#0@0-0)#1@0-0,ProcRenaming([Rename(Var(Ident("a")#7@9-9)#8@9-9,)"
                R"(Var(Ident("b")#9@13-13)#10@13-13)#11@9-13],Nothing,SetExp(RangeEnum([Var(Ident("a")#3@5-5)#4@5-5])#5@5-5,)"
                R"(Nothing)#6@4-6)#12@8-14)#13@-)"}));

// Operators that are not taken leave the rest of the input to the caller.
struct PartialRow {
  const char* src;
  const char* tree;  // parseExp's result without locations
  std::size_t used;  // filtered tokens consumed
};

class ProcStopsEarly : public testing::TestWithParam<PartialRow> {};

TEST_P(ProcStopsEarly, LeavesTheRest) {
  auto r = runOn(parser::parseExp, GetParam().src);
  EXPECT_EQ(r.tree(), GetParam().tree) << GetParam().src;
  EXPECT_EQ(r.used(), GetParam().used) << GetParam().src;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ProcStopsEarly,
    testing::Values(
        // A comma not followed by a link: the operator gives its text back.
        PartialRow{"P [ a <-> b, ] Q", R"(Var(Ident("P")#0)#1)", 1},
        // Neither bracketed operator can finish at the end of the input.
        PartialRow{"P [ A || B", R"(Var(Ident("P")#0)#1)", 1},
        // A malformed bracket is not taken; the brackets before it still count.
        PartialRow{"P [[a <- b]] [[c]]",
                   R"(ProcRenaming([Rename(Var(Ident("a")#2)#3,Var(Ident("b")#4)#5)#6],Nothing,Var(Ident("P")#0)#1)#7)", 6},
        PartialRow{"P [[a <- b, ]]", R"(Var(Ident("P")#0)#1)", 1},
        PartialRow{"P [[a]]", R"(Var(Ident("P")#0)#1)", 1},
        // An argument group after the bracket is not the renaming's (level 0 lies inside).
        PartialRow{"P [[a <- b]] (x)",
                   R"(ProcRenaming([Rename(Var(Ident("a")#2)#3,Var(Ident("b")#4)#5)#6],Nothing,Var(Ident("P")#0)#1)#7)", 6}));

INSTANTIATE_TEST_SUITE_P(
    Grammar, ProcErrors,
    testing::Values(
        // Both "[|" attempts fail at "|]"; the exception's error is the one reported.
        ErrorRow{"x = P [| |] Q", "|unexpected '|]'|expecting expression|not a built-in function @1:7 '[|'"},
        // The exception operator is committed after "[|".
        ErrorRow{"x = P [| A", "|unexpected end of input|expecting operator or communication field @1:10 'A'"},
        ErrorRow{"x = P [| A |>", "|unexpected end of input|expecting parseProcReplicatedExp @1:12 '|>'"},
        ErrorRow{"x = P [| A |]", "|unexpected end of input|expecting parseProcReplicatedExp @1:12 '|]'"},
        // A link list as the last thing of the input: no right operand.
        ErrorRow{"x = P [ a <-> b ]", "|unexpected end of input|expecting parseProcReplicatedExp @1:17 ']'"},
        // Backtracked operators leave "[" to the declaration list.
        ErrorRow{"x = P [ A || B", "|unexpected '['|expecting operator, communication field or end of module @1:5 'P'"},
        ErrorRow{"x = P [ a <-> b, ] Q",
                 "|unexpected '['|expecting operator, communication field or end of module|not a built-in function @1:5 'P'"},
        ErrorRow{"x = P [[a]]", "|unexpected '[['|expecting operator, communication field or end of module @1:5 'P'"},
        ErrorRow{"x = P [[a <- b]] [[c]]",
                 "|unexpected '[['|expecting operator, communication field or end of module @1:15 ']]'"},
        // Replicators: an item is required after a comma.
        ErrorRow{"x = |~| x : S, @ P", "|unexpected '@'|expecting pattern or core-expression|not a built-in function @1:14 ','"},
        // A generator that fails inside its source is read again as the guard
        // "x", which stops before ":".
        ErrorRow{"x = ; x : {1,} @ P", "|unexpected ':'|expecting operator @1:7 'x'"},
        ErrorRow{"x = [] x : S", "|unexpected end of input|expecting operator @1:12 'S'"},
        ErrorRow{"x = ; x : S @", "|unexpected end of input|expecting expression @1:13 '@'"},
        // A missing "[" or "@" fails at the token standing there.
        ErrorRow{"x = || x : S @ A P", "|unexpected 'A' @1:14 '@'"},
        ErrorRow{"x = [| A |] x : S P", "|unexpected 'P'|expecting operator @1:17 'S'"},
        // A link list in term position is committed after its "[".
        ErrorRow{"x = [ a <-> ] x : S @ P", "|unexpected ']'|expecting core-expression|not a built-in function @1:9 '<->'"}));

}  // namespace
}  // namespace tarnik::grammar_test
