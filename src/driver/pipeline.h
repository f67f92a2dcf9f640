// The front end's stages as ready-made operations: each reads a file or a
// text and returns the stage's result or raises the stage's error.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "rename/rename.h"
#include "syntax/ast.h"

namespace tarnik::driver {

// A parsed module together with the token list its locations refer to
// (and the source texts the tokens view); the module is valid as long as
// this value lives. Moving it keeps the tokens where they are; a copy
// would refer to the original's tokens, so there is none.
struct ParsedModule {
  ParsedModule(lexer::TokenList t, syntax::Module<syntax::FromParser> m)
      : tokens(std::move(t)), module(std::move(m)) {}
  ParsedModule(ParsedModule&&) noexcept = default;
  ParsedModule& operator=(ParsedModule&&) noexcept = default;
  ParsedModule(const ParsedModule&) = delete;
  ParsedModule& operator=(const ParsedModule&) = delete;
  ~ParsedModule() = default;

  lexer::TokenList tokens;
  syntax::Module<syntax::FromParser> module;  // after the tokens: released first
};

// Reads the file at `path` in the locale's encoding and lexes it with its
// included files. Raises support::IoError or lexer::LexException. A file of
// more than `limit` bytes, the source or an included one, is the lexical
// error "Input too large: <path>" (lexer::readSource).
lexer::TokenList lexFile(const std::string& path, std::size_t limit = support::kMaxSourceBytes);

// Reads the file at `path` in the locale's encoding, then parseNamedString.
// Raises support::IoError, lexer::LexException or parser::ParseException.
ParsedModule parseFile(const std::string& path, std::size_t limit = support::kMaxSourceBytes);

// Lexes `text` with includes resolved against `name`, then parses the whole
// token list. No renaming. Raises lexer::LexException,
// parser::ParseException, and support::IoError for included files.
ParsedModule parseNamedString(const std::string& name, std::string text,
                              std::size_t limit = support::kMaxSourceBytes);

// parseNamedString under the name "no-file-name".
ParsedModule parseString(std::string text);

// The result of a stage's error-or-result value, or its error raised as the
// exception of its kind.
lexer::TokenList eitherToExc(lexer::LexResult result);
syntax::Module<syntax::FromParser> eitherToExc(parser::ParseResult result);
rename::Renamed eitherToExc(rename::RenameResult result);

// The parsed module of a file and its renaming, which refers to the parsed
// module's tokens.
struct BenchmarkedModules {
  ParsedModule parsed;
  syntax::Module<syntax::FromRenaming> renamed;
};

// Reads, lexes, parses and renames the file at `path`, and writes to
// standard output "Reading File " and the path, then, once every stage has
// passed, "Parsing OK" and the process CPU time of lexing, parsing,
// renaming and all three, in whole milliseconds. Raises the input/output
// failure of the read or the first stage's error (no timing is written
// then). Runs on the large stack, as the front end does.
BenchmarkedModules benchmarkFrontend(const std::string& path);

// Run `action`; when it raises the error of their kind, return
// handler(error) instead. Every other error passes unchanged.
template <class Handler, class Action>
auto handleLexError(Handler&& handler, Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const lexer::LexException& e) {
    return handler(e.err);
  }
}

template <class Handler, class Action>
auto handleParseError(Handler&& handler, Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const parser::ParseException& e) {
    return handler(e.err);
  }
}

template <class Handler, class Action>
auto handleRenameError(Handler&& handler, Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const rename::RenameException& e) {
    return handler(e.err);
  }
}

}  // namespace tarnik::driver
