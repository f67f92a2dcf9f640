// Parsing source files for the XML tests: the document of a file, produced
// from the token list and module exactly as --xmlOut produces it.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"
#include "xml/xml.h"

namespace tarnik::xml::testing {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file lexed with its includes and parsed; the token list owns the texts
// the module's tokens view.
struct Parsed {
  lexer::TokenList tokens;
  std::variant<parser::ParseError, syntax::Module<syntax::FromParser>> result;
};

inline Parsed parseFile(const std::string& path) {
  lexer::TokenList tokens = lexer::tokensOrThrow(lexer::lexInclude(path, support::readTextFile(path)));
  auto result = parser::parse(path, tokens.tokens);
  return Parsed{std::move(tokens), std::move(result)};
}

// The --xmlOut document of a file, written directly and rendered from the
// element tree; nothing when the file does not parse. Runs on the large
// stack, as the front end does.
struct Documents {
  std::string written;
  std::string fromTree;
};

inline std::optional<Documents> xmlDocumentsOfFile(const std::string& path) {
  return support::withLargeStack([&]() -> std::optional<Documents> {
    Parsed p = parseFile(path);
    const auto* m = std::get_if<syntax::Module<syntax::FromParser>>(&p.result);
    if (m == nullptr) return std::nullopt;
    return Documents{moduleToXMLDocument(*m), renderXmlDocument(moduleToXML(*m))};
  });
}

}  // namespace tarnik::xml::testing
