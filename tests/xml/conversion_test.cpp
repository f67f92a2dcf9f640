// The conversion of hand-built trees: every rule of the export and every kind
// of location, compared with documents written out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/big_stack.h"
#include "syntax/ast.h"
#include "xml/xml.h"

namespace tarnik::xml {
namespace {

using namespace syntax;
using lexer::PrimToken;

// A token with ASCII text: its length is the number of bytes.
Token tok(int id, int pos, int line, int col, std::string_view text,
          PrimToken cls = PrimToken::L_Ident) {
  // pos counts from 0, line and col from 1. The end of a token follows from its start and text:
  // "12" at pos 5, column 6 ends at pos 7, column 8.
  return Token{lexer::TokenId{id}, lexer::AlexPosn{pos, line, col},
               static_cast<std::int32_t>(text.size()), cls, text};
}

template <class T>
Labeled<T> node(std::int64_t id, SrcLoc loc, T payload) {
  // Takes the payload by value and moves it on, so a caller that moves a subtree in adds no second
  // holder to it.
  return Labeled<T>{NodeId{id}, std::move(loc), std::move(payload)};
}
template <class T>
Labeled<T> node(std::int64_t id, T payload) {
  // Without a location the element carries nodeId as its one attribute, which keeps the expected
  // strings short.
  return node(id, SrcLoc{NoLocation{}}, std::move(payload));
}

LIdent ident(std::int64_t id, std::string name) { return node(id, Ident{PlainIdent{std::move(name)}}); }
// Uses two ids: the identifier gets id and the Var around it id + 1. So var(0, "a") is Var 1
// holding Ident 0, and the next free id is 2.
LExp var(std::int64_t id, std::string name) { return node(id + 1, Exp{Var{ident(id, std::move(name))}}); }
LExp stop(std::int64_t id) { return node(id, Exp{Stop{}}); }

// Goes through the element tree. The direct writer is reached by moduleToXMLDocument, and several
// module tests below check that both give the same text.
std::string render(const LExp& e) { return renderElement(astToXML(e)); }
std::string render(const LDecl& d) { return renderElement(astToXML(d)); }

TEST(ModuleToXML, EmptyModuleGivesTheFixedDocument) {
  const Module<FromParser> empty{};
  EXPECT_EQ(moduleToXMLDocument(empty),
            "<?xml version='1.0' ?><Module><moduleDecls><list /></moduleDecls><modulePragmas />"
            "<moduleComments><list /></moduleComments></Module>");
}

TEST(ModuleToXML, WritesDeclarationsPragmasAndComments) {
  // x = -12
  const Token x = tok(0, 0, 1, 1, "x");
  // The minus and the digits are two tokens but one literal. The IntExp spans both: it starts at
  // pos 4 and ends at 5 + 2 = 7, which gives len 3 and end column 6 + 2 = 8.
  const Token minus = tok(4, 4, 1, 5, "-", PrimToken::T_minus);
  const Token twelve = tok(5, 5, 1, 6, "12", PrimToken::L_Integer);
  // Holds a quote, an ampersand and angle brackets, which must be escaped inside an attribute. Its
  // len stays 12, the length of the source text and not of the escaped one.
  const Token line = tok(7, 8, 2, 1, "-- \"q\" & <r>", PrimToken::L_LComment);
  // The tab and the carriage return must come out as &#9; and &#13;, since an XML reader would
  // turn the bare characters into blanks in an attribute value.
  const Token block = tok(9, 21, 3, 1, "{-\ta\r-}", PrimToken::L_BComment);
  // Starts right behind the block comment: 21 + 7 = 28 and column 1 + 7 = 8.
  const Token pragma = tok(11, 28, 3, 8, "{-# x<y #-}", PrimToken::L_Pragma);
  const LDecl bind =
      node(3, mkTokSpan(x, twelve),
           Decl{PatBind{node(1, mkTokSpan(x, x), Pattern{VarPat{node(0, mkTokSpan(x, x), Ident{PlainIdent{"x"}})}}),
                        node(2, mkTokSpan(minus, twelve), Exp{IntExp{mpz_class(-12)}})}});
  const Module<FromRenaming> m{{bind},
                               std::nullopt,
                               mkTokSpan(x, twelve),
                               {{Comment{LineComment{std::string(line.tokenString)}}, mkTokPos(line)},
                                {Comment{BlockComment{std::string(block.tokenString)}}, mkTokPos(block)},
                                {Comment{PragmaComment{std::string(pragma.tokenString)}}, mkTokPos(pragma)}},
                               {" x<y ", ""}};
  EXPECT_EQ(moduleToXMLDocument(m),
            "<?xml version='1.0' ?><Module><moduleDecls><list>"
            "<PatBind nodeId=\"3\" sLine=\"1\" sCol=\"1\" eLine=\"1\" eCol=\"8\" sPos=\"0\" len=\"7\">"
            "<VarPat nodeId=\"1\" sLine=\"1\" sCol=\"1\" eLine=\"1\" eCol=\"2\" sPos=\"0\" len=\"1\">"
            "<Ident nodeId=\"0\" sLine=\"1\" sCol=\"1\" eLine=\"1\" eCol=\"2\" sPos=\"0\" len=\"1\" unIdent=\"x\" />"
            "</VarPat>"
            "<IntExp nodeId=\"2\" sLine=\"1\" sCol=\"5\" eLine=\"1\" eCol=\"8\" sPos=\"4\" len=\"3\">"
            "<Integer val=\"-12\" /></IntExp></PatBind></list></moduleDecls>"
            "<modulePragmas><Pragma val=\" x&lt;y \" /><Pragma val=\"\" /></modulePragmas>"
            "<moduleComments><list>"
            "<LineComment sLine=\"2\" sCol=\"1\" sPos=\"8\" len=\"12\" val=\"-- &quot;q&quot; &amp; &lt;r&gt;\" />"
            "<BlockComment sLine=\"3\" sCol=\"1\" sPos=\"21\" len=\"7\" val=\"{-&#9;a&#13;-}\" />"
            "<PragmaComment sLine=\"3\" sCol=\"8\" sPos=\"28\" len=\"11\" val=\"{-# x&lt;y #-}\" />"
            "</list></moduleComments></Module>");
}

// Integers that fit a machine word and those just beyond it, written
// directly and through the element tree.
TEST(ModuleToXML, WritesIntegersAtTheWordLimitsExactly) {
  // The second and fourth values are the largest and smallest signed 64-bit integers; the third
  // and fifth lie one step outside. The last is -2^64, whose magnitude has 64 zero bits below its
  // top bit, so a writer that looked at the low word alone would print 0.
  const char* const values[] = {
      "0",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "-18446744073709551616",
  };
  for (const char* v : values) {
    Module<FromParser> m{};
    m.moduleDecls.push_back(node(1, Decl{Print{node(0, Exp{IntExp{mpz_class(v)}})}}));
    const std::string expected = "<?xml version='1.0' ?><Module><moduleDecls><list><Print nodeId=\"1\">"
                                 "<IntExp nodeId=\"0\"><Integer val=\"" + std::string(v) +
                                 "\" /></IntExp></Print></list></moduleDecls><modulePragmas />"
                                 "<moduleComments><list /></moduleComments></Module>";
    // Both routes are held to the same handwritten text, so a mistake they share would show too.
    EXPECT_EQ(moduleToXMLDocument(m), expected) << v;
    EXPECT_EQ(renderXmlDocument(moduleToXML(m)), expected) << v << ", from the element tree";
  }
}

// One row of a table test: what names the row in a failure message, and expected is the exact
// rendered text of exp.
struct Case {
  const char* what;
  LExp exp;
  std::string expected;
};

// A location adds attributes when it carries line and column numbers. A single token gives a start
// and a length, a span gives an end as well, and locations made of token ids alone add nothing.
// The placeholder token is still a token, so its zeros are written.
TEST(AstToXML, WritesEveryKindOfLocation) {
  const Token a = tok(3, 4, 1, 5, "a");
  const Token multiLine = tok(5, 8, 1, 9, "{-x\nyz-}", PrimToken::L_BComment);
  // Used with close as a span whose first token comes after its last. It starts at pos 10 and ends
  // behind the brace at 9 + 1 = 10, so the length is 0.
  const Token open = tok(8, 9, 1, 10, "{", PrimToken::T_openBrace);
  const Token close = tok(9, 10, 1, 11, "}", PrimToken::T_closeBrace);
  // Starts at pos 10, while a ends at 4 + 1 = 5. The reversed span over both has len 5 - 10 = -5,
  // which is written as it is and not raised to 0.
  const Token three = tok(2, 10, 2, 3, "abc");
  // FixedLoc lists its numbers in another order than the attributes: with 1 to 7, the 3 and 4
  // become sPos and len, the 5 and 6 become eLine and eCol, and the 7 is not written.
  const Case cases[] = {
      {"no location", stop(7), "<Stop nodeId=\"7\" />"},
      {"token ids only", node(7, SrcLoc{TokIdPos{lexer::TokenId{1}}}, Exp{Stop{}}), "<Stop nodeId=\"7\" />"},
      {"token id span", node(7, SrcLoc{TokIdSpan{lexer::TokenId{1}, lexer::TokenId{2}}}, Exp{Stop{}}),
       "<Stop nodeId=\"7\" />"},
      {"one token", node(7, mkTokPos(three), Exp{Stop{}}),
       "<Stop nodeId=\"7\" sLine=\"2\" sCol=\"3\" sPos=\"10\" len=\"3\" />"},
      {"the placeholder token", node(7, mkTokPos(lexer::tokenSentinel), Exp{Stop{}}),
       "<Stop nodeId=\"7\" sLine=\"0\" sCol=\"0\" sPos=\"0\" len=\"0\" />"},
      {"fixed numbers", node(7, SrcLoc{FixedLoc{1, 2, 3, 4, 5, 6, 7}}, Exp{Stop{}}),
       "<Stop nodeId=\"7\" sLine=\"1\" sCol=\"2\" eLine=\"5\" eCol=\"6\" sPos=\"3\" len=\"4\" />"},
      {"span ending in a token with a line break", node(7, mkTokSpan(a, multiLine), Exp{Stop{}}),
       "<Stop nodeId=\"7\" sLine=\"1\" sCol=\"5\" eLine=\"2\" eCol=\"5\" sPos=\"4\" len=\"12\" />"},
      {"reversed span of an empty production", node(7, mkTokSpan(close, open), Exp{Stop{}}),
       "<Stop nodeId=\"7\" sLine=\"1\" sCol=\"11\" eLine=\"1\" eCol=\"11\" sPos=\"10\" len=\"0\" />"},
      {"reversed span over two tokens", node(7, mkTokSpan(three, a), Exp{Stop{}}),
       "<Stop nodeId=\"7\" sLine=\"2\" sCol=\"3\" eLine=\"1\" eCol=\"6\" sPos=\"10\" len=\"-5\" />"},
      {"node made outside the parser", labeled(Exp{Skip{}}), "<Skip nodeId=\"-1\" />"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.exp), c.expected) << c.what;
}

TEST(AstToXML, WritesIdentifiersBeforeAndAfterRenaming) {
  const Token t = tok(0, 0, 1, 1, "ab");
  // The "<" in both names checks that they are escaped. The value has no label of its own: node id
  // and location go on the UIdent element around it, and the binding side is written in record
  // notation.
  const UniqueIdent u{12,         NodeId{4},    mkTokPos(t),  IDType::ChannelID,
                      "a<b",      "a<b_12",     PrologMode::PrologVariable,
                      BindType::NotLetBound};
  // Copied from u, so that the two renamed rows differ just in the fields set below.
  UniqueIdent builtIn = u;
  builtIn.uniqueIdentId = -1;
  builtIn.bindingSide = NodeId{-1};
  builtIn.idType = IDType::BuiltInID;
  // Before renaming, the name is an attribute of the Ident element. Afterwards a UIdent element
  // wraps a UniqueIdent element that carries the details.
  const Case cases[] = {
      {"plain identifier", node(1, mkTokSpan(t, t), Exp{Var{node(0, mkTokSpan(t, t), Ident{PlainIdent{"ab"}})}}),
       "<Var nodeId=\"1\" sLine=\"1\" sCol=\"1\" eLine=\"1\" eCol=\"3\" sPos=\"0\" len=\"2\">"
       "<Ident nodeId=\"0\" sLine=\"1\" sCol=\"1\" eLine=\"1\" eCol=\"3\" sPos=\"0\" len=\"2\" unIdent=\"ab\" /></Var>"},
      {"renamed identifier", node(6, Exp{Var{node(5, mkTokSpan(t, t), Ident{UIdent{u}})}}),
       "<Var nodeId=\"6\"><UIdent nodeId=\"5\" sLine=\"1\" sCol=\"1\" eLine=\"1\" eCol=\"3\" sPos=\"0\" len=\"2\">"
       "<UniqueIdent uniqueIdentId=\"12\" bindingSide=\"NodeId {unNodeId = 4}\" bindingLoc=\"todo: bindingLoc\""
       " idType=\"ChannelID\" realName=\"a&lt;b\" newName=\"a&lt;b_12\" prologMode=\"PrologVariable\""
       " bindType=\"NotLetBound\" /></UIdent></Var>"},
      {"renamed built-in", node(1, Exp{Var{node(0, Ident{UIdent{builtIn}})}}),
       "<Var nodeId=\"1\"><UIdent nodeId=\"0\">"
       "<UniqueIdent uniqueIdentId=\"-1\" bindingSide=\"NodeId {unNodeId = -1}\" bindingLoc=\"todo: bindingLoc\""
       " idType=\"BuiltInID\" realName=\"a&lt;b\" newName=\"a&lt;b_12\" prologMode=\"PrologVariable\""
       " bindType=\"NotLetBound\" /></UIdent></Var>"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.exp), c.expected) << c.what;
}

TEST(AstToXML, WritesValuesThatAreNotTreeTypes) {
  const LExp a = var(0, "a");
  const std::string aXml = "<Var nodeId=\"1\"><Ident nodeId=\"0\" unIdent=\"a\" /></Var>";
  // Its ids run from 2 to 7: pattern variable 2 inside 3, the generator itself 5, and the set
  // expression as Ident 6 inside Var 7.
  const LCompGen gen = node(5, CompGen{Generator{node(3, Pattern{VarPat{ident(2, "x")}}), var(6, "S")}});
  const std::string genXml =
      "<Generator nodeId=\"5\"><VarPat nodeId=\"3\"><Ident nodeId=\"2\" unIdent=\"x\" /></VarPat>"
      "<Var nodeId=\"7\"><Ident nodeId=\"6\" unIdent=\"S\" /></Var></Generator>";
  // Containers get elements of their own: list, Just, Nothing and (,) for a pair. An absent
  // comprehension gives <Nothing /> and an empty one <Just><list /></Just>, so the two stay
  // distinct. A labelled list carries the node id on its list element, an empty argument group
  // remains as <list />, and a map becomes a list of key and value pairs.
  const Case cases[] = {
      {"big integer", node(0, Exp{IntExp{mpz_class("123456789012345678901234567890")}}),
       "<IntExp nodeId=\"0\"><Integer val=\"123456789012345678901234567890\" /></IntExp>"},
      {"absent comprehension", node(2, Exp{SetExp{node(1, Range{RangeEnum{{}}}), std::nullopt}}),
       "<SetExp nodeId=\"2\"><RangeEnum nodeId=\"1\"><list /></RangeEnum><Nothing /></SetExp>"},
      {"present, empty comprehension", node(4, Exp{ListExp{node(3, Range{RangeEnum{{a}}}), std::vector<LCompGen>{}}}),
       "<ListExp nodeId=\"4\"><RangeEnum nodeId=\"3\"><list>" + aXml + "</list></RangeEnum><Just><list /></Just></ListExp>"},
      {"pair of a closure comprehension", node(9, Exp{ClosureComprehension{std::pair{std::vector{a}, std::vector{gen}}}}),
       "<ClosureComprehension nodeId=\"9\"><(,)><list>" + aXml + "</list><list>" + genXml +
           "</list></(,)></ClosureComprehension>"},
      {"labelled generator list", node(10, Exp{ProcRepExternalChoice{node(8, std::vector<LCompGen>{gen}), stop(9)}}),
       "<ProcRepExternalChoice nodeId=\"10\"><list nodeId=\"8\">" + genXml +
           "</list><Stop nodeId=\"9\" /></ProcRepExternalChoice>"},
      {"built-in operator without location", node(4, Exp{Fun2{node(2, BuiltIn{Const::F_Add}), a, stop(3)}}),
       "<Fun2 nodeId=\"4\"><BuiltIn nodeId=\"2\"><F_Add /></BuiltIn>" + aXml + "<Stop nodeId=\"3\" /></Fun2>"},
      {"argument groups", node(5, Exp{CallFunction{a, {{stop(2), stop(3)}, {}}}}),
       "<CallFunction nodeId=\"5\">" + aXml +
           "<list><list><Stop nodeId=\"2\" /><Stop nodeId=\"3\" /></list><list /></list></CallFunction>"},
      {"free names of a form the parser never builds", node(3, Exp{ExprWithFreeNames{FreeNames{{7, UniqueIdent{}}}, stop(2)}}),
       "<ExprWithFreeNames nodeId=\"3\"><list><(,)><Integer val=\"7\" />"
       "<UniqueIdent uniqueIdentId=\"0\" bindingSide=\"NodeId {unNodeId = 0}\" bindingLoc=\"todo: bindingLoc\""
       " idType=\"VarID\" realName=\"\" newName=\"\" prologMode=\"PrologGround\" bindType=\"LetBound\" />"
       "</(,)></list><Stop nodeId=\"2\" /></ExprWithFreeNames>"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.exp), c.expected) << c.what;
}

TEST(AstToXML, WritesDeclarationsWithFlagsOptionsAndFormulas) {
  const LExp p = var(0, "P");
  const std::string pXml = "<Var nodeId=\"1\"><Ident nodeId=\"0\" unIdent=\"P\" /></Var>";
  // Case holds an expression, so declarations need a row type of their own.
  struct DeclCase {
    const char* what;
    LDecl decl;
    std::string expected;
  };
  // Flags become <True /> or <False />, and labelled enum values become elements named after the
  // value. A formula gives one element per character, not per byte, with escapes as in Haskell
  // character literals: the bytes CE BB decode to 14 * 64 + 59 = 955 and C3 A9 to 3 * 64 + 41 =
  // 233. A FunCase has no label and so no nodeId, and its empty second argument group is kept.
  const DeclCase cases[] = {
      {"negated model check with an extension",
       node(6, Decl{Assert{node(5, AssertDecl{AssertModelCheck{true, p, node(2, FDRModels::DeadlockFree),
                                                               node(3, FdrExt::FD)}})}}),
       "<Assert nodeId=\"6\"><AssertModelCheck nodeId=\"5\"><True />" + pXml +
           "<DeadlockFree nodeId=\"2\" /><Just><FD nodeId=\"3\" /></Just></AssertModelCheck></Assert>"},
      {"refinement", node(6, Decl{Assert{node(5, AssertDecl{AssertRefine{false, p, node(2, RefineOp::Trace), stop(3)}})}}),
       "<Assert nodeId=\"6\"><AssertRefine nodeId=\"5\"><False />" + pXml +
           "<Trace nodeId=\"2\" /><Stop nodeId=\"3\" /></AssertRefine></Assert>"},
      // a ' \ " blank tab SOH SO DEL lambda e-acute
      {"formula characters",
       node(4, Decl{Assert{node(3, AssertDecl{AssertLTLCTL{false, p, node(2, FormulaType::LTL),
                                                           "a'\\\" \t\x01\x0e\x7f\xCE\xBB\xC3\xA9"}})}}),
       "<Assert nodeId=\"4\"><AssertLTLCTL nodeId=\"3\"><False />" + pXml +
           "<LTL nodeId=\"2\" /><list><'a' /><'\\'' /><'\\\\' /><'\"' /><' ' /><'\\t' /><'\\SOH' />"
           "<'\\SO' /><'\\DEL' /><'\\955' /><'\\233' /></list></AssertLTLCTL></Assert>"},
      {"channels with and without a type",
       node(5, Decl{Channel{{ident(0, "a"), ident(1, "b")},
                            node(4, TypeDef{{node(3, NATuples{SingleValue{node(2, Exp{BoolSet{}})}})}})}}),
       "<Channel nodeId=\"5\"><list><Ident nodeId=\"0\" unIdent=\"a\" /><Ident nodeId=\"1\" unIdent=\"b\" /></list>"
       "<Just><TypeDot nodeId=\"4\"><list><SingleValue nodeId=\"3\"><BoolSet nodeId=\"2\" /></SingleValue></list>"
       "</TypeDot></Just></Channel>"},
      {"channel without a type", node(1, Decl{Channel{{ident(0, "done")}, std::nullopt}}),
       "<Channel nodeId=\"1\"><list><Ident nodeId=\"0\" unIdent=\"done\" /></list><Nothing /></Channel>"},
      {"function clause", node(4, Decl{FunBind{ident(0, "f"), {FunCase{FunClause{{{node(2, Pattern{VarPat{ident(1, "x")}})}, {}}, stop(3)}}}}}),
       "<FunBind nodeId=\"4\"><Ident nodeId=\"0\" unIdent=\"f\" /><list><FunCase><list><list>"
       "<VarPat nodeId=\"2\"><Ident nodeId=\"1\" unIdent=\"x\" /></VarPat></list><list /></list>"
       "<Stop nodeId=\"3\" /></FunCase></list></FunBind>"},
  };
  for (const DeclCase& c : cases) EXPECT_EQ(render(c.decl), c.expected) << c.what;
}

// Long operator chains give trees as deep as the chain is long; the front
// end writes them on its large stack.
TEST(ModuleToXML, WritesVeryDeepTreesOnTheLargeStack) {
  constexpr int kDepth = 100000;
  // Building, writing, comparing and releasing the tree happen inside the call, so no step meets
  // the full depth on the ordinary stack.
  support::runOnLargeStack([] {
    LExp e = stop(0);
    for (int i = 1; i <= kDepth; ++i) e = node(i, Exp{NotExp{std::move(e)}});
    Module<FromParser> m{};
    m.moduleDecls.push_back(node(kDepth + 2, Decl{Print{std::move(e)}}));
    const std::string doc = moduleToXMLDocument(m);
    // Checks the outermost levels, and the next search the innermost, so a document cut short at
    // either end is noticed.
    EXPECT_NE(doc.find("<Print nodeId=\"100002\"><NotExp nodeId=\"100000\"><NotExp nodeId=\"99999\">"),
              std::string::npos);
    EXPECT_NE(doc.find("<NotExp nodeId=\"1\"><Stop nodeId=\"0\" /></NotExp></NotExp>"), std::string::npos);
    // Compared as a bool, because EXPECT_EQ would print both documents, megabytes long, on a
    // mismatch.
    EXPECT_TRUE(doc == renderXmlDocument(moduleToXML(m)));
  });
}

}  // namespace
}  // namespace tarnik::xml

namespace tarnik::xml {
namespace {

// A long token that ends thousands of nested nodes (a chain of prefixes
// ending in one long name) is walked once for its end, not once for each:
// walked for each, this takes many seconds.
TEST(ModuleToXML, FindsTheEndOfALongTokenOnce) {
  constexpr int kDepth = 5000;
  // About a million characters before the line break. Scanning them again for 5000 nodes would
  // read some five billion bytes per document.
  const std::string name = std::string(1 << 20, 'X') + "\nYZ";  // ends on line 2, column 3
  support::runOnLargeStack([&] {
    const Token last = tok(kDepth, 4 * kDepth, 1, 4 * kDepth + 1, name);
    lexer::TokenVector firsts;
    firsts.reserve(kDepth);
    // Prefix i stands at pos 4 * i and column 4 * i + 1, so the last one, 4999, is at pos 19996
    // and column 19997, the numbers searched for below.
    for (int i = 0; i < kDepth; ++i) firsts.push_back(tok(i, 4 * i, 1, 4 * i + 1, "a"));
    LExp e = node(0, mkTokPos(last), Exp{Stop{}});
    // Builds from the inside out: i = 4999 gives node 1 and i = 0 gives node 5000. The spans start
    // at different tokens but end in the same one, so its end position can be reused.
    for (int i = kDepth - 1; i >= 0; --i) e = node(kDepth - i, mkTokSpan(firsts[i], last), Exp{NotExp{std::move(e)}});
    Module<FromParser> m{};
    m.moduleDecls.push_back(node(kDepth + 1, Decl{Print{std::move(e)}}));

    // The clock starts after the tree is built and covers both routes to the document, so a
    // repeated scan in either one breaks the limit.
    const auto start = std::chrono::steady_clock::now();
    const std::string doc = moduleToXMLDocument(m);
    const bool same = doc == renderXmlDocument(moduleToXML(m));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(same);
    EXPECT_NE(doc.find("<NotExp nodeId=\"1\" sLine=\"1\" sCol=\"19997\" eLine=\"2\" eCol=\"3\" sPos=\"19996\""),
              std::string::npos);
    EXPECT_LT(took.count(), 2.0);
  });
}

// A long list of declarations is written in runs on several threads; the
// document is the same as the element tree's, deep declarations included.
TEST(ModuleToXML, WritesLongModulesAsOne) {
  support::runOnLargeStack([] {
    Module<FromParser> m{};
    std::int64_t id = 0;
    for (int i = 0; i < 10000; ++i) {
      LExp e = stop(id++);
      // Multiples of 997 get 3000 levels, which makes 11 deep declarations (0, 997, up to 9970)
      // spread over the list. The others get 0 to 4 levels, so the pieces of text differ in size.
      for (int depth = i % 997 == 0 ? 3000 : i % 5; depth > 0; --depth) e = node(id++, Exp{NotExp{std::move(e)}});
      m.moduleDecls.push_back(node(id++, Decl{Print{std::move(e)}}));
    }
    const std::string doc = moduleToXMLDocument(m);
    // Ids rise through the whole module and do not repeat, so runs that were joined in the wrong
    // order, lost or doubled would change the text.
    EXPECT_TRUE(doc == renderXmlDocument(moduleToXML(m)));
    // id - 1 was given to the last Print, so finding it shows that the end of the list was
    // written.
    EXPECT_NE(doc.find("<Print nodeId=\"" + std::to_string(id - 1) + "\">"), std::string::npos);
  });
}

}  // namespace
}  // namespace tarnik::xml
