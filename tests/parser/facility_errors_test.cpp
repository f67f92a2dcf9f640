// Syntax errors as the user reads them: items rendered into the message,
// and the error position mapped back to a token of the complete list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "parser/facility.h"
#include "parser/facility_toy.h"
#include "parser/parse_error.h"
#include "parser/primitives.h"

namespace tarnik::parser {
namespace {

using lexer::Token;
using toy::Tokens;

const ErrorText kIdentifier{"identifier"};
const ErrorText kA{"a"};
const ErrorText kB{"b"};
const ErrorText kC{"c"};
const ErrorText kL{"L"};
const ErrorText kX{"x"};
const ErrorText kEmpty{""};
const ErrorText kM{"m"};
const ErrorText kM1{"m1"};
const ErrorText kM2{"m2"};
const ErrorText kM3{"m3"};
const ErrorText kExpectingX{"expecting x"};
const ErrorText kUnexpectedX{"unexpected 'x'"};
const ErrorText kNotBuiltIn{"not a built-in function"};

// Tokens x, y and it's, for the items that name a token.
const Tokens kToks("x y it's");
const Token* const tx = &kToks.all[0];
const Token* const ty = &kToks.all[1];
const Token* const tq = &kToks.all[2];

const Pos p0{};

Error T(const Token* t) { return Error::tokenUnexpected(p0, t); }
Error U(const Token* t) { return Error::unexpected(p0, *t); }
Error E(const ErrorText& l) { return Error::expected(p0, l); }
Error M(const ErrorText& m) { return Error::message(p0, m); }
Error all(std::initializer_list<Error> es) {
  Error acc(p0);
  for (const Error& e : es) acc = merge(acc, e);
  return acc;
}

struct RenderRow {
  const char* what;
  Error items;
  const char* message;
};

TEST(FacilityErrors, RenderingRows) {
  const RenderRow rows[] = {
      {"no items", Error(p0), "unknown parse error"},
      {"end of input", all({T(nullptr), E(kIdentifier)}), "\nunexpected end of input\nexpecting identifier"},
      {"every kind", all({T(tx), U(ty), E(kA), E(kB), E(kA), E(kC), M(kM)}), "\nunexpected 'y'\nexpecting a, b or c\nm"},
      {"message only", M(kNotBuiltIn), "\nnot a built-in function"},
      {"only the first token item", all({T(tx), T(ty)}), "\nunexpected 'x'"},
      {"first token item is the end", all({T(nullptr), T(tx)}), "\nunexpected end of input"},
      {"token quoted as is", T(tq), "\nunexpected 'it's'"},
      {"unexpected joined, repeats once", all({U(tx), U(ty), U(tx)}), "\nunexpected 'x' or 'y'"},
      {"messages joined with or", all({M(kM1), M(kM2), M(kM3)}), "\nm1, m2 or m3"},
      {"duplicate messages", all({M(kM), M(kM)}), "\nm"},
      {"only an empty expected item", E(kEmpty), ""},
      {"empty expected item dropped", all({E(kEmpty), E(kA)}), "\nexpecting a"},
      {"empty message dropped", all({M(kEmpty), M(kM)}), "\nm"},
      {"line equal to an earlier one", all({E(kX), M(kExpectingX)}), "\nexpecting x"},
      {"token line equal to message line", all({T(tx), M(kUnexpectedX)}), "\nunexpected 'x'"},
      {"ranked, whatever the merge order", all({M(kM), E(kA), U(tx), T(ty), E(kB)}),
       "\nunexpected 'x'\nexpecting a or b\nm"},
      {"label replaces expected items", all({T(tx), E(kA), E(kB), M(kM)}).labelled(kL), "\nunexpected 'x'\nexpecting L\nm"},
      {"owned message text", merge(E(kA), Error::message(p0, std::string("made ") + "at run time")),
       "\nexpecting a\nmade at run time"},
  };
  for (const RenderRow& row : rows) EXPECT_EQ(renderParseErrorMessage(row.items), row.message) << row.what;
}

TEST(FacilityErrors, SharedSubtreesRenderOnceAndFast) {
  // Each step repeats everything before it: 2^64 items if walked naively.
  std::vector<std::unique_ptr<ErrorText>> labels;
  Error e = E(kA);
  std::string expected = "\nexpecting a";
  for (int i = 0; i < 64; ++i) {
    labels.push_back(std::make_unique<ErrorText>(labels.size() % 2 ? "odd" : "even"));
    e = merge(merge(e, E(*labels.back())), e);
  }
  EXPECT_EQ(renderParseErrorMessage(e), "\nexpecting a, even or odd");
}

TEST(FacilityErrors, LongMergeChainsAreReleasedWithoutRecursion) {
  Error e(p0);
  for (int i = 0; i < 1'000'000; ++i) e = merge(M(i % 2 ? kM1 : kM2), e);
  EXPECT_EQ(renderParseErrorMessage(e), "\nm1 or m2");
}

TEST(FacilityErrors, ErrorTokenIsTheTokenMatchedLast) {
  // Two files: the ids of the second restart at 0.
  const Tokens t("a b | c d");
  // Matched "c", index 2, id 0: the index decides, not the id.
  EXPECT_EQ(&errorToken(t.all, Pos{-1, 0, 2}), &t.all[2]);
  // Without an index (no token matched yet) the first token with the id.
  EXPECT_EQ(&errorToken(t.all, Pos{1, 1, -1}), &t.all[1]);
  EXPECT_TRUE(errorToken(t.all, Pos{1, 7, -1}).isSentinel());
  EXPECT_TRUE(errorToken(t.all, Pos{-1, 0, 9}).isSentinel());
  // Within one file the index and the id name the same token.
  const Tokens one("p q ~ r s");
  for (std::size_t i = 0; i < one.all.size(); ++i) {
    const int id = one.all[i].tokenId.unTokenId;
    EXPECT_EQ(&errorToken(one.all, Pos{-1, id, static_cast<std::int32_t>(i)}), &errorToken(one.all, Pos{-1, id, -1}));
  }
}

TEST(FacilityErrors, ParseErrorOfAFailedParse) {
  // x y with blanks between: the end test fails at y; the error names x,
  // the last token matched.
  toy::Input in("x ~ y");
  auto r = runParser(then(tokenOfClass(lexer::PrimToken::L_Ident), endOfInput), in.in, initialPState);
  auto w = wrapParseError(in.toks.all, r);
  ASSERT_EQ(w.index(), 0u);
  const ParseError& pe = std::get<0>(w);
  EXPECT_EQ(pe.parseErrorMsg, "\nunexpected 'y'\nexpecting end of input");
  EXPECT_EQ(pe.parseErrorToken, in.toks.all[0]);
  EXPECT_EQ(pe.parseErrorPos, in.toks.all[0].tokenStart);

  // Nothing matched: column 1 names the token with id 1, here the blank.
  auto r1 = runParser(then(tokenOfClass(lexer::PrimToken::T_is), endOfInput), in.in, initialPState);
  const ParseError pe1 = std::get<0>(wrapParseError(in.toks.all, r1));
  EXPECT_EQ(pe1.parseErrorMsg, "\nunexpected 'x'");
  EXPECT_EQ(pe1.parseErrorToken.tokenString, " ");

  // A success passes its value.
  auto ok = runParser(tokenOfClass(lexer::PrimToken::L_Ident), in.in, initialPState);
  EXPECT_EQ(wrapParseError(in.toks.all, ok).index(), 1u);
}

TEST(FacilityErrors, ParseErrorAtTheSentinelReadsAsEmpty) {
  const Tokens t("x");
  const ParseError pe = toParseError(t.all, Error::tokenUnexpected(Pos{}, nullptr));
  EXPECT_TRUE(pe.parseErrorToken.isSentinel());
  EXPECT_EQ(pe.parseErrorToken.tokenString, "");
  EXPECT_EQ(pe.parseErrorPos, (lexer::AlexPosn{0, 0, 0}));
}

TEST(FacilityErrors, ParseErrorOutlivesItsTokenList) {
  std::optional<ParseError> kept;
  {
    auto t = std::make_unique<Tokens>("first second");
    kept = toParseError(t->all, Error::tokenUnexpected(Pos{-1, 1, 1}, nullptr));
  }
  const ParseError copy = *kept;
  kept.reset();
  EXPECT_EQ(copy.parseErrorToken.tokenString, "second");
  const ParseException ex(copy);
  EXPECT_STREQ(ex.what(), "\nunexpected end of input");
}

}  // namespace
}  // namespace tarnik::parser
