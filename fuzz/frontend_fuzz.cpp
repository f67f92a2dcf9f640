// Any byte string through the whole front end: scan, filter, parse with and
// without locations, and write the XML document of each module. Runs on the
// large stack as the driver does. Besides crashes it checks what must hold
// for every input: both parses agree on success and on the error, and the
// only fatal errors are the two the input can cause (nesting beyond the
// parser's bound, an undecodable formula string), and a parse in pieces
// gives the whole parse's module or declines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lexer/lexer.h"
#include "lexer/token_filter.h"
#include "parser/module.h"
#include "parser/parser.h"
#include "parser/pieces.h"
#include "support/big_stack.h"
#include "support/fatal.h"
#include "xml/xml.h"

namespace {

using namespace tarnik;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "frontend_fuzz: %s\n", what);
    std::abort();
  }
}

bool isInputFatal(std::string_view msg) {
  return msg.find("nested too deeply") != std::string_view::npos || msg.starts_with("cannot decode the formula string");
}

void checkDocument(const std::string& doc) {
  check(doc.starts_with("<?xml version='1.0' ?><Module"), "document starts with the module element");
  check(doc.ends_with("</Module>") || doc.ends_with("/>"), "document ends with the module element");
}

// Runs both parses; a fatal error the input can cause ends the run quietly.
void runFrontEnd(const lexer::TokenList& list) {
  lexer::TokenVector filtered = lexer::removeIgnoredToken(list.tokens);
  check(filtered.size() <= list.tokens.size(), "filter keeps a subsequence");

  parser::ParseResult located = parser::parse("fuzz", list.tokens);
  parser::ParseResult bare = parser::parseWithoutSrcLoc("fuzz", list.tokens);
  check(located.index() == bare.index(), "both parses agree on success");
  if (const auto* e = std::get_if<parser::ParseError>(&located)) {
    check(*e == std::get<parser::ParseError>(bare), "both parses give the same error");
    return;
  }
  checkDocument(xml::moduleToXMLDocument(std::get<1>(located)));
  checkDocument(xml::moduleToXMLDocument(std::get<1>(bare)));
}

// Inputs this small are parsed whole by the entry points; cut them anyway.
void runInPieces(const lexer::TokenList& list) {
  std::optional<syntax::Module<syntax::FromParser>> whole;
  {
    const parser::TokenInput in = parser::TokenInput::filtered(list.tokens);
    auto r = parser::runParser([&](const parser::St& s) { return parser::parseModule(s, list.tokens); }, in,
                               parser::initialPState);
    if (r.ok) whole = std::move(*r.value);
  }
  for (std::size_t pieces : {2, 3}) {
    const parser::TokenInput in = parser::TokenInput::filtered(list.tokens);
    auto m = parser::parseModuleInPieces(in, parser::initialPState, list.tokens, pieces);
    if (!m) continue;
    check(whole.has_value(), "pieces give a module only where the whole parse does");
    check(*m == *whole, "pieces give the whole parse's module");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lexer::LexResult r = lexer::lexPlain(std::string(reinterpret_cast<const char*>(data), size));
  if (std::holds_alternative<lexer::LexError>(r)) return 0;
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  try {
    support::runOnLargeStack([&list] {
      runFrontEnd(list);
      runInPieces(list);
    });
  } catch (const support::FatalError& e) {
    if (!isInputFatal(e.what())) {
      std::fprintf(stderr, "frontend_fuzz: fatal error: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
