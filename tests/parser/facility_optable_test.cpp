// The operator-table builder on toy tables: grouping, associativity, the
// order in which actions draw node ids, ambiguity messages, and the
// equivalence of shared and repeated operator runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parser/facility.h"
#include "parser/facility_toy.h"
#include "parser/optable.h"
#include "parser/primitives.h"
#include "support/fatal.h"

namespace tarnik::parser {
namespace {

using lexer::PrimToken;
using toy::describe;
using toy::Input;
using V = std::string;

// The id drawn at s, and the state after it.
std::pair<std::string, St> drawAt(const St& s) {
  // Works on a copy, so s keeps its supply and another branch starting from s draws the same
  // number. The braces below evaluate left to right: the id is taken first, then t is copied with
  // its supply already raised.
  St t = s;
  return {toy::str("#", std::to_string(takeNodeId(t.u))), t};
}

// An identifier or integer, labelled with the next node id: "a#0".
Reply<V> term(const St& s) {
  Seq q(s);
  auto t = q(alt(matchToken(PrimToken::L_Ident), matchToken(PrimToken::L_Integer)));
  if (!t) return q.fail<V>();
  auto [id, after] = drawAt(q.state());
  // Puts the raised supply back into the sequence; without this the next draw would hand out the
  // same id again.
  q.setUser(after.u);
  return q.ok(std::string((*t)->tokenString) + id);
}

// Combining actions draw the next id when they run, like the tree's
// operator nodes.
AnyParser<BinaryAction<V>> bin(PrimToken c, std::string sym, bool drawsOnMatch = false) {
  // Parses the operator token and returns an action to be run later, once both operands are known.
  // With drawsOnMatch the parser itself also draws an id as soon as it matches, which makes the
  // time of matching visible in the output.
  return [c, sym, drawsOnMatch](const St& s) -> Reply<BinaryAction<V>> {
    Seq q(s);
    if (!q(tokenOfClass(c))) return q.fail<BinaryAction<V>>();
    std::string opText = sym;
    if (drawsOnMatch) {
      auto [id, after] = drawAt(q.state());
      q.setUser(after.u);
      // Drops the "#" and marks the number with "@", so "#1" becomes "-@1" in the operator's text
      // and cannot be confused with the id of a combined node.
      opText += toy::str("@", id.substr(1));
    }
    // The id comes from the state t passed in when the action runs, not from the one at the match.
    // In "a - b - c" the pair a-b therefore draws 2 before c draws 3, and the whole draws 4. In "a
    // ^ b ^ c" the operands take 0 to 2 first.
    return q.ok(BinaryAction<V>([opText](const St& t, V x, V y) {
      auto [id, after] = drawAt(t);
      return okEmpty(after, toy::str("(", x, opText, y, ")", id));
    }));
  };
}
AnyParser<UnaryAction<V>> pre(PrimToken c, std::string sym) {
  return [c, sym](const St& s) -> Reply<UnaryAction<V>> {
    Seq q(s);
    if (!q(tokenOfClass(c))) return q.fail<UnaryAction<V>>();
    // Runs after the operand has been read, so in "- a" the operand holds id 0 and the negation id
    // 1, although the sign comes first in the input.
    return q.ok(UnaryAction<V>([sym](const St& t, V x) {
      auto [id, after] = drawAt(t);
      return okEmpty(after, toy::str("(", sym, x, ")", id));
    }));
  };
}
AnyParser<UnaryAction<V>> post(PrimToken c, std::string sym) {
  return [c, sym](const St& s) -> Reply<UnaryAction<V>> {
    Seq q(s);
    if (!q(tokenOfClass(c))) return q.fail<UnaryAction<V>>();
    // Differs from the prefix action in placing the symbol after the operand. In "- a !" it
    // receives the finished prefix node, so the result is ((-a#0)#1!)#2.
    return q.ok(UnaryAction<V>([sym](const St& t, V x) {
      auto [id, after] = drawAt(t);
      return okEmpty(after, toy::str("(", x, sym, ")", id));
    }));
  };
}

// Labels for the operators of kLabelled. None of the three words occurs in an expected message:
// the rows on that table show "expecting operator" or no expectation at all.
const ErrorText kMinus{"minus"};
const ErrorText kHash{"hash"};
const ErrorText kBang{"bang"};

// Short forms for table entries, one for each associativity; the operators they build draw an id
// only when their action runs.
OperatorEntry<V> L(PrimToken c, const char* s) { return infixM<V>(bin(c, s), Assoc::AssocLeft); }
OperatorEntry<V> R(PrimToken c, const char* s) { return infixM<V>(bin(c, s), Assoc::AssocRight); }
OperatorEntry<V> N(PrimToken c, const char* s) { return infixM<V>(bin(c, s), Assoc::AssocNone); }

const OperatorTable<V> kLeft{{L(PrimToken::T_minus, "-")}};
const OperatorTable<V> kRight{{R(PrimToken::T_hat, "^")}};
const OperatorTable<V> kNon{{N(PrimToken::T_eq, "==")}};
// Two associativities on one level: either operator works alone, but using both in a row is
// ambiguous.
const OperatorTable<V> kMixed{{R(PrimToken::T_hat, "^"), L(PrimToken::T_plus, "+")}};
const OperatorTable<V> kAffix{{prefixM<V>(pre(PrimToken::T_minus, "-")), postfixM<V>(post(PrimToken::T_exclamation, "!"))}};
const OperatorTable<V> kLabelled{{infixM<V>(label(kMinus, bin(PrimToken::T_minus, "-")), Assoc::AssocLeft),
                                  prefixM<V>(label(kHash, pre(PrimToken::T_hash, "#"))),
                                  postfixM<V>(label(kBang, post(PrimToken::T_exclamation, "!")))}};
// Levels run from tightest to loosest, so "a + b * c" groups b * c first even though + is met
// earlier.
const OperatorTable<V> kTwoLevels{{L(PrimToken::T_times, "*")}, {L(PrimToken::T_plus, "+")}};
// Draws an id at every match of the operator. A minus parsed twice with the state carried on would
// shift the later numbers, so the row on this table checks that the second run in Repeated mode
// leaves no mark.
const OperatorTable<V> kDrawingOp{{infixM<V>(bin(PrimToken::T_minus, "-", true), Assoc::AssocLeft)}};
// No level at all, while the next table has one level without operators. Both must behave like the
// bare operand.
const OperatorTable<V> kNoLevels{};
const OperatorTable<V> kEmptyLevel{{}};

struct Row {
  const char* what;
  const OperatorTable<V>* table;
  const char* input;
  const char* expected;
};

// On success the number after "@" is one less than next. An ambiguous chain is no failure: "a == b
// == c" succeeds with a == b, stops at next=3 and leaves the second "==" unread. The complaint
// stays in the reply's error.
const Row kRows[] = {
    {"left chain", &kLeft, "a - b - c", "COK v=((a#0-b#1)#2-c#3)#4 next=5 @4: ;unexpected end of input"},
    {"right chain", &kRight, "a ^ b ^ c", "COK v=(a#0^(b#1^c#2)#3)#4 next=5 @4: ;unexpected end of input"},
    {"non-associative", &kNon, "a == b", "COK v=(a#0==b#1)#2 next=3 @2: ;unexpected end of input"},
    {"non-associative twice", &kNon, "a == b == c",
     "COK v=(a#0==b#1)#2 next=3 @2: ;ambiguous use of a non associative operator"},
    {"right then left", &kMixed, "a ^ b + c",
     "COK v=(a#0^b#1)#2 next=3 @2: ;unexpected '+';ambiguous use of a left associative operator"},
    {"left then right", &kMixed, "a + b ^ c",
     "COK v=(a#0+b#1)#2 next=3 @2: ;unexpected '^';ambiguous use of a right associative operator"},
    {"left alone", &kMixed, "a + b", "COK v=(a#0+b#1)#2 next=3 @2: ;unexpected end of input"},
    {"right alone", &kMixed, "a ^ b", "COK v=(a#0^b#1)#2 next=3 @2: ;unexpected end of input"},
    {"prefix and postfix", &kAffix, "- a !", "COK v=((-a#0)#1!)#2 next=3 @2: unknown parse error"},
    {"second prefix", &kAffix, "- - a", "CERR @0: ;unexpected '-'"},
    {"second postfix left in the input", &kAffix, "a ! !", "COK v=(a#0!)#1 next=2 @1: unknown parse error"},
    {"postfix choice at the end", &kAffix, "a", "COK v=a#0 next=1 @0: ;unexpected end of input"},
    {"operand then no operator", &kLabelled, "a )", "COK v=a#0 next=1 @0: ;unexpected ')';expecting operator"},
    {"operator without operand", &kLeft, "a -", "CERR @1: ;unexpected end of input"},
    {"first operand fails, unlabelled", &kLabelled, ")", "EERR @1: ;unexpected ')'"},
    {"tighter level first", &kTwoLevels, "a + b * c", "COK v=(a#0+(b#1*c#2)#3)#4 next=5 @4: ;unexpected end of input"},
    {"looser level last", &kTwoLevels, "a * b + c",
     "COK v=((a#0*b#1)#2+c#3)#4 next=5 @4: ;unexpected end of input;expecting operator"},
    {"operator parser drawing ids", &kDrawingOp, "a - b - c",
     "COK v=((a#0-@1b#2)#3-@4c#5)#6 next=5 @4: ;unexpected end of input"},
    {"no levels", &kNoLevels, "a b", "COK v=a#0 next=1 @0: unknown parse error"},
};

// Each call builds a fresh input and parser, so the two modes cannot influence each other through
// leftover state.
std::string runRow(const OperatorTable<V>& table, const std::string& input, OperatorRuns runs) {
  Input in(input);
  const AnyParser<V> p = buildExpressionParser<V>(table, term, runs);
  return describe(p(in.start()));
}

TEST(FacilityOperatorTable, Rows) {
  for (const Row& row : kRows) {
    // Both modes are held to the same expected string, so each row also checks that they agree.
    for (OperatorRuns runs : {OperatorRuns::Shared, OperatorRuns::Repeated}) {
      EXPECT_EQ(runRow(*row.table, row.input, runs), row.expected)
          << row.what << " on \"" << row.input << "\"" << (runs == OperatorRuns::Shared ? "" : " (repeated runs)");
    }
  }
}

TEST(FacilityOperatorTable, EmptyLevelAddsNoVisibleItem) {
  // The operand's error when the parse cannot continue after it.
  for (const OperatorTable<V>* t : {&kNoLevels, &kEmptyLevel}) {
    Input in("a b");
    // Demands a "+" that is not there, which turns the leftover error of a successful operand into
    // a visible failure. An empty level that labelled its missing operators would add an
    // "expecting operator" line.
    auto p = then(buildExpressionParser<V>(*t, term), tokenOfClass(PrimToken::T_plus));
    EXPECT_EQ(describe(p(in.start())), "CERR @0: ;unexpected 'b'");
  }
}

// Tables with every kind of operator parser: backtracking, failing after
// consuming, succeeding without consuming; with every mix of kinds.
std::vector<OperatorTable<V>> oddTables() {
  // attempt gives the first "+" back when no second one follows. The next parser has no attempt,
  // so "*" without ";" fails with input consumed.
  const AnyParser<BinaryAction<V>> plusPlus = attempt(then(tokenOfClass(PrimToken::T_plus), bin(PrimToken::T_plus, "++")));
  const AnyParser<BinaryAction<V>> starSemi = then(tokenOfClass(PrimToken::T_times), bin(PrimToken::T_semicolon, "*;"));
  // Succeeds without consuming when an integer is next, so "a 1" is joined as if an operator stood
  // between the two.
  const AnyParser<BinaryAction<V>> juxtapose = then(lookAhead(tokenOfClass(PrimToken::L_Integer)),
                                                    pure(BinaryAction<V>([](const St& t, V x, V y) {
                                                      auto [id, after] = drawAt(t);
                                                      return okEmpty(after, toy::str("(", x, " ", y, ")", id));
                                                    })));
  // Four tables that spread these parsers over different levels and associativities, with the
  // affix operators sharing a level with infix ones or standing on another.
  return {
      {{R(PrimToken::T_hat, "^"), L(PrimToken::T_minus, "-"), N(PrimToken::T_eq, "=="),
        prefixM<V>(pre(PrimToken::T_hash, "#")), postfixM<V>(post(PrimToken::T_exclamation, "!"))}},
      {{infixM<V>(plusPlus, Assoc::AssocLeft), infixM<V>(starSemi, Assoc::AssocNone), R(PrimToken::T_hat, "^")},
       {L(PrimToken::T_minus, "-"), infixM<V>(juxtapose, Assoc::AssocLeft)}},
      {{infixM<V>(juxtapose, Assoc::AssocRight), N(PrimToken::T_minus, "-")},
       {prefixM<V>(pre(PrimToken::T_minus, "-")), L(PrimToken::T_eq, "==")},
       {N(PrimToken::T_hat, "^"), postfixM<V>(post(PrimToken::T_exclamation, "!"))}},
      {{L(PrimToken::T_minus, "-"), L(PrimToken::T_plus, "+")}, {L(PrimToken::T_eq, "==")}},
  };
}

// Everything a caller can see of a run, or the fatal error's text.
std::string observe(const AnyParser<V>& p, const Input& in) {
  // A fatal error counts as an outcome too: both modes have to raise it, with the same text.
  try {
    Reply<V> r = p(in.start());
    // describe shows only the column of the error, so line and token index are added to catch
    // positions that differ elsewhere.
    std::string s = toy::str(describe(r), " pos=", std::to_string(r.err.pos.line), "/", std::to_string(r.err.pos.tokenIndex));
    // Only for a success, which has read at least one operand, so there is a last token to show.
    if (r.ok) s += toy::str(" ids=", std::to_string(r.st.u.nodeIdSupply), " last=", std::string(r.st.u.lastTok->tokenString));
    return s;
  } catch (const support::FatalError& e) {
    return std::string("fatal: ") + e.what();
  }
}

// Every input of up to maxLen words of the alphabet.
std::vector<std::string> allInputs(const std::vector<const char*>& alphabet, std::size_t maxLen) {
  // Grows the list by length, starting from the empty input. With two words and maxLen 2 it yields
  // 1 + 2 + 4 = 7 inputs.
  std::vector<std::string> inputs{""};
  for (std::size_t len = 0, from = 0; len < maxLen; ++len) {
    // Fixed before the loop appends; otherwise the strings just added would be extended in the
    // same round and the loop would not end.
    const std::size_t to = inputs.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char* w : alphabet) inputs.push_back(inputs[i] + (inputs[i].empty() ? "" : " ") + w);
    from = to;
  }
  return inputs;
}

TEST(FacilityOperatorTable, SharedRunsChangeNothing) {
  // Ten words up to length 4 give 1 + 10 + 100 + 1000 + 10000 = 11111 inputs.
  std::vector<std::string> inputs = allInputs({"a", "1", "-", "^", "==", "+", "!", "#", "*", ";"}, 4);
  // Four blanks mean five words, so this adds the 6^5 = 7776 longest inputs of the smaller
  // alphabet; the shorter ones are already in the list.
  for (std::string& longer : allInputs({"a", "1", "-", "^", "==", "+"}, 5))
    if (std::count(longer.begin(), longer.end(), ' ') == 4) inputs.push_back(std::move(longer));
  for (const OperatorTable<V>& t : oddTables()) {
    const AnyParser<V> shared = buildExpressionParser<V>(t, term, OperatorRuns::Shared);
    const AnyParser<V> repeated = buildExpressionParser<V>(t, term, OperatorRuns::Repeated);
    for (const std::string& input : inputs) {
      Input in(input);
      // ASSERT stops at the first difference, since one fault could otherwise print thousands of
      // lines.
      ASSERT_EQ(observe(shared, in), observe(repeated, in)) << "\"" << input << "\"";
    }
  }
}

TEST(FacilityOperatorTable, SharedRunsRunEachOperatorOncePerState) {
  // Held by shared_ptr because the parser is copied into the table: every copy has to count on the
  // same number.
  auto runs = std::make_shared<int>(0);
  const AnyParser<BinaryAction<V>> counted = [runs](const St& s) {
    ++*runs;
    return bin(PrimToken::T_minus, "-")(s);
  };
  const OperatorTable<V> t{{infixM<V>(counted, Assoc::AssocLeft)}};
  Input in("a - b - c");
  buildExpressionParser<V>(t, term, OperatorRuns::Shared)(in.start());
  // The run after c finds the end of the input and fails, but it counts as well.
  EXPECT_EQ(*runs, 3);  // after a, after b, after c
  *runs = 0;
  buildExpressionParser<V>(t, term, OperatorRuns::Repeated)(in.start());
  EXPECT_EQ(*runs, 4);  // the first also inside the right chain's check
}

TEST(FacilityOperatorTable, LongLeftChainsDoNotRecurse) {
  // A chain far longer than the default stack could hold as recursion.
  const AnyParser<std::int64_t> one = map(matchToken(PrimToken::L_Ident), [](const lexer::Token*) { return std::int64_t{1}; });
  const AnyParser<BinaryAction<std::int64_t>> add = map(tokenOfClass(PrimToken::T_minus), [](Unit) {
    // Passes t on unchanged and draws no id, which leaves the value as the only result of the
    // chain.
    return BinaryAction<std::int64_t>([](const St& t, std::int64_t x, std::int64_t y) { return okEmpty(t, x + y); });
  });
  const OperatorTable<std::int64_t> t{{infixM<std::int64_t>(add, Assoc::AssocLeft)}};
  std::string input = "a";
  // Makes 200,001 operands and 200,000 operators, 400,001 tokens in all.
  for (int i = 0; i < 200'000; ++i) input += " - a";
  Input in(input);
  // Called directly, without the large-stack runner, so the builder has to handle the chain in a
  // loop.
  Reply<std::int64_t> r = buildExpressionParser<std::int64_t>(t, one)(in.start());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(*r.value, 200'001);
  // The sum alone would not show unread tokens at the end; the index has to reach the size of the
  // input.
  EXPECT_EQ(r.st.idx, in.in.size());
}

}  // namespace
}  // namespace tarnik::parser
