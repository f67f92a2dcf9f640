// Parsing and printing for the printer's tests, on the large stack as the
// front end runs: a parsed text keeps the token list its tree refers to.
#pragma once

#include <clocale>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "pretty/pretty.h"
#include "support/big_stack.h"
#include "support/text_file.h"
#include "syntax/tree_utils.h"

namespace tarnik::pretty::testing {

using ParserModule = syntax::Module<syntax::FromParser>;

// Files are read in the locale's encoding, as the program reads them under
// the UTF-8 locale the tests run in.
inline const bool kLocaleSet = (std::setlocale(LC_ALL, "C.UTF-8"), true);

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A text or file lexed and parsed: its tree, or the syntax error.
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

inline std::unique_ptr<Parsed> parseFile(const std::string& path) {
  return parseTokens(lexer::lexInclude(path, support::readTextFile(path)), path);
}

template <class Phase>
std::string printed(const syntax::Module<Phase>& m) {
  return support::withLargeStack([&] { return prettyText(m); });
}

// The module's declarations without locations and node ids, for comparing
// the trees of two texts.
inline std::vector<syntax::LDecl> bareDeclarations(const ParserModule& m) {
  return support::withLargeStack(
      [&] { return syntax::setNodeIdsZero(syntax::removeSourceLocations(m.moduleDecls)); });
}

// Empty when the printed text of `m` parses to the same declarations and
// prints the same again; otherwise what went wrong.
inline std::string roundTripFailure(const ParserModule& m) {
  const std::string text = printed(m);
  std::unique_ptr<Parsed> again;
  try {
    again = parseText(text);
  } catch (const lexer::LexException& e) {
    return "the printed text does not lex: " + e.err.lexEMsg + "\n" + text;
  }
  if (again->module() == nullptr) return "the printed text does not parse:" + again->error() + "\n" + text;
  const std::vector<syntax::LDecl> before = bareDeclarations(m);
  const std::vector<syntax::LDecl> after = bareDeclarations(*again->module());
  if (before.size() != after.size()) {
    return "the printed text has " + std::to_string(after.size()) + " declarations instead of " +
           std::to_string(before.size());
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!(before[i] == after[i])) {
      return "declaration " + std::to_string(i) + " reads back differently: " +
             support::render(support::withLargeStack([&] { return pPrint(m.moduleDecls[i]); }));
    }
  }
  const std::string whole = support::render(support::withLargeStack([&] { return pPrint(m); }));
  if (whole != text) return "the module's document renders differently:\n" + whole;
  const std::string second = printed(*again->module());
  if (second != text) return "printing the text again gives another text:\n" + text + "\n---\n" + second;
  return "";
}

}  // namespace tarnik::pretty::testing
