// Clause merging, before and after: the module's declarations in the
// parser's compact dump (rename/rename_support.h for the renamed names).
#include <gtest/gtest.h>

#include "parser/grammar_support.h"
#include "rename/rename_support.h"

namespace tarnik::rename_test {
namespace {

using grammar_test::dump;

// One source text with its dump before and after merging. The number after # identifies a node, so
// a node that survives the merge keeps its number in the second dump.
struct Row {
  const char* name;
  const char* src;
  const char* before;
  const char* after;  // nullptr: unchanged, the very same nodes
};

class Merge : public ::testing::TestWithParam<Row> {};

// Checks the parser's own output first, so that a change in parsing or numbering shows up as a
// wrong "before" and is not mistaken for a fault in merging.
TEST_P(Merge, BeforeAndAfter) {
  const Row& row = GetParam();
  const grammar_test::ModuleRun parsed = grammar_test::parseText(row.src, false);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(dump(parsed.module().moduleDecls), row.before);
  // Merging returns a new module and leaves the parsed one as it was, which lets the two be
  // compared node by node below.
  const Module<FromParser> merged = rename::mergeFunBinds(parsed.module());
  if (row.after) {
    EXPECT_EQ(dump(merged.moduleDecls), row.after);
  } else {
    // Fatal on a mismatch, because the loop below uses one index for both lists. For an empty
    // module this is the whole check.
    ASSERT_EQ(merged.moduleDecls.size(), parsed.module().moduleDecls.size());
    // Compares node identity, not equal text: a merge that rebuilt an untouched declaration as an
    // equal copy would fail here.
    for (std::size_t i = 0; i < merged.moduleDecls.size(); ++i)
      EXPECT_TRUE(merged.moduleDecls[i].sharesNodeWith(parsed.module().moduleDecls[i])) << i;
  }
}

// In the first row the two clauses of f are the declarations #3 and #9, named by #0 and #4. After
// merging, #3 keeps its name #0 and holds both cases in source order, while #4 and #9 are gone.
// The gaps in the numbers of an "after" dump are therefore expected: nothing is renumbered.
const Row kRows[] = {
    {"adjacent clauses become one function, labelled as the first", "f(0) = 1\nf(n) = n\n",
     "[FunBind(Ident(\"f\")#0,[FunCase([[IntPat(0)#1]],IntExp(1)#2)])#3,"
     "FunBind(Ident(\"f\")#4,[FunCase([[VarPat(Ident(\"n\")#5)#6]],Var(Ident(\"n\")#7)#8)])#9]",
     "[FunBind(Ident(\"f\")#0,[FunCase([[IntPat(0)#1]],IntExp(1)#2),"
     "FunCase([[VarPat(Ident(\"n\")#5)#6]],Var(Ident(\"n\")#7)#8)])#3]"},
    {"clauses that are not adjacent stay apart", "f(0) = 1\ng = 2\nf(n) = n\n",
     "[FunBind(Ident(\"f\")#0,[FunCase([[IntPat(0)#1]],IntExp(1)#2)])#3,PatBind(VarPat(Ident(\"g\")#4)#5,IntExp(2)#6)#7,"
     "FunBind(Ident(\"f\")#8,[FunCase([[VarPat(Ident(\"n\")#9)#10]],Var(Ident(\"n\")#11)#12)])#13]",
     nullptr},
    {"clauses of different shapes are merged all the same", "f(x) = x\nf(x)(y) = y\ng(1) = 1\n",
     "[FunBind(Ident(\"f\")#0,[FunCase([[VarPat(Ident(\"x\")#1)#2]],Var(Ident(\"x\")#3)#4)])#5,"
     "FunBind(Ident(\"f\")#6,[FunCase([[VarPat(Ident(\"x\")#7)#8],[VarPat(Ident(\"y\")#9)#10]],Var(Ident(\"y\")#11)#12)])#13,"
     "FunBind(Ident(\"g\")#14,[FunCase([[IntPat(1)#15]],IntExp(1)#16)])#17]",
     "[FunBind(Ident(\"f\")#0,[FunCase([[VarPat(Ident(\"x\")#1)#2]],Var(Ident(\"x\")#3)#4),"
     "FunCase([[VarPat(Ident(\"x\")#7)#8],[VarPat(Ident(\"y\")#9)#10]],Var(Ident(\"y\")#11)#12)])#5,"
     "FunBind(Ident(\"g\")#14,[FunCase([[IntPat(1)#15]],IntExp(1)#16)])#17]"},
    {"clauses inside a let", "x = let f(0) = 1\n  f(n) = 2\nwithin f(1)\n",
     "[PatBind(VarPat(Ident(\"x\")#0)#1,Let([FunBind(Ident(\"f\")#2,[FunCase([[IntPat(0)#3]],IntExp(1)#4)])#5,"
     "FunBind(Ident(\"f\")#6,[FunCase([[VarPat(Ident(\"n\")#7)#8]],IntExp(2)#9)])#10],"
     "CallFunction(Var(Ident(\"f\")#11)#12,[[IntExp(1)#13]])#14)#15)#16]",
     "[PatBind(VarPat(Ident(\"x\")#0)#1,Let([FunBind(Ident(\"f\")#2,[FunCase([[IntPat(0)#3]],IntExp(1)#4),"
     "FunCase([[VarPat(Ident(\"n\")#7)#8]],IntExp(2)#9)])#5],"
     "CallFunction(Var(Ident(\"f\")#11)#12,[[IntExp(1)#13]])#14)#15)#16]"},
    {"a let in a clause's body, apart from its surroundings", "f(0) = let g = 1\n  g = 2\nwithin g\nf(1) = 1\n",
     "[FunBind(Ident(\"f\")#0,[FunCase([[IntPat(0)#1]],Let([PatBind(VarPat(Ident(\"g\")#2)#3,IntExp(1)#4)#5,"
     "PatBind(VarPat(Ident(\"g\")#6)#7,IntExp(2)#8)#9],Var(Ident(\"g\")#10)#11)#12)])#13,"
     "FunBind(Ident(\"f\")#14,[FunCase([[IntPat(1)#15]],IntExp(1)#16)])#17]",
     "[FunBind(Ident(\"f\")#0,[FunCase([[IntPat(0)#1]],Let([PatBind(VarPat(Ident(\"g\")#2)#3,IntExp(1)#4)#5,"
     "PatBind(VarPat(Ident(\"g\")#6)#7,IntExp(2)#8)#9],Var(Ident(\"g\")#10)#11)#12),"
     "FunCase([[IntPat(1)#15]],IntExp(1)#16)])#13]"},
    {"nested lets are merged each in its own list",
     "x = let f(0) = let h(0) = 0\n    h(1) = 1\n  within h(0)\n  f(1) = 1\nwithin f(0)\n",
     "[PatBind(VarPat(Ident(\"x\")#0)#1,Let([FunBind(Ident(\"f\")#2,[FunCase([[IntPat(0)#3]],Let([FunBind(Ident(\"h\")#4,"
     "[FunCase([[IntPat(0)#5]],IntExp(0)#6)])#7,FunBind(Ident(\"h\")#8,[FunCase([[IntPat(1)#9]],IntExp(1)#10)])#11],"
     "CallFunction(Var(Ident(\"h\")#12)#13,[[IntExp(0)#14]])#15)#16)])#17,FunBind(Ident(\"f\")#18,"
     "[FunCase([[IntPat(1)#19]],IntExp(1)#20)])#21],CallFunction(Var(Ident(\"f\")#22)#23,[[IntExp(0)#24]])#25)#26)#27]",
     "[PatBind(VarPat(Ident(\"x\")#0)#1,Let([FunBind(Ident(\"f\")#2,[FunCase([[IntPat(0)#3]],Let([FunBind(Ident(\"h\")#4,"
     "[FunCase([[IntPat(0)#5]],IntExp(0)#6),FunCase([[IntPat(1)#9]],IntExp(1)#10)])#7],"
     "CallFunction(Var(Ident(\"h\")#12)#13,[[IntExp(0)#14]])#15)#16),FunCase([[IntPat(1)#19]],IntExp(1)#20)])#17],"
     "CallFunction(Var(Ident(\"f\")#22)#23,[[IntExp(0)#24]])#25)#26)#27]"},
    {"declarations without functions", "channel c\nP = c -> STOP\n",
     "[Channel([Ident(\"c\")#0],Nothing)#1,PatBind(VarPat(Ident(\"P\")#2)#3,PrefixExp(Var(Ident(\"c\")#4)#5,[],Stop#6)#7)#8]",
     nullptr},
    {"no declarations", "", "[]", nullptr},
};

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// other characters are replaced: "clauses inside a let" becomes clauses_inside_a_let. The results
// must stay distinct, so two rows may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Table, Merge, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string n = info.param.name;
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// A long module is merged in parts on several threads: groups of clauses
// that meet where one part ends and the next begins are merged whole, and
// so are the clauses in the lets of the few declarations that have them.
TEST(Merge, ALongModuleMergesEveryGroupWhole) {
  // Functions have one, two or three clauses in turn, so 3000 of them give 6000 declarations to
  // merge. Uneven groups keep the group borders from falling at one regular distance.
  constexpr int kFunctions = 3000;
  std::string src;
  for (int f = 0; f < kFunctions; ++f) {
    // Function f gets f % 3 + 1 clauses, numbered from 0: f4 is written as f4(0) and f4(1).
    for (int c = 0; c <= f % 3; ++c) {
      src += "f" + std::to_string(f) + "(" + std::to_string(c) + ") = ";
      // Only f0, f700, f1400, f2100 and f2800 get a let. They have 1, 2, 3, 1 and 2 clauses, so
      // nine lets are merged among thousands of plain bodies.
      src += f % 700 == 0 ? "let h(0) = 0\n  h(1) = 1\nwithin h(" + std::to_string(c) + ")\n" : std::to_string(c) + "\n";
    }
  }
  const grammar_test::ModuleRun parsed = grammar_test::parseText(src, false);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Module<FromParser> merged = rename::mergeFunBinds(parsed.module());
  // Must hold before the loop, which indexes the merged declarations by function number.
  ASSERT_EQ(merged.moduleDecls.size(), std::size_t{kFunctions});
  for (int f = 0; f < kFunctions; ++f) {
    const auto* fun = std::get_if<FunBind>(&merged.moduleDecls[f].unLabel().alt);
    ASSERT_NE(fun, nullptr) << f;
    // Declaration f must be function f, so this also checks that the merged declarations stay in
    // source order.
    EXPECT_EQ(unIdent(fun->name.unLabel()), "f" + std::to_string(f));
    ASSERT_EQ(fun->cases.size(), static_cast<std::size_t>(f % 3 + 1)) << f;
    for (std::size_t c = 0; c < fun->cases.size(); ++c) {
      const std::string d = dump(fun->cases[c]);
      // The literal in the pattern is the clause's number, so a lost, repeated or swapped clause
      // is noticed. The prefix ends before the node number, which is not compared here.
      EXPECT_TRUE(d.starts_with("FunCase([[IntPat(" + std::to_string(c) + ")")) << f << " " << c;
      // One function h of two clauses in the let, where there is one.
      EXPECT_EQ(d.find("Let([FunBind(Ident(\"h\")") != std::string::npos, f % 700 == 0) << d;
      // Looks for a second h after the first. Without a let the inner find returns npos, and npos
      // + 1 wraps to 0, so the search covers the whole dump and again finds nothing; the check
      // holds for both sorts of clause.
      EXPECT_EQ(d.find("FunBind(Ident(\"h\")", d.find("FunBind(Ident(\"h\")") + 1), std::string::npos) << d;
    }
  }
}

// Merged clauses rename as one function, at top level and in a let.
TEST(Merge, MergedClausesBindTheirNameOnce) {
  // The name f appears once, as a binding with number 0, followed by the parameter and its use.
  // Left unmerged, the second clause would bind f again and be reported as a redefinition.
  EXPECT_EQ(outcome("f(0) = 1\nf(n) = n\n"), "f=0:f:Fun:G:L n=1:n:Var:V:N n=1");
  EXPECT_EQ(outcome("x = let f(0) = 1\n  f(n) = n\nwithin f(0)\n"),
            "x=0:x:Var:G:L f=1:f:Fun:G:L n=2:n:Var:V:N n=2 f=1");
}

}  // namespace
}  // namespace tarnik::rename_test
