// Hand-built trees: the forms the parser never builds, trees without
// Parens nodes, the layouts of the multi-line forms, the failures, and
// trees deeper than any the parser accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pretty_test_util.h"
#include "support/fatal.h"

namespace tarnik::pretty {
namespace {

using namespace syntax;

// The builders below take their arguments by value and move them into the new node, so a subtree
// passed as a temporary or with std::move is handed on without a copy. The deep trees at the end
// rely on this: copying the whole subtree at every level would take quadratic time.
template <class T>
Labeled<T> l(T payload) {
  return labeled(std::move(payload));
}

LIdent ident(std::string name) { return l(Ident{PlainIdent{std::move(name)}}); }
// Only the two names are set, the other fields keep their defaults. The printer shows newName, so
// renamed("x", "x2") prints as x2.
LIdent renamed(std::string realName, std::string newName) {
  UniqueIdent u;
  u.realName = std::move(realName);
  u.newName = std::move(newName);
  return l(Ident{UIdent{Box<UniqueIdent>(std::move(u))}});
}

LExp var(std::string name) { return l(Exp{Var{ident(std::move(name))}}); }
// A negative n makes a literal that carries its own sign, which is a different tree from
// neg(num(1)).
LExp num(long n) { return l(Exp{IntExp{mpz_class(n)}}); }
// No Parens node is added here, so the grouping lives only in the shape of the tree.
LExp op2(Const c, LExp a, LExp b) { return l(Exp{Fun2{l(BuiltIn{c}), std::move(a), std::move(b)}}); }
LExp neg(LExp e) { return l(Exp{NegExp{std::move(e)}}); }

LPattern pvar(std::string name) { return l(Pattern{VarPat{ident(std::move(name))}}); }
// K names the pattern alternative and cannot be deduced, so callers write it out, as in
// plist<DotPat>. It must be constructible from a vector of patterns.
template <class K>
LPattern plist(std::vector<LPattern> ps) {
  return l(Pattern{K{std::move(ps)}});
}

LDecl bind(std::string name, LExp e) { return l(Decl{PatBind{pvar(std::move(name)), std::move(e)}}); }

std::string text(const Doc& d) { return support::render(d); }

// Both building the document and rendering it happen inside the call, so only the finished string
// leaves the large stack.
template <class T>
std::string printedOf(const T& x) {
  return support::withLargeStack([&] { return text(pPrint(x)); });
}

// The fatal error's message, or "" when printing succeeds.
template <class T>
std::string failureOf(const T& x) {
  // The tests need a FatalError raised on the large stack to arrive here in the caller. An
  // exception of another type is not caught and fails the test.
  try {
    (void)printedOf(x);
  } catch (const support::FatalError& e) {
    return e.what();
  }
  return "";
}

// The field what only labels a failure and takes no part in the comparison.
struct PatternCase {
  const char* what;
  LPattern pattern;
  const char* expected;
};

TEST(PrintedTrees, PatternsFromTheirAlternatives) {
  // These nodes are copied into many of the trees below, since an initializer list copies its
  // elements.
  const LPattern a = pvar("a"), b = pvar("b"), c = pvar("c");
  const PatternCase cases[] = {
      {"integer", l(Pattern{IntPat{mpz_class(-12)}}), "-12"},
      {"dot of one", plist<DotPat>({a}), "a"},
      {"dot of one dot", plist<DotPat>({plist<DotPat>({a, b})}), "a.b"},
      {"dot in dot", plist<DotPat>({plist<DotPat>({a, b}), c}), "(a.b).c"},
      {"append", plist<Append>({a, b}), "a^b"},
      {"append of none", plist<Append>({}), ""},
      {"also", plist<Also>({pvar("x"), l(Pattern{WildCard{}}), pvar("y")}), "x@@_@@y"},
      {"also of one", plist<Also>({a}), "a"},
      {"also of none", plist<Also>({}), ""},
      // An empty document vanishes with its space, a zero-length text keeps it.
      {"set of the empty append", l(Pattern{SingleSetPat{plist<Append>({})}}), "{ }"},
      {"set of the empty also", l(Pattern{SingleSetPat{plist<Also>({})}}), "{  }"},
      {"list of the empty append", plist<ListEnumPat>({plist<Append>({})}), "< >"},
      // Looser inside tighter gets parentheses; the same operator inside
      // itself does not.
      {"also in append", plist<Append>({plist<Also>({a, b}), c}), "(a@@b)^c"},
      {"dot in append", plist<Append>({a, plist<DotPat>({b, c})}), "a^(b.c)"},
      {"also in dot", plist<DotPat>({plist<Also>({a, b}), c}), "(a@@b).c"},
      {"append in append", plist<Append>({plist<Append>({a, b}), c}), "a^b^c"},
      {"also in also", plist<Also>({plist<Also>({a, b}), c}), "a@@b@@c"},
      {"append in dot", plist<DotPat>({plist<Append>({a, b}), c}), "a^b.c"},
      {"dot of one also in append", plist<Append>({plist<DotPat>({plist<Also>({a, b})}), c}), "(a@@b)^c"},
      {"constructor", l(Pattern{ConstrPat{ident("A")}}), "A"},
      {"renamed variable", l(Pattern{VarPat{renamed("x", "x2")}}), "x2"},
  };
  for (const PatternCase& k : cases) EXPECT_EQ(printedOf(k.pattern), k.expected) << k.what;
}

// A dot pattern without elements is an error, whereas Append and Also without elements print as
// nothing. The messages are compared whole, spelling included.
TEST(PrintedTrees, PatternsThatCannotBePrinted) {
  EXPECT_EQ(failureOf(plist<DotPat>({})), "pPrint Pattern: empty dot pattern");
  EXPECT_EQ(failureOf(l(Pattern{Selectors{}})), "pPrint Pattern Seclectors");
  EXPECT_EQ(failureOf(l(Pattern{SelectorPat{}})), "pPrint Pattern Seclector");
}

struct ExpCase {
  const char* what;
  LExp exp;
  const char* expected;
};

// Parentheses come from Parens nodes alone: a product over a bare sum prints as 1 + 2 * 3, which
// would read back as another tree. Negation is the delicate case: its operand gains a further
// minus when it is, or begins with, the literal zero, so neg(num(0)) gives " - -0". Nodes that
// carry free names print without them.
TEST(PrintedTrees, ExpressionsFromTheirAlternatives) {
  const LExp p = var("P"), x = var("x");
  // One empty set of names serves every case, as its content must not show in the text.
  const auto freeNames = Box<FreeNames>(FreeNames{});
  const ExpCase cases[] = {
      // No precedence: only Parens nodes give parentheses.
      {"no parens", op2(Const::F_Mult, op2(Const::F_Add, num(1), num(2)), num(3)), "1 + 2 * 3"},
      {"parens", op2(Const::F_Mult, l(Exp{Parens{op2(Const::F_Add, num(1), num(2))}}), num(3)), "(1 + 2) * 3"},
      {"subtraction", op2(Const::F_Sub, var("a"), var("b")), "a  - b"},
      {"negation", neg(x), " -x"},
      {"negation of a negation", neg(neg(x)), " - -x"},
      {"negation of a negative literal", neg(num(-1)), " - -1"},
      {"negation of a sum beginning with one", neg(op2(Const::F_Add, num(-1), num(2))), " - -1 + 2"},
      {"negation of zero", neg(num(0)), " - -0"},
      {"negation of a sum beginning with zero", neg(op2(Const::F_Add, num(0), num(2))), " - -0 + 2"},
      {"set comprehension without generators",
       l(Exp{SetExp{l(Range{RangeEnum{{x}}}), std::vector<LCompGen>{}}}), "{ x | }"},
      {"closure comprehension without generators",
       l(Exp{ClosureComprehension{Box<std::pair<std::vector<LExp>, std::vector<LCompGen>>>({{var("A")}, {}})}}),
       "{| A | |}"},
      {"call without groups", l(Exp{CallFunction{var("f"), {}}}), "f"},
      {"renamed name", l(Exp{Var{renamed("x", "x2")}}), "x2"},
      {"prefix with free names", l(Exp{PrefixI{freeNames, var("c"), Box<std::vector<LCommField>>({l(CommField{OutComm{num(1)}})}), p}}),
       "c!1 -> P"},
      {"prefix without fields", l(Exp{PrefixExp{var("c"), {}, p}}), "c -> P"},
      {"lambda with free names", l(Exp{LambdaI{freeNames, {pvar("x")}, x}}), "\\ x @ x"},
      {"expression with free names", l(Exp{ExprWithFreeNames{freeNames, x}}), "x"},
      {"let with free names", l(Exp{LetI{{bind("x", num(1)), bind("y", num(2))}, freeNames, x}}),
       "  let\nx = 1    \ny = 2\n  within x"},
      {"replicated choice without generators", l(Exp{ProcRepExternalChoice{l(std::vector<LCompGen>{}), l(Exp{Stop{}})}}),
       "[] @ STOP"},
  };
  for (const ExpCase& k : cases) EXPECT_EQ(printedOf(k.exp), k.expected) << k.what;
}

// The count is of argument groups, not of arguments: CHAOS(Events) has one group holding one
// expression.
TEST(PrintedTrees, BuiltInCallsTakeExactlyOneArgumentGroup) {
  const LBuiltIn chaos = l(BuiltIn{Const::F_CHAOS});
  EXPECT_EQ(printedOf(l(Exp{CallBuiltIn{chaos, {{l(Exp{Events{}})}}}})), "CHAOS(Events)");
  // The two wrong counts on either side of one: no group at all, then two groups of one argument
  // each. Both give the same message.
  for (const auto& groups : {std::vector<std::vector<LExp>>{}, std::vector<std::vector<LExp>>{{num(1)}, {num(2)}}}) {
    EXPECT_EQ(failureOf(l(Exp{CallBuiltIn{chaos, groups}})), "pPrint Exp: builtin must have exactly one argument");
  }
}

struct DeclCase {
  const char* what;
  LDecl decl;
  const char* expected;
};

// FunCaseI holds one flat list of patterns, FunClause a list of groups. One empty group still
// prints its parentheses, as f(), while a function with no clauses prints nothing. Layout follows
// the column of the keyword: with if at column 4, then and else stand at column 6, and an opening
// parenthesis moves all three one to the right. With let at column 4, the bindings stand at column
// 2 and within at column 4; each binding but the last is followed by four spaces.
TEST(PrintedTrees, DeclarationsAndTheirLayouts) {
  const LIdent f = ident("f");
  const LExp body = var("X");
  const LExp ifte = l(Exp{Ifte{var("C"), var("A"), var("B")}});
  const DeclCase cases[] = {
      {"flat parameters", l(Decl{FunBind{f, {FunCase{FunCaseI{{pvar("x"), pvar("y")}, body}}}}}), "f(x,y) = X"},
      {"clauses one per line",
       l(Decl{FunBind{f, {FunCase{FunClause{{{l(Pattern{IntPat{mpz_class(0)}})}}, num(1)}},
                          FunCase{FunClause{{{pvar("n")}}, var("n")}}}}}),
       "f(0) = 1\nf(n) = n"},
      {"one empty group", l(Decl{FunBind{f, {FunCase{FunClause{{{}}, body}}}}}), "f() = X"},
      {"no clauses", l(Decl{FunBind{f, {}}}), ""},
      {"if beside text", bind("P", ifte), "P = if C\n      then A\n      else B"},
      {"if in parentheses beside text", bind("P", op2(Const::F_ExtChoice, l(Exp{Parens{ifte}}), var("Q"))),
       "P = (if C\n       then A\n       else B) [] Q"},
      {"let beside text", bind("P", l(Exp{Let{{bind("X", num(1)), bind("Y", num(2))}, op2(Const::F_Add, var("X"), var("Y"))}})),
       "P = let\n  X = 1    \n  Y = 2\n    within X + Y"},
      {"channel without type", l(Decl{Channel{{ident("a"), ident("b")}, std::nullopt}}), "channel a, b"},
  };
  for (const DeclCase& k : cases) EXPECT_EQ(printedOf(k.decl), k.expected) << k.what;
}

// An empty module gives an empty text, and no newline follows the last declaration.
TEST(PrintedTrees, ModulesPrintTheirDeclarationsOnly) {
  Module<FromParser> m;
  EXPECT_EQ(testing::printed(m), "");
  m.moduleDecls = {bind("x", num(1)), bind("y", num(2))};
  m.moduleComments = {{Comment{LineComment{"-- c"}}, SrcLoc{NoLocation{}}}};
  m.modulePragmas = {"p"};
  EXPECT_EQ(testing::printed(m), "x = 1\ny = 2");
  // The phase is a type parameter of the module, and changing it must not alter the text.
  EXPECT_EQ(testing::printed(castModule<FromRenaming>(m)), "x = 1\ny = 2");
}

// A long module is printed in runs of declarations on several threads:
// the same text as its document's, and the failure of its first
// declaration that cannot be printed.
TEST(PrintedTrees, LongModulesPrintAsOne) {
  Module<FromParser> m;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    LExp e = num(i);
    // Most values get i % 3 pairs of parentheses, so 0, 1 and 2 print as 0, (1) and ((2)). Every
    // 997th gets 3000 pairs, which mixes deep trees into the long list, so each thread that prints
    // them needs a deep stack too.
    for (int depth = i % 997 == 996 ? 3000 : i % 3; depth > 0; --depth) e = l(Exp{Parens{std::move(e)}});
    m.moduleDecls.push_back(bind("x", std::move(e)));
    // A function without clauses prints as nothing and must take its line break with it. The first
    // one follows x = 0, yet the expected opening shows no blank line there. These additions also
    // shift later declarations, so an index into moduleDecls is not the value of i.
    if (i % 1000 == 0) m.moduleDecls.push_back(l(Decl{FunBind{ident("f"), {}}}));
  }
  const std::string text = testing::printed(m);
  // The right side renders one document for the whole module, so a break lost or doubled where two
  // runs meet would show as a difference.
  EXPECT_EQ(text, support::render(support::withLargeStack([&] { return pPrint(m); })));
  // The 23 characters are exactly the first three printed lines: 6 and 8 with their newlines, then
  // 9.
  EXPECT_EQ(text.substr(0, 23), "x = 0\nx = (1)\nx = ((2))");

  const LBuiltIn chaos = l(BuiltIn{Const::F_CHAOS});
  // Two declarations that fail with different messages, far enough apart that separate runs may
  // hold them. The one at 30000 comes first in the module, so its message must win even if the one
  // at 40000 fails earlier in time.
  m.moduleDecls[40000] = bind("y", l(Exp{CallBuiltIn{chaos, {}}}));
  m.moduleDecls[30000] = l(Decl{PatBind{plist<DotPat>({}), num(0)}});
  try {
    (void)testing::printed(m);
    // Reached only when printing throws nothing, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "printed";
  } catch (const support::FatalError& e) {
    EXPECT_STREQ(e.what(), "pPrint Pattern: empty dot pattern");
  }
}

// A chain of operators is as deep as it is long, down its left operands;
// other forms nest as deep as the input does. Trees far deeper than the
// parser's nesting bound print on the large stack, in time in proportion
// to their size.
TEST(PrintedTrees, VeryDeepTreesPrint) {
  // The chain length is for the first four shapes, the nesting depth for the rest.
  constexpr int kChain = 400000;
  constexpr int kNesting = 100000;
  // The order matters, because the loop picks the depth by position: a new shape with the longer
  // chain belongs among the first four, and the limit in the loop has to move with it.
  const std::vector<std::pair<const char*, std::function<LExp(LExp)>>> shapes = {
      {"sum", [](LExp e) { return op2(Const::F_Add, std::move(e), num(1)); }},
      {"sharing", [](LExp e) { return l(Exp{ProcSharing{var("A"), std::move(e), l(Exp{Stop{}})}}); }},
      {"renaming", [](LExp e) { return l(Exp{ProcRenaming{Box<std::vector<LRename>>(std::vector<LRename>{}), std::nullopt, std::move(e)}}); }},
      {"dots", [](LExp e) { return l(Exp{DotTuple{{std::move(e), num(1)}}}); }},
      {"not", [](LExp e) { return l(Exp{NotExp{std::move(e)}}); }},
      {"parentheses", [](LExp e) { return l(Exp{Parens{std::move(e)}}); }},
      {"negation", [](LExp e) { return neg(std::move(e)); }},
      {"prefix", [](LExp e) { return l(Exp{PrefixExp{var("a"), {}, std::move(e)}}); }},
      {"sets", [](LExp e) { return l(Exp{SetExp{l(Range{RangeEnum{{std::move(e)}}}), std::nullopt}}); }},
  };
  // The trees are built, printed and destroyed inside this call, so a destructor that recurses
  // through 400000 levels also has the large stack.
  support::runOnLargeStack([&] {
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      const int depth = k < 4 ? kChain : kNesting;
      LExp e = num(0);
      // Each step moves the tree so far into a new outer node, so the literal 0 ends up innermost.
      for (int i = 0; i < depth; ++i) e = shapes[k].second(std::move(e));
      // The clock starts after the tree is built, so the limit covers making the document and
      // rendering it.
      const auto start = std::chrono::steady_clock::now();
      const std::string t = text(pPrint(e));
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << shapes[k].first;
      // Each level adds at least one character and the innermost literal adds another, so the text
      // must be longer than the depth. A shorter one would mean that levels were dropped.
      EXPECT_GT(t.size(), static_cast<std::size_t>(depth)) << shapes[k].first;
      // None of these shapes has a multi-line layout, so depth or width alone must not break the
      // line.
      EXPECT_EQ(t.find('\n'), std::string::npos) << shapes[k].first;
    }
  });
}

}  // namespace
}  // namespace tarnik::pretty
