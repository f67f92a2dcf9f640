// Any byte string that parses and renames, through the Prolog translation in
// both forms. Besides crashes it checks what must hold for every input: the
// fact text is ASCII, one directive or fact a line, with no line break after
// the last; the full form starts with the header and its one 'ok' result
// fact; and the only fatal errors are those the input can cause.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "prolog/prolog.h"
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/document.h"
#include "support/fatal.h"

namespace {

using namespace tarnik;
using syntax::FromParser;
using syntax::Module;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "prolog_fuzz: %s\n", what);
    std::abort();
  }
}

// Fatal errors an input can cause: nesting beyond the parser's bound, an
// undecodable formula string.
bool isInputFatal(std::string_view msg) {
  return msg.find("nested too deeply") != std::string_view::npos || msg.starts_with("cannot decode the formula string");
}

void checkFactText(std::string_view text) {
  check(text.empty() || text.back() != '\n', "no line break after the last line");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    check(line.starts_with(":- dynamic ") || line.starts_with('\''), "a line is a directive or a fact");
    check(line.ends_with('.'), "a line ends with a full stop");
    for (char c : line) check(c >= 0x20 && c <= 0x7E, "fact text is printable ASCII");
    start = end + 1;
  }
}

void translate(const lexer::TokenList& list) {
  parser::ParseResult parsed = parser::parse("fuzz", list.tokens);
  if (!std::holds_alternative<Module<FromParser>>(parsed)) return;
  rename::RenameResult full = rename::renameModule(std::get<Module<FromParser>>(parsed));
  if (!std::holds_alternative<rename::Renamed>(full)) return;
  const rename::Renamed& renamed = std::get<rename::Renamed>(full);
  support::Doc doc = prolog::mkResult("ok", "", 0, 0, 0);
  prolog::cspToProlog(doc, renamed.module, true);
  prolog::mkSymbolTable(doc, renamed.info);
  const std::string text = support::render(std::move(doc));
  checkFactText(text);
  check(text.starts_with(":- dynamic module/4.\n:- dynamic parserVersionNum/1, parserVersionStr/1, parseResult/5.\n"
                         "'parserVersionStr'('0.6.1.1').\n'parseResult'('ok','',0,0,0).\n"),
        "the full form starts with the header and the result");

  parser::ParseResult bare = parser::parseWithoutSrcLoc("fuzz", list.tokens);
  check(std::holds_alternative<Module<FromParser>>(bare), "both parses agree");
  rename::RenameResult reset = rename::renameModuleReset(std::get<Module<FromParser>>(bare));
  check(std::holds_alternative<rename::Renamed>(reset), "both renamings agree");
  support::Doc normalised;
  prolog::cspToProlog(normalised, std::get<rename::Renamed>(reset).module, false);
  const std::string normalisedText = support::render(std::move(normalised));
  checkFactText(normalisedText);
  for (std::string_view loc : {"'src_span'(", "'src_position'("}) {
    for (std::size_t at = normalisedText.find(loc); at != std::string::npos; at = normalisedText.find(loc, at + 1)) {
      const char next = normalisedText[at + loc.size()];
      check(!(next == '-' || (next >= '0' && next <= '9')), "the normalised form has no locations");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lexer::LexResult r = lexer::lexPlain(std::string(reinterpret_cast<const char*>(data), size));
  if (std::holds_alternative<lexer::LexError>(r)) return 0;
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  try {
    support::runOnLargeStack([&list] { translate(list); });
  } catch (const support::FatalError& e) {
    if (!isInputFatal(e.what())) {
      std::fprintf(stderr, "prolog_fuzz: fatal error: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
