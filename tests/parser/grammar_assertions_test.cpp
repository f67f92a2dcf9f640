// The five assertion forms, their token readers and the formula strings.
#include <optional>
#include <string>

#include "parser/assertions.h"
#include "parser/grammar_support.h"
#include "support/fatal.h"

namespace tarnik::grammar_test {
namespace {

struct Row {
  const char* src;
  const char* decls;
};

// One fixture for all suites below; the suites only group the rows, and every row goes through the
// same test body.
class AssertionTrees : public testing::TestWithParam<Row> {};

// Compares the printed tree with node ids but without locations, which have a test of their own
// further down.
TEST_P(AssertionTrees, ParseTo) { EXPECT_EQ(parseText(GetParam().src).decls(), GetParam().decls) << GetParam().src; }

// The left operand P as it prints in most rows: its identifier draws id 0 and the Var around it id
// 1, so whatever follows starts at 2. The literal is joined to its neighbours by the preprocessor.
#define PQ R"(Var(Ident("P")#0)#1,)"
// Ids follow completion: P takes 0 and 1, the operator 2, Q 3 and 4, the assertion 5 and the
// declaration around it 6.
INSTANTIATE_TEST_SUITE_P(
    Refinement, AssertionTrees,
    testing::Values(
        Row{"assert P [T= Q", "[Assert(AssertRefine(False," PQ R"(Trace#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [F= Q", "[Assert(AssertRefine(False," PQ R"(Failure#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [FD= Q", "[Assert(AssertRefine(False," PQ R"(FailureDivergence#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [R= Q", "[Assert(AssertRefine(False," PQ R"(RefusalTesting#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [RD= Q", "[Assert(AssertRefine(False," PQ R"(RefusalTestingDiv#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [V= Q", "[Assert(AssertRefine(False," PQ R"(RevivalTesting#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [VD= Q", "[Assert(AssertRefine(False," PQ R"(RevivalTestingDiv#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert P [TP= Q", "[Assert(AssertRefine(False," PQ R"(TauPriorityOp#2,Var(Ident("Q")#3)#4)#5)#6])"},
        // The operator may stand on another line than P and Q.
        Row{"assert P\n  [T=\n  Q", "[Assert(AssertRefine(False," PQ R"(Trace#2,Var(Ident("Q")#3)#4)#5)#6])"}));

// Each "not" flips the flag, so two of them give False again. Negation draws no id: P still starts
// at 0. The bytes C2 AC are the UTF-8 form of the sign for logical not, accepted like the word.
INSTANTIATE_TEST_SUITE_P(
    Negation, AssertionTrees,
    testing::Values(
        Row{"assert not P [F= Q", "[Assert(AssertRefine(True," PQ R"(Failure#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert not not P [F= Q", "[Assert(AssertRefine(False," PQ R"(Failure#2,Var(Ident("Q")#3)#4)#5)#6])"},
        Row{"assert \xC2\xAC P :[ deterministic ]", "[Assert(AssertModelCheck(True," PQ "Deterministic#2,Nothing)#3)#4]"},
        Row{"assert not P |= LTL: \"F a\"", "[Assert(AssertLTLCTL(True," PQ R"(LTL#2,"F a")#3)#4])"}));

// The formula is stored without its quotes and has no id of its own, so the assertion takes 3
// right after the logic's 2. The first row needs the delimiter x because its text contains a
// bracket followed by a quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    TemporalLogic, AssertionTrees,
    testing::Values(Row{"assert P |= LTL: \"G (a -> F b)\"", "[Assert(AssertLTLCTL(False," PQ R"x(LTL#2,"G (a -> F b)")#3)#4])x"},
                    Row{"assert P |= CTL: \"AG a\"", "[Assert(AssertLTLCTL(False," PQ R"(CTL#2,"AG a")#3)#4])"},
                    Row{"assert P |= LTL: \"\"", "[Assert(AssertLTLCTL(False," PQ R"(LTL#2,"")#3)#4])"}));

// An extension in brackets is a node with its own id, which moves the assertion from 3 to 4 and
// the declaration from 4 to 5. "divergence free" yields the same LivelockFree node as "livelock
// free", and a hyphen may replace the blank.
INSTANTIATE_TEST_SUITE_P(
    ModelCheck, AssertionTrees,
    testing::Values(
        Row{"assert P :[ deadlock free ]", "[Assert(AssertModelCheck(False," PQ "DeadlockFree#2,Nothing)#3)#4]"},
        Row{"assert P :[deadlock-free [F]]", "[Assert(AssertModelCheck(False," PQ "DeadlockFree#2,Just(F#3))#4)#5]"},
        Row{"assert P :[ deterministic [FD] ]", "[Assert(AssertModelCheck(False," PQ "Deterministic#2,Just(FD#3))#4)#5]"},
        Row{"assert P :[ livelock free ]", "[Assert(AssertModelCheck(False," PQ "LivelockFree#2,Nothing)#3)#4]"},
        Row{"assert P :[ divergence free [T] ]", "[Assert(AssertModelCheck(False," PQ "LivelockFree#2,Just(T#3))#4)#5]"}));

// The clause after Q changes how the operator is read: "[T=" gives TauTrace here but Trace in a
// plain refinement. "over" may be left out. The bytes E2 8A 91 are the UTF-8 refinement sign and
// give the same node as "[=". E takes ids 5 and 6, so the assertion gets 7.
INSTANTIATE_TEST_SUITE_P(
    TauPriority, AssertionTrees,
    testing::Values(
        Row{"assert P [T= Q :[ tau priority over ]: E",
            "[Assert(AssertTauPrio(False," PQ R"(TauTrace#2,Var(Ident("Q")#3)#4,Var(Ident("E")#5)#6)#7)#8])"},
        Row{"assert P [T= Q :[ tau priority ]: E",
            "[Assert(AssertTauPrio(False," PQ R"(TauTrace#2,Var(Ident("Q")#3)#4,Var(Ident("E")#5)#6)#7)#8])"},
        Row{"assert P [= Q :[tau-priority-over]: E",
            "[Assert(AssertTauPrio(False," PQ R"(TauRefine#2,Var(Ident("Q")#3)#4,Var(Ident("E")#5)#6)#7)#8])"},
        Row{"assert not P \xE2\x8A\x91 Q :[ tau priority ]: E",
            "[Assert(AssertTauPrio(True," PQ R"(TauRefine#2,Var(Ident("Q")#3)#4,Var(Ident("E")#5)#6)#7)#8])"}));

// Any other expression becomes a boolean assertion. The integer is a single node, so the assertion
// has id 1 there, against 2 after a variable, which takes two ids.
INSTANTIATE_TEST_SUITE_P(Boolean, AssertionTrees,
                         testing::Values(Row{"assert E", R"([Assert(AssertBool(Var(Ident("E")#0)#1)#2)#3])"},
                                         Row{"assert 1", R"([Assert(AssertBool(IntExp(1)#0)#1)#2])"}));
#undef PQ

TEST(GrammarAssertions, LocationsOfTheNodes) {
  // "@2-6" means from token 2 to token 6, and blanks count as tokens: in "assert P [T= Q" the word
  // assert is 0, P is 2, the operator 4 and Q 6. In the second row the property spans "deadlock
  // free", 6 to 8, without the extension at 10.
  const Row rows[] = {
      // The operator spans its token; the AssertDecl and the Decl both span
      // "assert" to the last token.
      {"assert P [T= Q", R"([Assert(AssertRefine(False,Var(Ident("P")#0@2-2)#1@2-2,Trace#2@4-4,Var(Ident("Q")#3@6-6)#4@6-6)#5@0-6)#6@0-6])"},
      {"assert P :[ deadlock free [F] ]",
       R"([Assert(AssertModelCheck(False,Var(Ident("P")#0@2-2)#1@2-2,DeadlockFree#2@6-8,Just(F#3@10-10))#4@0-12)#5@0-12])"},
      {"assert P |= LTL: \"x\"", R"([Assert(AssertLTLCTL(False,Var(Ident("P")#0@2-2)#1@2-2,LTL#2@5-5,"x")#3@0-6)#4@0-6])"},
  };
  for (const Row& row : rows) EXPECT_EQ(parseText(row.src).declsLoc(), row.decls) << row.src;
}

// The forms read P (and Q) from the same state one after another; the
// chain answers the later forms from the earlier readings. Each form on its
// own must give the same result as the chain.
TEST(GrammarAssertions, EachFormAloneAgreesWithTheChain) {
  struct FormRow {
    const char* src;
    parser::Reply<syntax::LAssertDecl> (*form)(const parser::St&);
  };
  const FormRow rows[] = {
      {"assert P [T= Q :[ tau priority ]: E", parser::parseAssertTauPrio},
      {"assert not P :[ deadlock free [FD] ]", parser::parseAssertModelCheck},
      {"assert not not P [FD= Q", parser::parseAssertRefine},
      {"assert P |= CTL: \"a\"", parser::parseAssertLTLCTL},
      {"assert P", parser::parseAssertBool},
  };
  for (const FormRow& row : rows) {
    auto alone = runOn(row.form, row.src);
    // The full chain tries the forms in turn. If a form took over an earlier reading of P with
    // wrong ids or locations, its tree would differ from the one parsed alone.
    auto chain = runOn(parser::parseAssertDecl, row.src);
    ASSERT_TRUE(alone.ok()) << row.src << ": " << alone.error();
    EXPECT_EQ(alone.treeLoc(), chain.treeLoc()) << row.src;
    // Equal trees are not enough: both runs must also stop at the same token.
    EXPECT_EQ(alone.used(), chain.used()) << row.src;
  }
}

TEST(GrammarAssertions, FailedFormsLeaveNoTrace) {
  // Forms 1 to 4 fail on "[=" (a refinement form would need a RefineOp); the
  // boolean form reads "assert P" from the start with the same ids.
  auto r = runOn(parser::parseAssertDecl, "assert P [= Q");
  ASSERT_TRUE(r.ok());
  // P has ids 0 and 1 although other forms read it before, so the failed attempts used up no
  // numbers.
  EXPECT_EQ(r.tree(), R"(AssertBool(Var(Ident("P")#0)#1)#2)");
  // Only "assert" and P are used; "[= Q" stays in the input for whatever parses next.
  EXPECT_EQ(r.used(), 2u);
  // Two extensions make the model-check form fail; the boolean form stops
  // before ":[".
  auto two = runOn(parser::parseAssertDecl, "assert P :[ deadlock free [F] [FD] ]");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.tree(), R"(AssertBool(Var(Ident("P")#0)#1)#2)");
}

TEST(GrammarAssertions, TokenReaders) {
  // The consume-any readers take the token even when they reject it.
  auto op = runOn(parser::parseRefineOp, "[=");
  // "[=" is an operator only in the tau priority form, so the plain reader refuses it. The reply
  // still says consumed, which matters to a caller choosing between alternatives.
  EXPECT_FALSE(op.ok());
  EXPECT_TRUE(op.reply.consumed);
  EXPECT_EQ(op.error(), "|Unexpected Token @1:1 '[='");
  auto tau = runOn(parser::parseTauRefineOp, "[F=");
  EXPECT_TRUE(tau.reply.consumed);
  // The opposite case: "[F=" belongs to plain refinement and is refused by the tau reader.
  EXPECT_EQ(tau.error(), "|Unexpected Token @1:1 '[F='");
  auto model = runOn(parser::parseFDRModel, ":[ deadlock ]", parser::initialPState);
  EXPECT_TRUE(model.reply.consumed);
  // "free" is missing after "deadlock", yet the message is placed at the opening ":[".
  EXPECT_EQ(model.error(), "|Modus is not supported by this parser. @1:1 ':['");
  // An extension is read only when it is one.
  auto ext = runOn(parser::parseFdrExt, "x y");
  // Unlike the readers above, this one leaves a foreign token in place, so the extension can be
  // optional.
  EXPECT_FALSE(ext.reply.consumed);
  EXPECT_EQ(ext.error(), "|unexpected 'x' @1:2 ' '");
  // Neither the end of the input nor an identifier is taken when a string is wanted.
  for (const char* src : {"", "x"}) EXPECT_FALSE(runOn(parser::parseFormulaText, src).reply.consumed) << src;
}

TEST(GrammarAssertions, DecodeFormulaString) {
  // The input includes its quotes. "\SOH" is read as one escape, not as "\SO" followed by H, and
  // "\&" stands for nothing but ends the digits before it, so "\o101\&6" is A and then 6. The
  // largest code point, 1114111, is accepted and 1114112 is not. Expected texts with a zero byte
  // are built with an explicit length, since a plain literal would end there.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {R"("")", ""},
      {R"x("G (a -> F b)")x", "G (a -> F b)"},
      {"\"a\nb\"", "a\nb"},
      {R"("a\nb\tc")", "a\nb\tc"},
      {R"("\a\b\f\r\v")", "\a\b\f\r\v"},
      {R"("\\ \" \'")", "\\ \" '"},
      {R"("\^A\^@x\^_")", std::string("\x01", 1) + std::string("\0", 1) + "x\x1F"},
      {R"("\SOH\SO\DEL\SP\NUL")", std::string("\x01\x0E\x7F ", 4) + std::string("\0", 1)},
      {R"("\65\x41\o101\&6")", "AAA6"},
      {R"("\x10FFFF")", "\xF4\x8F\xBF\xBF"},
      {R"("\1114111")", "\xF4\x8F\xBF\xBF"},
      {"\"a\\  \n \\b\"", "ab"},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
      // Undecodable: an escape not in the table, a value above the largest
      // code point, a backslash before the closing quote, a gap not closed.
      {R"("a \/ b")", std::nullopt},
      {R"("a\ b")", std::nullopt},
      {R"("\1114112")", std::nullopt},
      {R"("\x110000")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\x")", std::nullopt},
      {R"("\^a")", std::nullopt},
      {R"("a\")", std::nullopt},
      {R"("\X41")", std::nullopt},
  };
  // nullopt and an empty string are different results: a pair of quotes with nothing between them
  // decodes to an empty text.
  for (const auto& [text, decoded] : rows) EXPECT_EQ(parser::decodeFormulaString(text), decoded) << text;
}

TEST(GrammarAssertions, UndecodableFormulaEndsTheParseWithAFatalError) {
  // "\/" is not a known escape. The parse ends here with an exception instead of falling back to
  // the boolean form, as it does for the failed forms above, so the declaration on the next line
  // is not reached.
  EXPECT_THROW(parseText("assert P |= LTL: \"G (a \\/ b)\"\nx = 1"), support::FatalError);
}

}  // namespace
}  // namespace tarnik::grammar_test
