// The facility's rules, one row per outcome and combinator: what a reply
// consumes, yields and reports (error position column and rendered message).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "parser/facility.h"
#include "parser/primitives.h"
#include "parser/facility_toy.h"
#include "support/fatal.h"

namespace tarnik::parser {
namespace {

using lexer::PrimToken;
using toy::describe;
using toy::Input;

// Runs small grammars built from the parser's combinators over short token texts and compares the
// whole reply, flattened to one string, with an expected string. The productions at the top
// recognise one token each; the helpers after them join productions, or expose parser state as
// text so that a row can check what was undone. An adapter hides each grammar's value type, which
// lets one table hold them all and one test walk it. Separate tests cover what a string comparison
// does not: full positions, endless repetition and exhaustion of the node ids.
const ErrorText kA{"A"};
const ErrorText kB{"B"};
const ErrorText kC{"C"};
const ErrorText kOuter{"outer"};
const ErrorText kInner{"inner"};
const ErrorText kHidden{""};
const ErrorText kBoom{"boom"};

// Copies the token's characters into a std::string, the value type that cat joins. The token is
// dereferenced unchecked, so t must not be null.
std::string text(const lexer::Token* t) { return std::string(t->tokenString); }

// Toy productions, all yielding text.
const auto ident = map(matchToken(PrimToken::L_Ident), text);
// The label is what puts "expecting A" into a message; the bare ident reports just the unexpected
// token. A, B and C match different token classes, so no token satisfies two of them and a row
// shows which alternative ran.
const auto A = label(kA, ident);
const auto B = label(kB, map(matchToken(PrimToken::L_Integer), text));
const auto C = label(kC, map(matchToken(PrimToken::T_semicolon), text));
// Has no label, so a mismatch adds an "unexpected" line and no "expecting" line. The Unit result
// is mapped to text so that cat can append it.
const auto plus = map(tokenOfClass(PrimToken::T_plus), [](Unit) { return std::string("+"); });
// Yields Unit, which suffices for a separator because the lists keep the items alone.
const auto comma = tokenOfClass(PrimToken::T_comma);

// p then q, values concatenated.
template <class P, class Q>
auto cat(P p, Q q) {
  // Captures copies of p and q, so the combined production does not depend on the arguments'
  // lifetime. The Seq carries state, consumption and hints from step to step, which is why both
  // productions run through z.
  return [p, q](const St& s) -> Reply<std::string> {
    Seq z(s);
    auto x = z(p);
    if (!x) return z.fail<std::string>();
    auto y = z(q);
    // Fails through z instead of passing on q's own reply. For ident then plus on "x y", plus
    // consumes nothing, yet the whole is a consumed failure because ident took x.
    if (!y) return z.fail<std::string>();
    return z.ok(*x + *y);
  };
}
// p's value, or "" when p failed without consuming.
template <class P>
auto opt(P p) {
  // An empty failure of p becomes a success that keeps p's error as a hint. That is how opt(A)
  // followed by B reports "expecting A or B" on "+".
  return option(std::string(), p);
}
// The texts of a list, concatenated.
template <class P>
auto joined(P p) {
  // Lets a repetition serve as a step of cat, whose steps must yield strings.
  return map(p, [](std::vector<std::string> xs) {
    std::string s;
    for (const auto& x : xs) s += x;
    return s;
  });
}
// Draws a node id; yields nothing.
Reply<std::string> draw(const St& s) {
  // The incoming state is const, so the id is taken from a copy, and that copy must be returned
  // for the next step to see the advanced supply. In alt(cat(draw, A), idNow) on "+", draw moves
  // the supply from 0 to 1, A fails empty, and idNow starts again from the original state and
  // prints 0.
  St t = s;
  takeNodeId(t.u);
  return okEmpty(t, std::string());
}
// The next node id, and the last token matched.
Reply<std::string> idNow(const St& s) { return okEmpty(s, std::to_string(s.u.nodeIdSupply)); }
Reply<std::string> lastNow(const St& s) {
  // Before any match lastTok points to a sentinel token. It gets a text of its own so that a row
  // can tell an undone match from a real token.
  return okEmpty(s, s.u.lastTok->isSentinel() ? std::string("<none>") : std::string(s.u.lastTok->tokenString));
}
// A choice over no alternatives fails without consuming and without any error item. The label rows
// need such a failure to show that a label adds nothing when there is no item to replace.
Reply<std::string> nothing(const St& s) { return runChoice(std::vector<AnyParser<std::string>>{}, s); }

struct Row {
  const char* what;
  // Type-erased, because every grammar has its own type and value type.
  std::function<std::string(const St&)> run;
  const char* input;
  // C or E tells whether input was consumed, OK or ERR the result, v the value and next the index
  // of the next token. The number after @ is the column of the error position: 1 before any match,
  // afterwards the id of the token matched last. A ';' stands for a line break in the message.
  const char* expected;
};

template <class P>
std::function<std::string(const St&)> D(P p) {
  // The production is held by copy, so a row may be given a temporary.
  return [p](const St& s) { return describe(p(s)); };
}

// Positions name the last token matched, not the offending one. Take A, opt(C), B on "x +": A
// matches x, id 0; opt(C) succeeds empty at '+' and leaves the hint C; B fails there and merges,
// giving "CERR @0" with "expecting C or B". With plus as the last step, '+' is matched, so the
// hint is dropped and the position becomes @1.
const Row kRows[] = {
    // Token primitives: a match moves the position to the token's id.
    {"token match", D(ident), "x", "COK v=x next=1 @0: unknown parse error"},
    {"token mismatch", D(ident), "+", "EERR @1: ;unexpected '+'"},
    {"token at end", D(ident), "", "EERR @1: ;unexpected end of input"},
    {"quote not escaped", D(ident), "it's", "EERR @1: ;unexpected 'it's'"},
    {"any token", D(map(anyToken, text)), "+", "COK v=+ next=1 @0: unknown parse error"},
    {"any token at end", D(map(anyToken, text)), "", "EERR @1: ;unexpected end of input"},
    {"end of input", D(endOfInput), "", "EOK v=() next=0 @1: ;unexpected end of input;expecting end of input"},
    {"end of input, token left", D(endOfInput), "x", "EERR @1: ;unexpected 'x';expecting end of input"},
    {"end of input after a token", D(then(ident, endOfInput)), "x y", "CERR @0: ;unexpected 'y';expecting end of input"},

    // Sequence: an empty step merges into the hint; a consuming step replaces it.
    {"seq ok", D(cat(ident, ident)), "x y", "COK v=xy next=2 @1: unknown parse error"},
    {"seq fails after consuming", D(cat(ident, plus)), "x y", "CERR @0: ;unexpected 'y'"},
    {"seq empty then empty failure", D(cat(opt(A), B)), "+", "EERR @1: ;unexpected '+';expecting A or B"},
    {"seq hint merged into failure", D(cat(cat(A, opt(C)), B)), "x +", "CERR @0: ;unexpected '+';expecting C or B"},
    {"seq hint dropped by consuming step", D(cat(cat(A, opt(C)), plus)), "x +", "COK v=x+ next=2 @1: unknown parse error"},

    // Alternative: the second only after an empty failure, from the same state.
    {"alt first wins", D(alt(A, B)), "x", "COK v=x next=1 @0: unknown parse error"},
    {"alt second wins", D(alt(A, B)), "7", "COK v=7 next=1 @0: unknown parse error"},
    {"alt both fail empty", D(alt(A, B)), "+", "EERR @1: ;unexpected '+';expecting A or B"},
    {"alt first fails consuming", D(alt(cat(A, plus), cat(A, A))), "x x", "CERR @0: ;unexpected 'x'"},
    {"alt first succeeds empty", D(alt(pure(std::string("p")), A)), "x", "EOK v=p next=0 @1: unknown parse error"},
    {"alt second empty success keeps hint", D(alt(A, opt(B))), "+",
     "EOK v= next=0 @1: ;unexpected '+';expecting A or B"},
    {"alt undoes node ids", D(alt(cat(draw, A), idNow)), "+", "EOK v=0 next=0 @1: ;unexpected '+';expecting A"},
    {"alt after try undoes node ids", D(alt(attempt(cat(draw, cat(A, plus))), idNow)), "x x",
     "EOK v=0 next=0 @1: ;unexpected 'x'"},
    {"alt after try undoes lastTok", D(alt(attempt(cat(A, plus)), lastNow)), "x y",
     "EOK v=<none> next=0 @1: ;unexpected 'y'"},

    // Choice.
    {"choice of none", D(nothing), "x", "EERR @1: unknown parse error"},
    {"choice all empty", D(choice(A, B, C)), "+", "EERR @1: ;unexpected '+';expecting A, B or C"},
    {"choice list", D(choiceOf<std::string>({A, B, C})), ";", "COK v=; next=1 @0: unknown parse error"},
    {"choice list all empty", D(choiceOf<std::string>({A, B, C})), "+", "EERR @1: ;unexpected '+';expecting A, B or C"},

    // Backtracking: a consumed failure becomes empty, positioned at the start.
    {"try consumed failure", D(attempt(cat(A, plus))), "x y", "EERR @1: ;unexpected 'y'"},
    {"try then next alternative", D(alt(attempt(cat(A, plus)), cat(A, A))), "x y",
     "COK v=xy next=2 @1: unknown parse error"},
    {"try keeps the attempt's items first", D(alt(attempt(cat(A, plus)), B)), "x y",
     "EERR @1: ;unexpected 'y';expecting B"},
    {"try leaves success", D(attempt(cat(A, plus))), "x +", "COK v=x+ next=2 @1: unknown parse error"},

    // Labels: only outcomes that consumed nothing; the outermost wins.
    {"label empty failure", D(label(kOuter, A)), "+", "EERR @1: ;unexpected '+';expecting outer"},
    {"label nested", D(label(kOuter, label(kInner, A))), "+", "EERR @1: ;unexpected '+';expecting outer"},
    {"label replaces every expected item", D(label(kOuter, alt(A, B))), "+", "EERR @1: ;unexpected '+';expecting outer"},
    {"label after consuming", D(label(kOuter, cat(A, plus))), "x x", "CERR @0: ;unexpected 'x'"},
    {"label empty success with items", D(label(kOuter, opt(A))), "+", "EOK v= next=0 @1: ;unexpected '+';expecting outer"},
    {"label empty success without items", D(label(kOuter, pure(std::string("p")))), "+",
     "EOK v=p next=0 @1: unknown parse error"},
    {"label keeps messages", D(label(kOuter, fail<std::string>(kBoom))), "x", "EERR @1: ;expecting outer;boom"},
    {"label keeps unexpected", D(label(kOuter, endOfInput)), "x", "EERR @1: ;unexpected 'x';expecting outer"},
    {"empty label is not shown", D(label(kHidden, A)), "+", "EERR @1: ;unexpected '+'"},
    {"empty label still counts as an item", D(label(kOuter, opt(label(kHidden, nothing)))), "+",
     "EOK v= next=0 @1: ;expecting outer"},
    {"no item, no label", D(label(kOuter, opt(nothing))), "+", "EOK v= next=0 @1: unknown parse error"},

    // Failing with a text.
    {"fail", D(fail<std::string>(kBoom)), "x", "EERR @1: ;boom"},
    {"fail after a token", D(cat(ident, fail<std::string>(kBoom))), "x", "CERR @0: ;boom"},

    // Repetition: the attempt that stops it gives the hint, alone.
    {"many none", D(many(A)), "+", "EOK v=[] next=0 @1: ;unexpected '+';expecting A"},
    {"many some", D(many(A)), "x y +", "COK v=[x,y] next=2 @1: ;unexpected '+';expecting A"},
    {"many item fails consuming", D(many(cat(A, plus))), "x + y", "CERR @2: ;unexpected end of input"},
    {"many drops the last item's hint", D(cat(joined(many(cat(A, opt(C)))), B)), "x +",
     "CERR @0: ;unexpected '+';expecting A or B"},
    {"many1 none", D(many1(A)), "+", "EERR @1: ;unexpected '+';expecting A"},
    {"many1 some", D(many1(A)), "x y", "COK v=[x,y] next=2 @1: ;unexpected end of input;expecting A"},
    {"skipMany", D(skipMany(A)), "x y +", "COK v=() next=2 @1: ;unexpected '+';expecting A"},

    // Separated lists: a separator must be followed by an item.
    {"sepBy1 one", D(sepBy1(A, comma)), "x", "COK v=[x] next=1 @0: ;unexpected end of input"},
    {"sepBy1 several", D(sepBy1(A, comma)), "x , y", "COK v=[x,y] next=3 @2: ;unexpected end of input"},
    {"sepBy1 trailing separator", D(sepBy1(A, comma)), "x ,", "CERR @1: ;unexpected end of input;expecting A"},
    {"sepBy1 none", D(sepBy1(A, comma)), "+", "EERR @1: ;unexpected '+';expecting A"},
    {"sepBy none", D(sepBy(A, comma)), "+", "EOK v=[] next=0 @1: ;unexpected '+';expecting A"},

    // Optional parts.
    {"optionMaybe absent", D(optionMaybe(A)), "+", "EOK v=Nothing next=0 @1: ;unexpected '+';expecting A"},
    {"optionMaybe present", D(optionMaybe(A)), "x", "COK v=Just x next=1 @0: unknown parse error"},
    {"optionMaybe consumed failure", D(optionMaybe(cat(A, plus))), "x x", "CERR @0: ;unexpected 'x'"},
    {"skipOptional absent", D(skipOptional(A)), "+", "EOK v=() next=0 @1: ;unexpected '+';expecting A"},

    // Enclosing.
    {"between", D(between(tokenOfClass(PrimToken::T_openParen), tokenOfClass(PrimToken::T_closeParen), A)), "( x )",
     "COK v=x next=3 @2: unknown parse error"},
    {"between unclosed", D(between(tokenOfClass(PrimToken::T_openParen), tokenOfClass(PrimToken::T_closeParen), A)),
     "( x", "CERR @1: ;unexpected end of input"},

    // Look-ahead: a success puts input, position and user state back.
    {"lookAhead success", D(lookAhead(cat(A, A))), "x y", "EOK v=xy next=0 @1: unknown parse error"},
    {"lookAhead undoes node ids", D(cat(lookAhead(cat(draw, A)), idNow)), "x", "EOK v=x0 next=0 @1: unknown parse error"},
    {"lookAhead consumed failure", D(lookAhead(cat(A, plus))), "x y", "CERR @0: ;unexpected 'y'"},
    {"lookAhead empty failure", D(lookAhead(A)), "+", "EERR @1: ;unexpected '+';expecting A"},
};

TEST(FacilityCombinators, Rules) {
  for (const Row& row : kRows) {
    // A fresh Input for each row keeps node ids and matched tokens from carrying over. It must
    // live until the reply has been turned into text, since the state refers to its tokens.
    Input in(row.input);
    // A non-fatal check, so one wrong row does not hide the results of those after it.
    EXPECT_EQ(row.run(in.start()), row.expected) << row.what << " on \"" << row.input << "\"";
  }
}

TEST(FacilityCombinators, PositionNamesTheTokenByIdAndIndex) {
  // Blank tokens are filtered out; ids and indices count them.
  Input in("x ~ y ~ ~ z");
  // Takes x, y and z, then stops at the end of input with a success.
  auto r = many(ident)(in.start());
  ASSERT_TRUE(r.ok);
  // In the filtered input z has index 2, but the position counts the complete list, where x is 0,
  // y is 2 and z is 5. Line -1 marks a position whose column is a token id.
  EXPECT_EQ(r.st.pos, (Pos{-1, 5, 5}));
  EXPECT_EQ(r.st.u.lastTok->tokenString, "z");
  // The attempt that stopped the repetition failed beyond z, yet its hint is placed at z, the last
  // token matched.
  EXPECT_EQ(r.err.pos, (Pos{-1, 5, 5}));
  // Before any match: line 1, column 1, no token.
  EXPECT_EQ(in.start().pos, (Pos{1, 1, -1}));
}

// Such a loop would never advance and so never end. It is reported by an exception, not by a
// failed reply that an alternative could absorb.
TEST(FacilityCombinators, RepeatingAParserThatConsumesNothingIsFatal) {
  Input in("x");
  EXPECT_THROW(many(pure(std::string()))(in.start()), support::FatalError);
  // The first item consumes x. The next round then succeeds with an empty separator and an empty
  // item at the end of input, so the round as a whole makes no progress.
  EXPECT_THROW(sepBy1(opt(A), pure(Unit{}))(in.start()), support::FatalError);
}

TEST(FacilityCombinators, NodeIdSupplyNeverWraps) {
  PState u = initialPState;
  // Starts one below the maximum, so that one id can still be drawn before the limit.
  u.nodeIdSupply = std::numeric_limits<std::int64_t>::max() - 1;
  EXPECT_EQ(takeNodeId(u), std::numeric_limits<std::int64_t>::max() - 1);
  // The supply now stands at the maximum. Drawing it would need an increment past the range of
  // int64, which is undefined for signed integers, so the maximum itself is never handed out.
  EXPECT_THROW(takeNodeId(u), support::FatalError);
}

}  // namespace
}  // namespace tarnik::parser
