/*
 * Converts the parser's internal error into the ParseError handed to callers. toParseError renders
 * the collected items as message lines, looks up the token at the error's position, and builds a
 * ParseError from both. The result keeps its own copy of the token's text, while its position is
 * the token's start.
 */
#include "parser/parse_error.h"

#include <string_view>
#include <vector>

#include "syntax/record_notation.h"

namespace tarnik::parser {

ParseError::ParseError(std::string msg, const lexer::Token& token)
    : parseErrorMsg(std::move(msg)), parseErrorToken(token), parseErrorPos(token.tokenStart) {
  if (token.isSentinel()) {
    parseErrorToken.tokenString = {};
    return;
  }
  // The view must point into text this object keeps alive. Holding the string through a shared
  // pointer fixes its address, so the view does not depend on where the ParseError itself lies.
  tokenText_ = std::make_shared<const std::string>(token.tokenString);
  parseErrorToken.tokenString = *tokenText_;
}

std::string recordNotation(const ParseError& e) {
  return syntax::recordText("ParseError", {{"parseErrorMsg", syntax::recordNotation(e.parseErrorMsg)},
                                           {"parseErrorToken", syntax::recordNotation(e.parseErrorToken)},
                                           {"parseErrorPos", syntax::recordNotation(e.parseErrorPos)}});
}

namespace {

// t1, t2, ..., t(k-1) or tk
std::string joinWithOr(const std::vector<std::string>& ts) {
  std::string s;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    // Three texts a, b, c give "a, b or c"; two give "a or b".
    if (i > 0) s += i + 1 == ts.size() ? " or " : ", ";
    s += ts[i];
  }
  return s;
}

std::string prefixedLine(std::string_view prefix, const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  if (prefix.empty()) return joinWithOr(texts);
  return std::string(prefix) + " " + joinWithOr(texts);
}

}  // namespace

std::string renderParseErrorMessage(const Error& e) {
  if (e.empty()) return "unknown parse error";
  const std::vector<std::string> unexpected = e.distinctTexts(ItemKind::Unexpected);
  std::string tLine;
  // The offending token is named only when no explicit unexpected text exists; a null token here
  // means the input ended.
  if (unexpected.empty() && e.hasTokenUnexpected()) {
    const lexer::Token* t = e.tokenUnexpectedToken();
    tLine = t ? "unexpected '" + std::string(t->tokenString) + "'" : "unexpected end of input";
  }
  const std::string lines[] = {
      tLine,
      prefixedLine("unexpected", unexpected),
      prefixedLine("expecting", e.distinctTexts(ItemKind::Expected)),
      prefixedLine("", e.distinctTexts(ItemKind::Message)),
  };
  std::string msg;
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    if (lines[i].empty()) continue;
    // A line equal to an earlier one is printed once. Every printed line is preceded by a newline,
    // so the message starts with one, unlike "unknown parse error".
    bool repeated = false;
    for (std::size_t j = 0; j < i; ++j) repeated = repeated || lines[j] == lines[i];
    if (repeated) continue;
    msg += '\n';
    msg += lines[i];
  }
  return msg;
}

const lexer::Token& errorToken(std::span<const lexer::Token> tokens, const Pos& p) {
  // A non-negative index selects directly from tokens, and one past the end gives the sentinel. A
  // negative index means the position is found by token id instead, matched against col.
  if (p.tokenIndex >= 0) {
    const auto i = static_cast<std::size_t>(p.tokenIndex);
    return i < tokens.size() ? tokens[i] : lexer::tokenSentinel;
  }
  for (const lexer::Token& t : tokens) {
    if (t.tokenId.unTokenId == p.col) return t;
  }
  return lexer::tokenSentinel;
}

ParseError toParseError(std::span<const lexer::Token> tokens, const Error& e) {
  return ParseError(renderParseErrorMessage(e), errorToken(tokens, e.pos));
}

}  // namespace tarnik::parser
