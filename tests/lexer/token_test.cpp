// The token model: positions, short text forms, the sentinel, the order
// of the classes and the text view.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "lexer/token.h"
#include "support/fatal.h"

namespace tarnik::lexer {
namespace {

TEST(Token, AlexMoveCountsCharactersAndLines) {
  AlexPosn p = alexStartPos;
  for (char32_t c : std::u32string(U"a\tb\nc")) p = alexMove(p, c);
  EXPECT_EQ(p, (AlexPosn{5, 2, 2}));
  EXPECT_EQ(alexMove(alexStartPos, U'\u00AC'), (AlexPosn{1, 1, 2}));
  // A carriage return moves the column and leaves the line alone, so "\r\n" ends one line, not
  // two.
  EXPECT_EQ(alexMove(alexStartPos, U'\r'), (AlexPosn{1, 1, 2}));
}

TEST(Token, ShortTextForms) {
  Token t{TokenId{3}, AlexPosn{15, 3, 7}, 4, PrimToken::L_String, "\"a'\n"};
  EXPECT_EQ(showToken(t), "'\"a'\n'");
  EXPECT_EQ(showPosn(t.tokenStart), "3:7");
  EXPECT_EQ(pprintAlexPosn(t.tokenStart), "Line: 3 Col: 7");
  EXPECT_EQ(pprintAlexPosn(tokenSentinel.tokenStart), "Line: 0 Col: 0");
}

TEST(Token, SentinelClassAndTextAreFatal) {
  // The unary plus turns each lambda into a plain function pointer. Without it the three closures
  // have different types and the braced list has no single element type.
  for (auto access : {+[](const Token& t) { (void)checkedTokenClass(t); },
                      +[](const Token& t) { (void)checkedTokenString(t); },
                      +[](const Token& t) { (void)showToken(t); }}) {
    try {
      access(tokenSentinel);
      ADD_FAILURE() << "no fatal error";
    } catch (const support::FatalError& e) {
      EXPECT_STREQ(e.what(), "CSPLexer illegal access tokenSentinel");
    }
  }
  // Unlike class and text, id and length can be read without a fatal error. -1 lies below the ids
  // of scanned tokens, which count from 0.
  EXPECT_EQ(tokenSentinel.tokenId.unTokenId, -1);
  EXPECT_EQ(tokenSentinel.tokenLen, 0);
}

TEST(Token, ClassOrderAndNames) {
  // Places spread over the enum, so that a class inserted or removed before one of them shifts its
  // index and fails here.
  const std::pair<PrimToken, int> places[] = {
      {PrimToken::L_Newline, 0}, {PrimToken::L_EOF, 6},          {PrimToken::L_String, 8},
      {PrimToken::T_is, 86},     {PrimToken::T_model_check, 96}, {PrimToken::T_CTL, 108}};
  for (auto [c, i] : places) EXPECT_EQ(primTokenIndex(c), i) << primTokenName(c);
  EXPECT_EQ(primTokenName(PrimToken::T_openParen), "T_openParen");
  EXPECT_EQ(primTokenName(PrimToken::T_WhiteSpace), "T_WhiteSpace");
  EXPECT_LT(PrimToken::T_channel, PrimToken::T_datatype);
}

TEST(Token, OrderComparesFieldsInTurn) {
  Token a{TokenId{1}, AlexPosn{0, 1, 1}, 1, PrimToken::L_Ident, "P"};
  Token b = a;
  EXPECT_EQ(a, b);
  b.tokenString = "Q";
  EXPECT_LT(a, b);
  b = a;
  b.tokenClass = PrimToken::T_channel;
  EXPECT_LT(a, b);
  // b still has the greater class, yet id 0 against 1 makes it the smaller token: the id is
  // compared before the class.
  b.tokenId = TokenId{0};
  EXPECT_GT(a, b);
}

// A token's text reads back as the view it was made from, wherever that
// text lives, and compares as that view does.
TEST(Token, TextReadsBackAsItsView) {
  const std::string owned = "owned text";
  // The last view, "text", starts inside the buffer of owned, so its data() differs from that of
  // the whole string.
  const std::string_view views[] = {"", "P", "\xC2\xAC", owned, std::string_view(owned).substr(6)};
  for (const std::string_view v : views) {
    const TokenText t(v);
    EXPECT_EQ(t.data(), v.data());
    EXPECT_EQ(t.size(), v.size());
    EXPECT_EQ(std::string_view(t), v);
    EXPECT_EQ(std::string(t.begin(), t.end()), v);
    EXPECT_TRUE(t == v);
    EXPECT_TRUE(t == TokenText(std::string(v)));  // another copy of the same text
  }
  EXPECT_EQ(TokenText(owned).data(), owned.data());  // a string is viewed, not copied
  EXPECT_TRUE(TokenText("a") == "a");
  EXPECT_FALSE(TokenText("a") == "ab");
  EXPECT_LT(TokenText("a"), TokenText("ab"));
  // Characters decide before length does: the longer "ab" comes before "b".
  EXPECT_LT(TokenText("ab"), TokenText("b"));
  EXPECT_GT(TokenText("ab").compare("aa"), 0);
  std::ostringstream out;
  out << TokenText("x -> y");
  EXPECT_EQ(out.str(), "x -> y");
  EXPECT_TRUE(TokenText().empty());
}

}  // namespace
}  // namespace tarnik::lexer
