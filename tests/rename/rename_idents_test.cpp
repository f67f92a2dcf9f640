// Module text to its renamed identifiers: numbers, new names, kinds, Prolog
// modes and binding kinds, and which binding every use refers to (the dump
// is described in rename_support.h).
#include <gtest/gtest.h>

#include "rename/rename_support.h"

namespace tarnik::rename_test {
namespace {

// One module text and what renaming makes of it. The tables below are grouped by subject and share
// this form and the one test body.
struct Row {
  const char* name;
  const char* src;
  // A binding is written name=number:new name:kind:mode:binding kind, a use only name=number. For
  // "f(x) = x" the parameter gives x=1:x:Var:V:N and its use x=1, so equal numbers show which
  // binding a use refers to.
  const char* idents;
};

// The four tables are instantiated under prefixes of their own, so row names need to be distinct
// only within a table.
class Idents : public ::testing::TestWithParam<Row> {};

// The whole text is compared, so an extra, missing or reordered identifier fails the row. If
// renaming fails, outcome gives the error line instead, which one row about constructors relies
// on.
TEST_P(Idents, Renamed) { EXPECT_EQ(outcome(GetParam().src), GetParam().idents) << GetParam().src; }

// Turns a row's description into a name GoogleTest accepts, which may hold only letters, digits
// and underscores: "empty module" becomes empty_module.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  std::string n = info.param.name;
  // The cast keeps the argument in the range isalnum is defined for, even where char is signed.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

// Top-level names, the order of numbering and the choice of new names.
const Row kNames[] = {
    {"empty module", "", ""},
    {"top-level names first, in declaration order, then the bodies", "channel a, b\nf(x) = x\n",
     "a=0:a:Channel:G:L b=1:b:Channel:G:L f=2:f:Fun:G:L x=3:x:Var:V:N x=3"},
    {"a whole module", "channel c : {0..3}\nP = c?x -> c!x -> P\nQ = c?x -> Q\nf(n) = let m = n within m\n",
     "c=0:c:Channel:G:L P=1:P:Var:G:L c=0 x=4:x:Var:V:N c=0 x=4 P=1 Q=2:Q:Var:G:L c=0 x=5:x2:Var:V:N Q=2 "
     "f=3:f:Fun:G:L n=6:n:Var:V:N m=7:m:Var:G:L n=6 m=7"},
    {"a body uses a name declared after it", "P = Q\nQ = STOP\n", "P=0:P:Var:G:L Q=1 Q=1:Q:Var:G:L"},
    {"new names x, x2 to x9, then the number plus 10",
     "y = \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ x\n",
     "y=0:y:Var:G:L x=1:x:Var:V:N x=2:x2:Var:V:N x=3:x3:Var:V:N x=4:x4:Var:V:N x=5:x5:Var:V:N x=6:x6:Var:V:N "
     "x=7:x7:Var:V:N x=8:x8:Var:V:N x=9:x9:Var:V:N x=10:x20:Var:V:N x=10"},
    {"a written name takes its new name first", "x2 = 1\nf(x) = x\ng(x) = x\n",
     "x2=0:x2:Var:G:L f=1:f:Fun:G:L x=3:x:Var:V:N x=3 g=2:g:Fun:G:L x=4:x3:Var:V:N x=4"},
    {"a numbered new name skips written names", "x20 = 1\ny = \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ \\ x @ x\n",
     "x20=0:x20:Var:G:L y=1:y:Var:G:L x=2:x:Var:V:N x=3:x2:Var:V:N x=4:x3:Var:V:N x=5:x4:Var:V:N x=6:x5:Var:V:N "
     "x=7:x6:Var:V:N x=8:x7:Var:V:N x=9:x8:Var:V:N x=10:x9:Var:V:N x=11:x21:Var:V:N x=11"},
    // Apostrophes become _quote in Prolog: x' and x_quote must not meet.
    {"a name whose Prolog form is taken gets the next candidate", "f(x_quote) = \\ x' @ x_quote\n",
     "f=0:f:Fun:G:L x_quote=1:x_quote:Var:V:N x'=2:x'2:Var:V:N x_quote=1"},
    {"the other way round", "f(x') = \\ x_quote @ x'\n",
     "f=0:f:Fun:G:L x'=1:x':Var:V:N x_quote=2:x_quote2:Var:V:N x'=1"},
    {"two apostrophes", "f(x'') = \\ x_quote_quote @ \\ x'_quote @ x''\n",
     "f=0:f:Fun:G:L x''=1:x'':Var:V:N x_quote_quote=2:x_quote_quote2:Var:V:N x'_quote=3:x'_quote3:Var:V:N x''=1"},
    {"apostrophes without a clash keep their names", "f(x') = \\ x'' @ x'\n",
     "f=0:f:Fun:G:L x'=1:x':Var:V:N x''=2:x'':Var:V:N x'=1"},
    {"declaration kinds", "transparent normal\nnametype T = {0..1}\ndatatype D = A | B.T\nsubtype S = A\nprint T\n",
     "normal=0:normal:Transparent:G:L T=1:T:NameType:G:L D=2:D:DataType:G:L A=3:A:Constr:G:L B=4:B:Constr:G:L "
     "T=1 S=5:S:DataType:G:L A=3 T=1"},
    {"names in a channel's type are uses", "n = 3\nchannel c : {0..n}.Bool\n",
     "n=0:n:Var:G:L c=1:c:Channel:G:L n=0"},
    {"a pattern binding at top level binds every variable", "(a, <b>^c, {d}) = (1, <2>, {3})\n",
     "a=0:a:Var:G:L b=1:b:Var:G:L c=2:c:Var:G:L d=3:d:Var:G:L"},
    {"patterns that bind nothing", "f(_, 0, true, false, {}, <>) = 1\n", "f=0:f:Fun:G:L"},
    {"every kind of pattern binds left to right", "f(x @@ y, <a, b>, p.q, {s}) = x\n",
     "f=0:f:Fun:G:L x=1:x:Var:V:N y=2:y:Var:V:N a=3:a:Var:V:N b=4:b:Var:V:N p=5:p:Var:V:N q=6:q:Var:V:N "
     "s=7:s:Var:V:N x=1"},
};
// Top-level names are numbered before anything in a body. New names are unique in the whole
// module, even between separate scopes: the written name is tried first, then suffixes 2 to 9,
// then the number plus 10. The tenth x has number 10 and becomes x20; where x20 is already written
// the numbers shift by one, so it has number 11 and becomes x21. Candidates are compared in their
// Prolog form. After x'' and x_quote_quote2, both x'_quote and x'_quote2 are taken, so that name
// becomes x'_quote3.
INSTANTIATE_TEST_SUITE_P(Names, Idents, ::testing::ValuesIn(kNames), rowName);

// Built-in names and names that match a channel or constructor.
const Row kBuiltInsAndConstructors[] = {
    {"a built-in name, then a use of it in the same scope", "f(s) = card(s) + card(s)\n",
     "f=0:f:Fun:G:L s=1:s:Var:V:N card=-1:card:BuiltIn:V:N s=1 card=-1 s=1"},
    {"each scope makes its own built-in", "f(s) = card(s)\ng(s) = card(s)\n",
     "f=0:f:Fun:G:L s=2:s:Var:V:N card=-1:card:BuiltIn:V:N s=2 g=1:g:Fun:G:L s=3:s2:Var:V:N "
     "card=-1:card:BuiltIn:V:N s=3"},
    {"a built-in used at top level is ground and let-bound", "datatype D = A\nsubtype S = union\n",
     "D=0:D:DataType:G:L A=1:A:Constr:G:L S=2:S:DataType:G:L union=-1:union:BuiltIn:G:L"},
    {"a declared name is preferred to the built-in", "union(a, b) = a\nx = union(1, 2)\n",
     "union=0:union:Fun:G:L a=2:a:Var:V:N b=3:b:Var:V:N a=2 x=1:x:Var:G:L union=0"},
    {"a built-in's name may become a new name", "f(s) = card(s)\ng(card) = card\n",
     "f=0:f:Fun:G:L s=2:s:Var:V:N card=-1:card:BuiltIn:V:N s=2 g=1:g:Fun:G:L card=3:card:Var:V:N card=3"},
    {"a built-in first used at top level is seen by the declarations after it",
     "x = card({})\nf(s) = card(s)\n",
     "x=0:x:Var:G:L card=-1:card:BuiltIn:V:N f=1:f:Fun:G:L s=2:s:Var:V:N card=-1 s=2"},
    {"a built-in used in a scope before its first use at top level",
     "f(s) = card(s)\nx = card({})\ng(s) = card(s)\n",
     "f=0:f:Fun:G:L s=3:s:Var:V:N card=-1:card:BuiltIn:V:N s=3 x=1:x:Var:G:L card=-1:card:BuiltIn:V:N "
     "g=2:g:Fun:G:L s=4:s2:Var:V:N card=-1 s=4"},
    {"a built-in visible from the top level may be bound in a scope after its use",
     "channel c : Set(Int)\nx = card({})\nP = c!card({})?card -> STOP\n",
     "c=0:c:Channel:G:L Set=-1:Set:BuiltIn:V:N x=1:x:Var:G:L card=-1:card:BuiltIn:V:N P=2:P:Var:G:L c=0 card=-1 "
     "card=3:card:Var:V:N"},
    {"a constructor as a parameter matches the constructor", "datatype D = A | B\nf(A, y) = y\n",
     "D=0:D:DataType:G:L A=1:A:Constr:G:L B=2:B:Constr:G:L f=3:f:Fun:G:L !A=1 y=4:y:Var:V:N y=4"},
    {"a channel as an input matches the channel", "channel c, d : {0}\nP = d?c -> STOP\n",
     "c=0:c:Channel:G:L d=1:d:Channel:G:L P=2:P:Var:G:L d=1 !c=0"},
    {"a channel as a generator's pattern", "channel c\nx = {1 | c <- {c}}\n",
     "c=0:c:Channel:G:L x=1:x:Var:G:L !c=0 c=0"},
    {"a name bound like a constructor hides nothing else", "datatype D = A\nf(D) = D\n",
     "D=0:D:DataType:G:L A=1:A:Constr:G:L f=2:f:Fun:G:L D=3:D2:Var:V:N D=3"},
    {"a constructor in a pattern binding at top level is bound there again", "datatype D = A | B\nx = 1\n(A, y) = (A, x)\n",
     "Redefinition of A @3:2-3:3"},
    {"a constructor in a let's pattern binding only", "datatype D = A | B\nx = 1\nf(z) = let (B, y) = (B, z) within y\n",
     "D=0:D:DataType:G:L A=1:A:Constr:G:L B=2:B:Constr:G:L x=3:x:Var:G:L f=4:f:Fun:G:L z=5:z:Var:V:N !B=2 y=6:y:Var:G:L "
     "B=2 z=5 y=6"},
};
// Built-ins have number -1 and use up no number. The full form appears where a scope first makes
// the built-in, and later uses that can see it show only -1. One made in a function's scope is
// gone after it, one made by a top-level pattern binding remains for later declarations. The mark
// ! stands before a name in a pattern that matches an existing channel or constructor: in f(A, y)
// the A refers to number 1 and binds nothing, so y gets the next number, 4. A datatype's own name
// is no constructor, so as a parameter it is a new variable.
INSTANTIATE_TEST_SUITE_P(BuiltInsAndConstructors, Idents, ::testing::ValuesIn(kBuiltInsAndConstructors), rowName);

// Scopes of value expressions and declarations.
const Row kScopes[] = {
    {"let names are ground and let-bound, parameters inside a let are not",
     "f(n) = let g(y) = y\n  m = n\nwithin g(m)\n",
     "f=0:f:Fun:G:L n=1:n:Var:V:N g=2:g:Fun:G:L y=4:y:Var:V:N y=4 m=3:m:Var:G:L n=1 g=2 m=3"},
    {"let declarations refer to one another in any order", "x = let a = b\n  b = 1\nwithin a\n",
     "x=0:x:Var:G:L a=1:a:Var:G:L b=2 b=2:b:Var:G:L a=1"},
    {"a let name hides an outer one", "a = 1\nx = let a = 2 within a\n", "a=0:a:Var:G:L x=1:x:Var:G:L a=2:a2:Var:G:L a=2"},
    {"lambda parameters", "f = \\ x, y @ x\n", "f=0:f:Var:G:L x=1:x:Var:V:N y=2:y:Var:V:N x=1"},
    {"a later generator hides an earlier one", "x = {a | a <- {1}, a <- {a}}\n",
     "x=0:x:Var:G:L a=2 a=1:a:Var:V:N a=2:a2:Var:V:N a=1"},
    {"a generator's expression sees outer names, not its own", "a = {1}\nx = {a | a <- a}\n",
     "a=0:a:Var:G:L x=1:x:Var:G:L a=2 a=2:a2:Var:V:N a=0"},
    {"sequence and closure comprehensions, guards", "x = <a | a <- <1>, a > 0>\ny = {| c.i | i <- {0} |}\nchannel c : {0}\n",
     "x=0:x:Var:G:L a=3 a=3:a:Var:V:N a=3 y=1:y:Var:G:L c=2 i=4 i=4:i:Var:V:N c=2:c:Channel:G:L"},
    {"the clauses of a function have scopes of their own, numbered in turn", "f(x) = let y = x within y\nf(z) = z\n",
     "f=0:f:Fun:G:L x=1:x:Var:V:N y=2:y:Var:G:L x=1 y=2 z=3:z:Var:V:N z=3"},
    {"each argument group binds left to right", "f(a)(b, c) = c\n", "f=0:f:Fun:G:L a=1:a:Var:V:N b=2:b:Var:V:N c=3:c:Var:V:N c=3"},
    {"ranges, if, tuples, calls and operators", "f(x) = if x then (x, {x..}, <x..x>) else f(x)(x) + -x\n",
     "f=0:f:Fun:G:L x=1:x:Var:V:N x=1 x=1 x=1 x=1 x=1 f=0 x=1 x=1 x=1"},
};
// The names of a let are numbered together before its bodies, which is why they can refer to one
// another in any order: with g(y) = y and m = n, g is 2 and m is 3, while y gets 4. They are
// marked G:L like top-level names, parameters and generator variables V:N. In a comprehension the
// generators are renamed first, from left to right, and the body last, yet the dump shows the body
// first. So {a | a <- {1}, a <- {a}} begins with a=2, and the a in the second set is still 1.
INSTANTIATE_TEST_SUITE_P(Scopes, Idents, ::testing::ValuesIn(kScopes), rowName);

// Scopes of processes and the order of their operands.
const Row kProcesses[] = {
    {"an input is seen by later fields and the continuation", "channel c, d : {0}\nP = c?x!x -> d!x -> STOP\n",
     "c=0:c:Channel:G:L d=1:d:Channel:G:L P=2:P:Var:G:L c=0 x=3:x:Var:V:N x=3 d=1 x=3"},
    {"an output before the input uses the outer name", "channel c : {0}.{0}\nx = 0\nP = c!x?x -> c!x -> STOP\n",
     "c=0:c:Channel:G:L x=1:x:Var:G:L P=2:P:Var:G:L c=0 x=1 x=3:x2:Var:V:N c=0 x=3"},
    {"a guarded input's set uses the outer name", "channel c : {0}\nx = {0}\nP = c?x:x -> STOP\n",
     "c=0:c:Channel:G:L x=1:x:Var:G:L P=2:P:Var:G:L c=0 x=3:x2:Var:V:N x=1"},
    {"the alphabet of a replicated alphabetised parallel uses the generator",
     "channel c : {0}\nP = || i : {0} @ [{c.i}] STOP\n",
     "c=0:c:Channel:G:L P=1:P:Var:G:L i=2:i:Var:V:N c=0 i=2"},
    {"the alphabet of a replicated sharing comes before the generator",
     "i = {}\nP = [| i |] i : {0} @ STOP\n", "i=0:i:Var:G:L P=1:P:Var:G:L i=2:i2:Var:V:N i=0"},
    {"the links of a replicated linked parallel come before the generator",
     "channel c, d : {0}\ni = 0\nQ(x) = STOP\nP = [c.i <-> d.i] i : {0} @ Q(i)\n",
     "c=0:c:Channel:G:L d=1:d:Channel:G:L i=2:i:Var:G:L Q=3:Q:Fun:G:L x=5:x:Var:V:N P=4:P:Var:G:L i=6:i2:Var:V:N "
     "c=0 i=2 d=1 i=2 Q=3 i=6"},
    {"renaming pairs see the generator, the process does not",
     "channel c, d : {0}\ni = 0\nQ(x) = STOP\nP = Q(i) [[ c.i <- d.i | i <- {0} ]]\n",
     "c=0:c:Channel:G:L d=1:d:Channel:G:L i=2:i:Var:G:L Q=3:Q:Fun:G:L x=5:x:Var:V:N P=4:P:Var:G:L c=0 i=6 d=1 i=6 "
     "i=6:i2:Var:V:N Q=3 i=2"},
    {"a second generator sees the first", "P = ||| i : {0}, j : {i} @ STOP\n",
     "P=0:P:Var:G:L i=1:i:Var:V:N j=2:j:Var:V:N i=1"},
    {"a sharing's alphabet, then its left and right processes",
     "P = (let a = 1 within STOP) [| let b = {} within b |] (let c = 2 within STOP)\n",
     "P=0:P:Var:G:L b=1:b:Var:G:L b=1 a=2:a:Var:G:L c=3:c:Var:G:L"},
    {"alphabetised and linked parallel, exception, link comprehension",
     "channel c : {0}\nP = STOP [{c} || {c}] STOP [c <-> c] STOP [| {c} |> STOP [c.i <-> c.i | i <- {0}] STOP\n",
     "c=0:c:Channel:G:L P=1:P:Var:G:L c=0 c=0 c=0 c=0 c=0 i=2:i:Var:V:N c=0 i=2 c=0 i=2"},
    {"refinement: the left process first; the tau-priority set last",
     "assert (let a = 1 within STOP) [T= (let b = 1 within STOP)\n"
     "assert (let d = {} within STOP) [T= STOP :[tau priority over]: (let e = {} within e)\n",
     "a=0:a:Var:G:L b=1:b:Var:G:L d=2:d:Var:G:L e=3:e:Var:G:L e=3"},
    {"assertion forms; a formula's text is not renamed",
     "P = STOP\nassert P :[deadlock free [F]]\nassert P |= LTL: \"[] P\"\nassert P [FD= P\nassert 1 == 1\n",
     "P=0:P:Var:G:L P=0 P=0 P=0 P=0"},
};
// The dump follows the tree, not the order of renaming, so read scopes from the numbers. In c!x?x
// -> c!x the first output is the outer x, 1, and the last is the input, 3. The set in c?x:x is
// also the outer one. A generator reaches the alphabets of a replicated alphabetised parallel and
// the pairs of a renaming, but not the set of a replicated sharing, the links of a replicated
// linked parallel or the process being renamed. For a plain sharing the set comes first: b is 1,
// though a, which is 2, is written before it.
INSTANTIATE_TEST_SUITE_P(Processes, Idents, ::testing::ValuesIn(kProcesses), rowName);

}  // namespace
}  // namespace tarnik::rename_test
