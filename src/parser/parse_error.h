// Syntax errors as the user sees them: the facility's error rendered into
// its message and mapped back to the token it designates.
#pragma once

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "lexer/token.h"
#include "parser/facility.h"

namespace tarnik::parser {

struct ParseError {
  // One or more lines, each preceded by a line break; "unknown parse error"
  // (no line break) when the error has no items.
  std::string parseErrorMsg;
  // The last token matched before the failure; tokenSentinel when there is
  // none (its text then reads as empty).
  lexer::Token parseErrorToken = lexer::tokenSentinel;
  // parseErrorToken's start (0 0 0 for tokenSentinel).
  lexer::AlexPosn parseErrorPos{0, 0, 0};

  ParseError() = default;
  // Keeps its own copy of the token's text, so the error outlives the token
  // list it came from.
  ParseError(std::string msg, const lexer::Token& token);

  bool operator==(const ParseError& o) const {
    return parseErrorMsg == o.parseErrorMsg && parseErrorToken == o.parseErrorToken && parseErrorPos == o.parseErrorPos;
  }

 private:
  std::shared_ptr<const std::string> tokenText_;
};

// A ParseError raised at the parser's boundary.
struct ParseException : std::exception {
  ParseError err;
  explicit ParseException(ParseError e) : err(std::move(e)) {}
  const char* what() const noexcept override { return err.parseErrorMsg.c_str(); }
};

// "ParseError {parseErrorMsg = ..., parseErrorToken = Token {...},
// parseErrorPos = AlexPn {...}}", the fields in record notation.
std::string recordNotation(const ParseError& e);

// The message text of an error's items.
std::string renderParseErrorMessage(const Error& e);

// The token an error position designates in the complete token list
// `tokens`: the token matched last (tokenSentinel when the index does not
// fit), or, before any match, the first token whose id is the position's
// column (tokenSentinel when there is none).
const lexer::Token& errorToken(std::span<const lexer::Token> tokens, const Pos& p);

// The ParseError of a facility error; `tokens` is the complete token list
// the parse's TokenInput was made from.
ParseError toParseError(std::span<const lexer::Token> tokens, const Error& e);

// A parse's value unchanged, or its error as a ParseError.
template <class T>
std::variant<ParseError, T> wrapParseError(std::span<const lexer::Token> tokens, Reply<T> r) {
  if (r.ok) return std::variant<ParseError, T>(std::in_place_index<1>, std::move(*r.value));
  return std::variant<ParseError, T>(std::in_place_index<0>, toParseError(tokens, r.err));
}

}  // namespace tarnik::parser
