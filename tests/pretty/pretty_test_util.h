// Parsing and printing for the printer's tests, on the large stack as the
// front end runs: a parsed text keeps the token list its tree refers to.
#pragma once

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "common/parsed.h"
#include "common/read_back.h"
#include "pretty/pretty.h"
#include "support/big_stack.h"
#include "syntax/tree_utils.h"

namespace tarnik::pretty::testing {

using test_support::parseFile;
using test_support::Parsed;
using test_support::ParserModule;
using test_support::parseText;
using test_support::readBytes;

// Files are read in the locale's encoding, as the program reads them under
// the UTF-8 locale the tests run in.
inline const bool kLocaleSet = (std::setlocale(LC_ALL, "C.UTF-8"), true);

template <class Phase>
std::string printed(const syntax::Module<Phase>& m) {
  return support::withLargeStack([&] { return prettyText(m); });
}

// The module's declarations without locations and node ids, for comparing
// the trees of two texts (a Parens directly under # aside).
inline std::vector<syntax::LDecl> bareDeclarations(const ParserModule& m) {
  return support::withLargeStack([&] {
    return test_support::withoutParensUnderHash(
        syntax::setNodeIdsZero(syntax::removeSourceLocations(m.moduleDecls)));
  });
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
