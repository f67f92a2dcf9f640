// The front end's stages as ready-made operations: each reads a file or a
// text and returns the stage's result or raises the stage's error.
#pragma once

#include <string>

#include "lexer/lexer.h"

namespace tarnik::driver {

// Reads the file at `path` in the locale's encoding and lexes it with its
// included files. Raises support::IoError or lexer::LexException.
lexer::TokenList lexFile(const std::string& path);

// Returns the result of a stage's error-or-result value, or raises the
// error as the exception of its kind.
inline lexer::TokenList eitherToExc(lexer::LexResult result) {
  return lexer::tokensOrThrow(std::move(result));
}

// Runs `action`; when it raises a LexError, returns handler(error) instead.
// Every other error passes unchanged.
template <class Handler, class Action>
auto handleLexError(Handler&& handler, Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const lexer::LexException& e) {
    return handler(e.err);
  }
}

}  // namespace tarnik::driver
