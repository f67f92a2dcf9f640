// A text or a file lexed and parsed for the tests, on the large stack as the
// front end runs: the parse keeps the token list its tree refers to.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"

namespace tarnik::test_support {

using ParserModule = syntax::Module<syntax::FromParser>;

// A file's bytes as they stand, for comparing with an expected output.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Its tree, or the syntax error.
struct Parsed {
  lexer::TokenList tokens;
  std::variant<parser::ParseError, ParserModule> result;

  const ParserModule* module() const { return std::get_if<ParserModule>(&result); }
  std::string error() const {
    const auto* e = std::get_if<parser::ParseError>(&result);
    return e == nullptr ? std::string() : e->parseErrorMsg;
  }
};

// Raises lexer::LexException (and support::IoError for a file).
inline std::unique_ptr<Parsed> parseTokens(lexer::LexResult lexed, const std::string& name) {
  lexer::TokenList tokens = lexer::tokensOrThrow(std::move(lexed));
  auto result = support::withLargeStack([&] { return parser::parse(name, tokens.tokens); });
  return std::make_unique<Parsed>(Parsed{std::move(tokens), std::move(result)});
}

inline std::unique_ptr<Parsed> parseText(const std::string& text) {
  return parseTokens(lexer::lexPlain(text), "text");
}

// The file with its includes.
inline std::unique_ptr<Parsed> parseFile(const std::string& path) {
  return parseTokens(lexer::lexInclude(path, support::readTextFile(path)), path);
}

}  // namespace tarnik::test_support
