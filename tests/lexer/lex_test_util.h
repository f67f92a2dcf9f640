// Shared helpers of the lexer tests.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "lexer/lexer.h"

namespace tarnik::lexer::testing {

// Files are read in the locale's encoding; the expectations are those of
// a UTF-8 locale, whatever the caller's.
inline const bool kLocaleSet = (std::setlocale(LC_ALL, "C.UTF-8"), true);

inline TokenList lexOk(const std::string& text) {
  LexResult r = lexPlain(text);
  if (auto* e = std::get_if<LexError>(&r)) {
    ADD_FAILURE() << "unexpected lexical error at " << pprintAlexPosn(e->lexEPos) << ": " << e->lexEMsg;
    return {};
  }
  return std::get<TokenList>(std::move(r));
}

// "Class 'text'" per token, one blank between tokens.
inline std::string describe(const TokenVector& toks) {
  std::string s;
  for (const Token& t : toks) {
    if (!s.empty()) s += ' ';
    s += primTokenName(t.tokenClass);
    s += " '";
    s += t.tokenString;
    s += '\'';
  }
  return s;
}

inline std::string describePos(const AlexPosn& p) {
  return std::to_string(p.alexPos) + "/" + std::to_string(p.alexLine) + ":" + std::to_string(p.alexCol);
}

}  // namespace tarnik::lexer::testing
