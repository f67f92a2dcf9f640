// Benchmark inputs made from the corpus of real specifications: the corpus
// files themselves, a mix of the files that parse of the largest file's
// size, and a generated specification of 50 MB. Each is made once and kept
// for the whole run; all are empty when the corpus is absent. And the file
// helpers the benchmarks share.
#pragma once

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/fatal.h"
#include "support/text_file.h"
#include "support/unicode.h"

namespace tarnik::bench {

// A file's bytes as they stand (empty when it cannot be read), and a file
// written with exactly these bytes.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The largest file of the corpus, relative to the corpus directory.
inline constexpr const char* kLargestFile =
    "UoY-RoboStar__rc2rs-examples__Segway-version4RC2RS__csp-gen__timed__defs__pkg867_main.csp";

namespace corpus_detail {

// A text with no include directives that lexes and parses.
inline bool parsesAlone(const std::string& text) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (!std::holds_alternative<lexer::TokenList>(r)) return false;
  const auto& toks = std::get<lexer::TokenList>(r).tokens;
  for (const lexer::Token& t : toks)
    if (t.tokenClass == lexer::PrimToken::L_Include) return false;
  try {
    return support::withLargeStack(
        [&] { return std::holds_alternative<syntax::Module<syntax::FromParser>>(parser::parse("corpus", toks)); });
  } catch (const support::FatalError&) {
    return false;
  }
}

}  // namespace corpus_detail

struct CorpusFile {
  std::string name;  // relative to the corpus directory
  std::string text;
};

// The parse of a text with no include directives: empty when it parses,
// else what stopped it.
inline std::string failureOf(const std::string& text) {
  lexer::LexResult lexed = lexer::lexPlain(text);
  if (auto* e = std::get_if<lexer::LexError>(&lexed)) return "lexical error at " + lexer::pprintAlexPosn(e->lexEPos);
  const auto& tokens = std::get<lexer::TokenList>(lexed).tokens;
  for (const lexer::Token& t : tokens)
    if (t.tokenClass == lexer::PrimToken::L_Include) return "has include directives";
  parser::ParseResult r = support::withLargeStack([&tokens] { return parser::parse("bench", tokens); });
  if (auto* e = std::get_if<parser::ParseError>(&r))
    return "syntax error at " + lexer::pprintAlexPosn(e->parseErrorPos) + ":" + e->parseErrorMsg;
  return "";
}

// Every corpus file that is text in the UTF-8 locale, largest first.
inline const std::vector<CorpusFile>& corpus() {
  namespace fs = std::filesystem;
  static const std::vector<CorpusFile> files = [] {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<CorpusFile> out;
    if (!fs::is_directory(TARNIK_CORPUS)) return out;
    for (const auto& e : fs::recursive_directory_iterator(TARNIK_CORPUS)) {
      if (!e.is_regular_file()) continue;
      try {
        out.push_back({fs::relative(e.path(), TARNIK_CORPUS).string(), support::readTextFile(e.path().string())});
      } catch (const support::IoError&) {
        // not text in this locale: left out
      }
    }
    std::stable_sort(out.begin(), out.end(), [](const CorpusFile& a, const CorpusFile& b) {
      return a.text.size() != b.text.size() ? a.text.size() > b.text.size() : a.name < b.name;
    });
    return out;
  }();
  return files;
}

// The corpus files that parse on their own, largest first.
inline const std::vector<const CorpusFile*>& parsingFiles() {
  static const std::vector<const CorpusFile*> files = [] {
    std::vector<const CorpusFile*> out;
    for (const CorpusFile& f : corpus())
      if (failureOf(f.text).empty()) out.push_back(&f);
    return out;
  }();
  return files;
}

// Files that parse, one after another, a newline between them, up to the
// size of the largest corpus file: top-level declarations in a row parse
// as they do apart.
inline const std::string& mixOfLargestSize() {
  static const std::string text = [] {
    std::string out;
    if (corpus().empty() || parsingFiles().empty()) return out;
    const std::size_t size = corpus().front().text.size();
    out.reserve(size + 4096);
    while (out.size() < size) {
      for (const CorpusFile* f : parsingFiles()) {
        (out += f->text) += '\n';
        if (out.size() >= size) break;
      }
    }
    return out;
  }();
  return text;
}

// The bytes of the files directly in the corpus directory, in the order of
// their names, that are UTF-8 and of at most 1 MiB: what the generated
// inputs are made of. The driver reads files in the locale's encoding
// (UTF-8 here): Latin-1 files, which the scanner alone would accept, would
// stop the whole run.
inline const std::vector<std::string>& corpusDirectoryTexts() {
  namespace fs = std::filesystem;
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const fs::path dir = TARNIK_CORPUS;
    if (!fs::is_directory(dir)) return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::string t = readFile(f);
      if (t.size() <= (std::size_t{1} << 20) && support::isValidUtf8(t)) out.push_back(std::move(t));
    }
    return out;
  }();
  return texts;
}

inline constexpr std::size_t kGeneratedBytes = std::size_t{50} << 20;

// A generated specification of 50 MB: the files of corpusDirectoryTexts
// that parse on their own, repeated.
inline const std::string& generated50MB() {
  static const std::string text = [] {
    std::string out;
    std::string unit;
    for (const std::string& t : corpusDirectoryTexts()) {
      if (!corpus_detail::parsesAlone(t)) continue;
      unit += t;
      unit += "\n";
    }
    if (unit.empty()) return out;
    out.reserve(kGeneratedBytes + unit.size());
    while (out.size() < kGeneratedBytes) out += unit;
    return out;
  }();
  return text;
}

}  // namespace tarnik::bench
