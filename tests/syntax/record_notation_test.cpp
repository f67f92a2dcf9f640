/*
 * Pins the text that recordNotation gives for tokens, locations, labels, identifiers and syntax
 * nodes, a notation like that of Haskell's derived show. A test builds values by hand, writes the
 * expected text beside them in Row entries and hands these to checkRows, which compares the
 * strings exactly. Longer expectations are put together from kTokP, kNoLabel and local pieces, so
 * a change to the notation of tokens or labels has to be made there too. Rows are built before the
 * first comparison, so an exception while rendering ends the test with none of them compared.
 */
#include "syntax/record_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_builders.h"

namespace tarnik::syntax {
namespace {

using namespace testing;

// The full text of tok(0, 0, 1, 1, "P"). Where that token is a constructor argument, the
// expectations add the parentheses themselves.
const std::string kTokP =
    "Token {tokenId = TokenId {unTokenId = 0}, tokenStart = AlexPn {alexPos = 0, alexLine = 1, "
    "alexCol = 1}, tokenLen = 1, tokenClass = L_Ident, tokenString = \"P\"}";
// The opening of a label with id -1 and no location, left unclosed: what is appended must supply
// the unLabel field and the closing brace, as in "unLabel = IntExp 1}".
const std::string kNoLabel = "Labeled {nodeId = NodeId {unNodeId = -1}, srcLoc = NoLocation, ";

// Holds finished strings, not values, so what is the one clue to the failing case besides the two
// texts.
struct Row {
  const char* what;
  std::string actual;
  std::string expected;
};

// EXPECT_EQ does not leave the loop, so one run reports the failing rows together.
void checkRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.what;
}

// Numbers in record fields stand bare even when negative, as in unTokenId = -1, while strings are
// quoted and escaped.
TEST(RecordNotation, TokensPositionsAndLexErrors) {
  const Token p = tok(0, 0, 1, 1, "P");
  const Token model = tok(12, 40, 3, 6, "|=", lexer::PrimToken::T_model_check);
  // The quotes belong to the token's text: quote, a, two blanks, b and quote make tokenLen 6, and
  // the notation escapes them inside its own pair of quotes.
  const Token str = tok(7, 9, 2, 1, "\"a  b\"", lexer::PrimToken::L_String);
  checkRows({
      {"identifier token", recordNotation(p), kTokP},
      {"model-check token", recordNotation(model),
       "Token {tokenId = TokenId {unTokenId = 12}, tokenStart = AlexPn {alexPos = 40, alexLine = "
       "3, alexCol = 6}, tokenLen = 2, tokenClass = T_model_check, tokenString = \"|=\"}"},
      {"string token keeps its quotes, escaped", recordNotation(str),
       "Token {tokenId = TokenId {unTokenId = 7}, tokenStart = AlexPn {alexPos = 9, alexLine = 2, "
       "alexCol = 1}, tokenLen = 6, tokenClass = L_String, tokenString = \"\\\"a  b\\\"\"}"},
      {"placeholder token", recordNotation(lexer::tokenSentinel),
       "Token {tokenId = TokenId {unTokenId = -1}, tokenStart = AlexPn {alexPos = 0, alexLine = 0, "
       "alexCol = 0}, tokenLen = 0, tokenClass = L_EOF, tokenString = \"\"}"},
      {"token id", recordNotation(TokenId{-4}), "TokenId {unTokenId = -4}"},
      {"position", recordNotation(AlexPosn{15, 3, 7}),
       "AlexPn {alexPos = 15, alexLine = 3, alexCol = 7}"},
      {"lexical error", recordNotation(lexer::LexError{AlexPosn{4, 1, 5}, "bad \"~\"\n"}),
       "LexError {lexEPos = AlexPn {alexPos = 4, alexLine = 1, alexCol = 5}, lexEMsg = \"bad "
       "\\\"~\\\"\\n\"}"},
  });
}

// A token or token id given to a constructor such as TokSpan goes in parentheses, one pair for
// each argument. A location that is itself a record, like FixedLoc, or a bare name, like
// NoLocation, has none at the top level.
TEST(RecordNotation, Locations) {
  const Token p = tok(0, 0, 1, 1, "P");
  checkRows({
      {"no location", recordNotation(SrcLoc{}), "NoLocation"},
      {"single token", recordNotation(mkTokPos(p)), "TokPos (" + kTokP + ")"},
      {"span", recordNotation(mkTokSpan(p, p)), "TokSpan (" + kTokP + ") (" + kTokP + ")"},
      {"token id", recordNotation(SrcLoc{TokIdPos{TokenId{3}}}),
       "TokIdPos (TokenId {unTokenId = 3})"},
      {"token id span", recordNotation(SrcLoc{TokIdSpan{TokenId{1}, TokenId{2}}}),
       "TokIdSpan (TokenId {unTokenId = 1}) (TokenId {unTokenId = 2})"},
      {"fixed numbers at top level", recordNotation(SrcLoc{FixedLoc{1, 2, 3, 4, 5, 6, 7}}),
       "FixedLoc {fixedStartLine = 1, fixedStartCol = 2, fixedStartOffset = 3, fixedLen = 4, "
       "fixedEndLine = 5, fixedEndCol = 6, fixedEndOffset = 7}"},
      {"negative numbers in a record have no parentheses",
       recordNotation(SrcLoc{FixedLoc{-1, 0, 0, -4, 0, 0, 0}}),
       "FixedLoc {fixedStartLine = -1, fixedStartCol = 0, fixedStartOffset = 0, fixedLen = -4, "
       "fixedEndLine = 0, fixedEndCol = 0, fixedEndOffset = 0}"},
  });
}

TEST(RecordNotation, LabelsAndIdentifiers) {
  // The builder sets bindingSide to 112 and leaves prologMode and bindType at their defaults,
  // which print as PrologGround and LetBound. The assignments below replace them, so the expected
  // text shows values that were really read from u.
  UniqueIdent u = unique(12, "x");
  u.bindingSide = NodeId{-1};
  // The location refers to its token, so the token comes from keptTok; one made by tok would be a
  // temporary, gone at the end of this statement while u is still in use.
  u.bindingLoc = mkTokPos(keptTok(0, 0, 1, 1, "P"));
  u.prologMode = PrologMode::PrologVariable;
  u.bindType = BindType::NotLetBound;
  // Serves two rows: the record stands bare at the top level, and UIdent puts it in parentheses as
  // its argument.
  const std::string uText =
      "UniqueIdent {uniqueIdentId = 12, bindingSide = NodeId {unNodeId = -1}, bindingLoc = "
      "TokPos (" +
      kTokP +
      "), idType = VarID, realName = \"x\", newName = \"x_12\", prologMode = PrologVariable, "
      "bindType = NotLetBound}";
  // The bytes CE BB are one character, U+03BB, written as its decimal code 955. A digit comes
  // next, so \& has to part them, or the escape would read as 9551. The C++ literal is split
  // before the 1 for a similar reason: a hex escape takes in the hex digits that follow it.
  checkRows({
      {"node id", recordNotation(NodeId{7}), "NodeId {unNodeId = 7}"},
      {"labeled", recordNotation(labeled(Ident{PlainIdent{"x"}})),
       kNoLabel + "unLabel = Ident {unIdent = \"x\"}}"},
      {"plain identifier", recordNotation(Ident{PlainIdent{"P1"}}), "Ident {unIdent = \"P1\"}"},
      {"identifier beyond ASCII", recordNotation(Ident{PlainIdent{"\xCE\xBB" "1"}}),
       "Ident {unIdent = \"\\955\\&1\"}"},
      {"unique ident", recordNotation(u), uText},
      {"renamed identifier wraps its record", recordNotation(Ident{UIdent{u}}),
       "UIdent (" + uText + ")"},
  });
}

// Covers values written as constructor arguments. A record, a negative number or an alternative
// with arguments of its own gets parentheses; a bare name, a list, a quoted string or a
// non-negative number does not. A negative number is therefore bare in a record field, yet reads
// IntExp (-5) behind a constructor, even when that IntExp sits in a field.
TEST(RecordNotation, ArgumentLevel) {
  const LExp one = labeled(Exp{IntExp{mpz_class(1)}});
  const std::string oneText = kNoLabel + "unLabel = IntExp 1}";
  const LExp neg = labeled(Exp{IntExp{mpz_class(-5)}});
  // Thirty digits do not fit in a long, so mpz_class gets the value as text.
  const LExp big = labeled(Exp{IntExp{mpz_class("-123456789012345678901234567890")}});
  const LIdent a = labeled(Ident{PlainIdent{"a"}});
  const std::string aText = kNoLabel + "unLabel = Ident {unIdent = \"a\"}}";

  // The empty vector fills the optional part of SetExp and prints as Just [], where an unset one
  // would print Nothing. PrefixI below takes its vector directly and prints [] alone.
  Exp setExp = SetExp{labeled(Range{RangeEnum{{one}}}), std::vector<LCompGen>{}};
  Exp closure = ClosureComprehension{std::pair{std::vector{one}, std::vector<LCompGen>{}}};
  AssertDecl refine = AssertRefine{true, one, labeled(RefineOp::FailureDivergence), one};
  Decl channel = Channel{{a}, std::nullopt};
  // Parentheses go round the number -1 and round the nested alternatives that have arguments, but
  // not round the innermost SelectThis.
  Selector sel = DotSel{-1, Selector{SingleSetSel{Selector{HeadSel{Selector{SelectThis{}}}}}}};
  // With uid -1 the builder gives bindingSide -1 + 100 = 99 and the name CHAOS_-1. The map prints
  // as fromList with a list of pairs, and inside a pair the key -1 needs no parentheses.
  FreeNames names{{-1, unique(-1, "CHAOS", IDType::BuiltInID)}};
  Exp prefixI = PrefixI{names, one, std::vector<LCommField>{}, one};

  checkRows({
      {"nullary alternative", recordNotation(Exp{Stop{}}), "Stop"},
      {"non-negative number", recordNotation(Exp{IntExp{mpz_class(1)}}), "IntExp 1"},
      {"negative number", recordNotation(neg.unLabel()), "IntExp (-5)"},
      {"negative number in a field", recordNotation(neg), kNoLabel + "unLabel = IntExp (-5)}"},
      {"big integer keeps its digits", recordNotation(big.unLabel()),
       "IntExp (-123456789012345678901234567890)"},
      {"labelled argument", recordNotation(Exp{Parens{one}}), "Parens (" + oneText + ")"},
      {"nested alternatives", recordNotation(sel), "DotSel (-1) (SingleSetSel (HeadSel SelectThis))"},
      {"list and optional list", recordNotation(setExp),
       "SetExp (" + kNoLabel + "unLabel = RangeEnum [" + oneText + "]}) (Just [])"},
      {"pair", recordNotation(closure), "ClosureComprehension ([" + oneText + "],[])"},
      {"truth value and enumeration", recordNotation(refine),
       "AssertRefine True (" + oneText + ") (" + kNoLabel + "unLabel = FailureDivergence}) (" +
           oneText + ")"},
      {"absent value", recordNotation(channel), "Channel [" + aText + "] Nothing"},
      {"present value", recordNotation(Decl{Channel{{a, a}, labeled(TypeDef{})}}),
       "Channel [" + aText + "," + aText + "] (Just (" + kNoLabel +
           "unLabel = TypeDot []}))"},
      {"map of free names", recordNotation(prefixI),
       "PrefixI (fromList [(-1,UniqueIdent {uniqueIdentId = -1, bindingSide = NodeId {unNodeId = "
       "99}, bindingLoc = NoLocation, idType = BuiltInID, realName = \"CHAOS\", newName = "
       "\"CHAOS_-1\", prologMode = PrologGround, bindType = LetBound})]) (" +
           oneText + ") [] (" + oneText + ")"},
      {"empty map", recordNotation(FreeNames{}), "fromList []"},
      {"built-in constant", recordNotation(BuiltIn{Const::F_Interleave}), "BuiltIn F_Interleave"},
      {"formula text",
       recordNotation(AssertDecl{AssertLTLCTL{false, one, labeled(FormulaType::LTL), "[] <> a"}}),
       "AssertLTLCTL False (" + oneText + ") (" + kNoLabel + "unLabel = LTL}) \"[] <> a\""},
  });
}

// Printed names need not match the C++ ones: SelectorPat prints as Selector, and FunCase holding a
// FunClause prints as a single FunCase. A rename on the C++ side must leave these texts alone.
TEST(RecordNotation, RecordsOfTheTree) {
  // Fields not set here show their defaults: no declarations, Nothing for the tokens and
  // NoLocation.
  Module<FromParser> m;
  // A comment is stored with its location as a pair. Pairs print with no blank after the comma,
  // and LineComment gets no parentheses there although it has an argument.
  m.moduleComments = {{Comment{LineComment{"-- hi"}}, SrcLoc{}}};
  m.modulePragmas = {"assert_ltl"};
  // The element type is spelled out so that nullopt becomes one unset identifier, printed
  // [Nothing], and not an empty list.
  Pattern selectors = Selectors{std::vector{Selector{SelectThis{}}}, std::vector<std::optional<LIdent>>{std::nullopt}};
  checkRows({
      {"module", recordNotation(m),
       "Module {moduleDecls = [], moduleTokens = Nothing, moduleSrcLoc = NoLocation, "
       "moduleComments = [(LineComment \"-- hi\",NoLocation)], modulePragmas = "
       "[\"assert_ltl\"]}"},
      {"compiled pattern", recordNotation(selectors),
       "Selectors {selectors = [SelectThis], idents = [Nothing]}"},
      {"compiled step", recordNotation(Pattern{SelectorPat{Selector{TrueSel{}}, std::nullopt}}),
       "Selector TrueSel Nothing"},
      {"renamed names of C++ alternatives",
       recordNotation(FunCase{FunClause{{{}}, labeled(Exp{Skip{}})}}),
       "FunCase [[]] (" + kNoLabel + "unLabel = Skip})"},
      {"link list", recordNotation(LinkList{Links{}}), "LinkList []"},
  });
}

// recordText joins a record name with field texts that are already rendered, so the caller runs
// the values through recordNotation first. That is also where a plain string gets its quotes.
TEST(RecordNotation, RecordsOfOtherStages) {
  const std::string text =
      recordText("RenameError", {{"renameErrorMsg", recordNotation("Unbound Identifier :x")},
                                 {"renameErrorLoc", recordNotation(SrcLoc{})}});
  EXPECT_EQ(text,
            "RenameError {renameErrorMsg = \"Unbound Identifier :x\", renameErrorLoc = NoLocation}");
}

}  // namespace
}  // namespace tarnik::syntax
