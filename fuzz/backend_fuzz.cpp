// Any byte string that parses, through every back end: renamed in both
// forms, translated to both fact-file forms and to single terms, printed as
// CSPM (parsed and renamed), and the print parsed again. Besides crashes it
// checks what must hold for every input: the two renamings agree on success
// and on the error, the print reads back as the same declarations
// (locations and node ids aside, nested patterns of one operator flat, a
// Parens directly under # left out),
// prints as the same text again and has the same normalised facts, and the
// only fatal errors are those the input can cause.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "../tests/common/read_back.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "pretty/pretty.h"
#include "prolog/prolog.h"
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/document.h"
#include "support/fatal.h"
#include "syntax/tree_utils.h"
#include "syntax/walk.h"

namespace {

using namespace tarnik;
using syntax::FromParser;
using syntax::Module;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "backend_fuzz: %s\n", what);
    std::abort();
  }
}

// Fatal errors an input can cause: nesting beyond the parser's bound, an
// undecodable formula string, and the trees the printer cannot write.
bool isInputFatal(std::string_view msg) {
  return msg.find("nested too deeply") != std::string_view::npos ||
         msg.starts_with("cannot decode the formula string") || msg.starts_with("pPrint ");
}

std::string printed(const auto& module) { return support::render(pretty::pPrint(module)); }

// A pattern list inside a list of the same operator reads back as one flat
// list: (a^b)^c prints as a^b^c, with the same meaning (the printer adds
// parentheses only around a looser operator).
template <class K>
std::optional<syntax::Pattern> flattened(const K& k) {
  bool nested = false;
  for (const syntax::LPattern& p : k.pats) nested = nested || std::holds_alternative<K>(p.unLabel().alt);
  if (!nested) return std::nullopt;
  K flat;
  for (const syntax::LPattern& p : k.pats) {
    if (const auto* inner = std::get_if<K>(&p.unLabel().alt)) {
      flat.pats.insert(flat.pats.end(), inner->pats.begin(), inner->pats.end());
    } else {
      flat.pats.push_back(p);
    }
  }
  return syntax::Pattern{std::move(flat)};
}

std::vector<syntax::LDecl> withFlatPatterns(std::vector<syntax::LDecl> decls) {
  return syntax::rewriteBottomUp<syntax::Pattern>(std::move(decls), [](const syntax::Pattern& p) -> std::optional<syntax::Pattern> {
    if (const auto* a = std::get_if<syntax::Append>(&p.alt)) return flattened(*a);
    if (const auto* a = std::get_if<syntax::Also>(&p.alt)) return flattened(*a);
    return std::nullopt;
  });
}

// The declarations alone, as a comparison sees them.
std::vector<syntax::LDecl> bare(const Module<FromParser>& m) {
  return test_support::withoutParensUnderHash(
      withFlatPatterns(syntax::removeSourceLocations(syntax::setNodeIdsZero(m.moduleDecls))));
}

// Fact text is printable ASCII, one directive or fact a line, with no line
// break after the last.
void checkFactText(std::string_view text) {
  check(text.empty() || text.back() != '\n', "no line break after the last line of facts");
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    check(line.starts_with(":- dynamic ") || line.starts_with('\''), "a line of facts is a directive or a fact");
    check(line.ends_with('.'), "a line of facts ends with a full stop");
    for (char c : line) check(c >= 0x20 && c <= 0x7E, "fact text is printable ASCII");
    start = end + 1;
  }
}

// The declaration facts of the normalised form (no locations, names as
// written but kept apart, nested patterns of one operator flat), or ""
// when the module does not rename.
std::string normalisedFacts(const lexer::TokenList& tokens) {
  parser::ParseResult parsed = parser::parseWithoutSrcLoc("fuzz", tokens.tokens);
  check(std::holds_alternative<Module<FromParser>>(parsed), "the parse without locations succeeds too");
  Module<FromParser>& m = std::get<Module<FromParser>>(parsed);
  m.moduleDecls = withFlatPatterns(std::move(m.moduleDecls));
  rename::RenameResult reset = rename::renameModuleReset(m);
  if (!std::holds_alternative<rename::Renamed>(reset)) return "";
  const rename::Renamed& renamed = std::get<rename::Renamed>(reset);
  support::DocColumn facts;
  prolog::cspToProlog(facts, renamed.module, false, prolog::movedVariables(renamed.info, prolog::firstPlaces(tokens)));
  std::string text = support::joinLines(support::renderEach(std::move(facts)));
  checkFactText(text);
  return text;
}

void checkFacts(const rename::Renamed& renamed) {
  support::DocColumn file(prolog::mkResult("ok", "", 0, 0, 0));
  prolog::cspToProlog(file, renamed.module, true);
  prolog::mkSymbolTable(file, renamed.info);
  const std::string text = support::joinLines(support::renderEach(std::move(file)));
  checkFactText(text);
  check(text.starts_with(":- dynamic module/4.\n:- dynamic parserVersionNum/1, parserVersionStr/1, parseResult/5.\n"
                         "'parserVersionStr'('0.6.1.1').\n'parseResult'('ok','',0,0,0).\n"),
        "the fact file starts with the header and the result");
  for (const syntax::LDecl& d : renamed.module.moduleDecls) {
    support::render(prolog::declarationFacts(d));
    if (const auto* b = std::get_if<syntax::PatBind>(&d.unLabel().alt)) support::render(prolog::expressionFact(b->exp));
  }
}

void checkRoundTrip(const Module<FromParser>& module, const lexer::TokenList& original) {
  const std::string text = printed(module);
  lexer::LexResult lexed = lexer::lexPlain(text);
  check(std::holds_alternative<lexer::TokenList>(lexed), "the print lexes");
  const lexer::TokenList& tokens = std::get<lexer::TokenList>(lexed);
  parser::ParseResult again = parser::parse("print", tokens.tokens);
  check(std::holds_alternative<Module<FromParser>>(again), "the print parses");
  const Module<FromParser>& second = std::get<Module<FromParser>>(again);
  check(bare(second) == bare(module), "the print reads back as the same declarations");
  check(printed(second) == text, "the print of the print is the print");
  check(normalisedFacts(tokens) == normalisedFacts(original),
        "the print has the same normalised facts");
}

void checkRenamings(const Module<FromParser>& module) {
  rename::RenameResult full = rename::renameModule(module);
  rename::RenameResult reset = rename::renameModuleReset(module);
  check(full.index() == reset.index(), "both renamings agree on success");
  if (const auto* e = std::get_if<rename::RenameError>(&full)) {
    check(*e == std::get<rename::RenameError>(reset), "both renamings give the same error");
    return;
  }
  const rename::Renamed& renamed = std::get<rename::Renamed>(full);
  check(renamed.module.moduleDecls.size() <= module.moduleDecls.size(), "merging only joins declarations");
  printed(renamed.module);
  checkFacts(renamed);
}

void runBackEnds(const lexer::TokenList& list) {
  parser::ParseResult parsed = parser::parse("fuzz", list.tokens);
  if (!std::holds_alternative<Module<FromParser>>(parsed)) return;
  const Module<FromParser>& module = std::get<Module<FromParser>>(parsed);
  checkRenamings(module);
  checkRoundTrip(module, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lexer::LexResult r = lexer::lexPlain(std::string(reinterpret_cast<const char*>(data), size));
  if (std::holds_alternative<lexer::LexError>(r)) return 0;
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  try {
    support::runOnLargeStack([&list] { runBackEnds(list); });
  } catch (const support::FatalError& e) {
    if (!isInputFatal(e.what())) {
      std::fprintf(stderr, "backend_fuzz: fatal error: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
