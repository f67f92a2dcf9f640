#include "driver/translate_to_prolog.h"

#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "driver/exception_handler.h"
#include "driver/pipeline.h"
#include "prolog/prolog.h"
#include "rename/rename.h"
#include "support/output_file.h"
#include "support/text_file.h"
#include "syntax/record_notation.h"
#include "syntax/tree_utils.h"

namespace tarnik::driver {
namespace {

using syntax::FromRenaming;
using syntax::Module;

// One renaming: the renamed module or the renamer's error, and the tokens
// (with the source texts) that their locations refer to; for the
// normalised form, the names whose variables are moved.
struct Renaming {
  lexer::TokenList tokens;
  std::optional<rename::Renamed> renamed;
  std::optional<rename::RenameError> error;
  prolog::MovedVariables moved;
};

// Releasing large trees node by node takes about as long as translating
// them, and the process ends right after the output is written. So the last
// trees translated are kept, and taken back by the system at exit; a later
// run in the same process releases the ones before.
void keepUntilExit(std::unique_ptr<Renaming> trees) {
  static Renaming* kept = nullptr;
  delete std::exchange(kept, trees.release());
}

// The parsed tree is not needed after renaming: handed over, it is patched
// in place.
std::unique_ptr<Renaming> renamed(ParsedModule parsed, bool reset) {
  rename::RenameResult r =
      reset ? rename::renameModuleReset(std::move(parsed.module)) : rename::renameModule(std::move(parsed.module));
  auto out = std::make_unique<Renaming>(Renaming{std::move(parsed.tokens), std::nullopt, std::nullopt, {}});
  if (auto* e = std::get_if<rename::RenameError>(&r))
    out->error = std::move(*e);
  else
    out->renamed = std::get<rename::Renamed>(std::move(r));
  return out;
}

ParsedModule parseFileWithoutSrcLoc(const std::string& path) {
  lexer::TokenList tokens = lexFile(path);
  Module<syntax::FromParser> module = eitherToExc(parser::parseWithoutSrcLoc(path, tokens.tokens));
  return ParsedModule{std::move(tokens), std::move(module)};
}

// What a fact file is made of: the renamed trees, or the result document
// of a front-end error.
struct Prepared {
  std::unique_ptr<Renaming> trees;
  std::optional<support::Doc> result;
};

// A failure of another kind, also one while a result document is made (a
// scoping error whose location has no position), is left to the caller.
Prepared prepare(const std::string& src, FactFileForm form) {
  const bool full = form == FactFileForm::Full;
  try {
    ParsedModule parsed = full ? parseFile(src) : parseFileWithoutSrcLoc(src);
    // A tree without locations refers to no token: its tokens go before it
    // is renamed, which needs about as much room as they took; only where
    // the names that might share a variable first stand is kept.
    prolog::FirstPlaces places;
    if (!full) {
      places = prolog::firstPlaces(parsed.tokens);
      parsed.tokens = lexer::TokenList();
    }
    auto trees = renamed(std::move(parsed), !full);
    if (const auto& e = trees->error) {
      // In this order, so that a location without a position fails on its
      // line (the normalised tree has none).
      const syntax::SrcLoc& at = e->renameErrorLoc;
      const std::int64_t line = syntax::getStartLine(at);
      const std::int64_t column = syntax::getStartCol(at);
      const std::int64_t offset = syntax::getStartOffset(at);
      return Prepared{nullptr, prolog::mkResult("renameError", e->renameErrorMsg, line, column, offset)};
    }
    trees->moved = prolog::movedVariables(trees->renamed->info, places);
    return Prepared{std::move(trees), std::nullopt};
  } catch (const parser::ParseException& e) {
    const lexer::AlexPosn& at = e.err.parseErrorPos;
    return Prepared{nullptr, prolog::mkResult("parseError", e.err.parseErrorMsg, at.alexLine, at.alexCol, at.alexPos)};
  } catch (const lexer::LexException& e) {
    const lexer::AlexPosn& at = e.err.lexEPos;
    return Prepared{nullptr, prolog::mkResult("lexError", e.err.lexEMsg, at.alexLine, at.alexCol, at.alexPos)};
  }
}

// The facts of a renamed module, below what `docs` holds.
void moduleFacts(support::DocColumn& docs, const Renaming& trees, FactFileForm form) {
  const rename::Renamed& renamed = *trees.renamed;
  if (form == FactFileForm::Full) {
    docs.appendAbove(prolog::mkResult("ok", "", 0, 0, 0));
    prolog::cspToProlog(docs, renamed.module, true);
    prolog::mkSymbolTable(docs, renamed.info);
  } else {
    prolog::cspToProlog(docs, renamed.module, false, trees.moved);
  }
}

std::string exceptionText(std::string_view what) {
  return support::render(prolog::mkResult("exception", what, 0, 0, 0));
}

// Runs `body`, which gives the fact file's text; any failure in it gives
// the 'exception' result instead.
template <class Body>
auto orException(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return {exceptionText(e.what())};
  } catch (...) {
    return {exceptionText("unknown exception")};
  }
}

// The fact file's text in pieces, to be joined by line feeds. Given
// `toStream`, a source that renames leaves its trees there instead, and no
// text: its facts are made while they are written.
std::vector<std::string> factFileTexts(const std::string& src, FactFileForm form,
                                       std::unique_ptr<Renaming>* toStream = nullptr) {
  return orException([&]() -> std::vector<std::string> {
    Prepared p = prepare(src, form);
    if (p.result) return {support::render(std::move(*p.result))};
    if (toStream != nullptr) {
      *toStream = std::move(p.trees);
      return {};
    }
    support::DocColumn docs;
    moduleFacts(docs, *p.trees, form);
    keepUntilExit(std::move(p.trees));
    return support::renderEach(std::move(docs));
  });
}

// Writes the facts of the renamed trees to `out` while they are made: the
// file is opened once the source is read, parsed and renamed (so it may be
// the source itself), and a failure afterwards leaves the 'exception'
// result alone in it.
void streamFactFile(std::unique_ptr<Renaming> trees, const std::string& out, FactFileForm form) {
  support::StreamedOutput sink(out);
  const std::vector<std::string> failure = orException([&]() -> std::vector<std::string> {
    support::DocColumn docs(sink);
    moduleFacts(docs, *trees, form);
    docs.finish();
    return {};
  });
  if (!failure.empty()) {
    sink.replaceAll(failure.front());
    return;
  }
  {
    // The facts are made, and nothing reads the tokens any more: they go
    // while the last pieces are written, rather than with the process.
    const std::jthread release([tokens = std::move(trees->tokens)]() mutable { tokens = lexer::TokenList(); });
    sink.finish();
  }
  keepUntilExit(std::move(trees));
}

int writeFactFile(const std::string& src, const std::string& out, FactFileForm form) {
  // The facts are ASCII, but a locale whose encoding is not UTF-8 gets the
  // text complete before it is converted and written, as every output.
  std::unique_ptr<Renaming> trees;
  const std::vector<std::string> texts = factFileTexts(src, form, support::localeIsUtf8() ? &trees : nullptr);
  try {
    if (trees) {
      streamFactFile(std::move(trees), out, form);
    } else {
      support::writeOutputLines(out, texts, support::OutputEncoding::Locale);
    }
  } catch (const support::IoError& e) {
    writeStderr("output-file not written\n" + std::string(e.what()) + "\n");
    return 1;
  }
  return 0;
}

// The module text of a single-term translation: the file's text, a comment
// line, the entry on a line of its own.
std::string entryModuleText(const std::optional<std::string>& src, std::string_view entry) {
  std::string text = src ? support::readTextFile(*src) : std::string();
  text += "\n--patch entrypoint\n";
  text += entry;
  text += '\n';
  return text;
}

int termFailure(const std::string& text) {
  writeStderr(text + "\n");
  return 1;
}

// Parses and renames the entry's module, then writes what `translate` makes
// of the renamed module.
template <class Translate>
int singleTerm(const std::optional<std::string>& src, std::string_view entry, Translate&& translate) {
  std::string term;
  try {
    auto trees = renamed(parseNamedString(src ? *src : "no-file-name", entryModuleText(src, entry)), false);
    if (trees->error) return termFailure(rename::recordNotation(*trees->error));
    term = translate(trees->renamed->module);
    keepUntilExit(std::move(trees));
  } catch (const lexer::LexException& e) {
    return termFailure(syntax::recordNotation(e.err));
  } catch (const parser::ParseException& e) {
    return termFailure(parser::recordNotation(e.err));
  } catch (const std::exception& e) {
    return termFailure(e.what());
  }
  support::writeStandardStream(1, term);
  return 0;
}

}  // namespace

std::string factFileText(const std::string& src, FactFileForm form) { return support::joinLines(factFileTexts(src, form)); }

int translateToProlog(const std::string& src, const std::string& out) {
  return writeFactFile(src, out, FactFileForm::Full);
}

int translateToPrologNormalised(const std::string& src, const std::string& out) {
  return writeFactFile(src, out, FactFileForm::Normalised);
}

int translateExpToPrologTerm(const std::optional<std::string>& src, const std::string& expression) {
  return singleTerm(src, "x__entrypoint_expression = " + expression, [](const Module<FromRenaming>& m) {
    return support::render(prolog::expressionFact(syntax::getLastBindExpression(m)));
  });
}

int translateDeclToPrologTerm(const std::optional<std::string>& src, const std::string& declaration) {
  return singleTerm(src, declaration, [](const Module<FromRenaming>& m) {
    // The declaration's first fact, as it would stand in the fact file.
    std::string facts = support::render(prolog::declarationFacts(syntax::getLastDeclaration(m)));
    facts.resize(std::min(facts.size(), facts.find('\n')));
    return facts;
  });
}

}  // namespace tarnik::driver
