// Lexing speed on the largest corpus file and on a generated 20 MB text,
// plain and included by a small file. Reports MB/s (10^6 bytes of UTF-8
// input per second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/token_filter.h"
#include "support/text_file.h"

namespace {

using namespace tarnik;
namespace fs = std::filesystem;

// The largest file of the corpus. Its one string literal with single
// blanks is a lexical error as written; the blanks are doubled so that the
// whole file is scanned.
const std::string& largestCorpusText() {
  static const std::string text = [] {
    std::setlocale(LC_ALL, "C.UTF-8");
    fs::path best;
    std::uintmax_t bestSize = 0;
    if (fs::is_directory(TARNIK_CORPUS)) {
      for (const auto& e : fs::recursive_directory_iterator(TARNIK_CORPUS)) {
        if (e.is_regular_file() && e.file_size() > bestSize) {
          bestSize = e.file_size();
          best = e.path();
        }
      }
    }
    if (best.empty()) return std::string();
    std::string raw = support::readTextFile(best.string());
    std::string out;
    out.reserve(raw.size() + 64);
    bool inString = false;
    for (char c : raw) {
      if (c == '"') inString = !inString;
      if (c == '\n') inString = false;
      out += c;
      if (inString && c == ' ') out += ' ';
    }
    return out;
  }();
  return text;
}

// About 20 MB made of the corpus files that lex on their own (and, unless
// `withIncludes`, have no include directive), repeated, a newline between
// files; real text gives a real mix of tokens.
std::string repeatedCorpus(bool withIncludes) {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::vector<std::string> files;
  if (fs::is_directory(TARNIK_CORPUS)) {
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(TARNIK_CORPUS)) {
      if (e.is_regular_file()) paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      try {
        std::string t = support::readTextFile(p.string());
        lexer::LexResult r = lexer::lexPlain(t);
        const auto* list = std::get_if<lexer::TokenList>(&r);
        if (list == nullptr) continue;
        auto isDirective = [](const lexer::Token& k) { return k.tokenClass == lexer::PrimToken::L_Include; };
        if (!withIncludes && std::any_of(list->tokens.begin(), list->tokens.end(), isDirective)) continue;
        files.push_back(std::move(t));
      } catch (const support::IoError&) {
        // not text in this locale: left out
      }
    }
  }
  std::string out;
  if (files.empty()) return out;
  out.reserve(21'000'000);
  while (out.size() < 20'000'000) {
    for (const std::string& f : files) (out += f) += '\n';
  }
  return out;
}

const std::string& generatedText() {
  static const std::string text = repeatedCorpus(true);
  return text;
}

// A main file whose middle line includes `repeatedCorpus(false)`, both in a
// temporary directory that is removed at exit. No path without a corpus.
struct IncludingFile {
  fs::path dir;
  std::string path;
  std::size_t bytes = 0;  // of both files

  IncludingFile() {
    const std::string big = repeatedCorpus(false);
    if (big.empty()) return;
    dir = fs::temp_directory_path() / ("lexer_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string main = "A = 1\ninclude \"big.csp\"\nB = 2\n";
    std::ofstream(dir / "big.csp", std::ios::binary) << big;
    std::ofstream(dir / "main.csp", std::ios::binary) << main;
    path = (dir / "main.csp").string();
    bytes = big.size() + main.size();
  }
  ~IncludingFile() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

const IncludingFile& includingFile() {
  static const IncludingFile f;
  return f;
}

void lexText(benchmark::State& state, const std::string& text) {
  if (text.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  std::size_t tokens = 0;
  for (auto _ : state) {
    lexer::LexResult r = lexer::lexPlain(text);
    if (!std::holds_alternative<lexer::TokenList>(r)) {
      state.SkipWithError("lexical error");
      return;
    }
    tokens = std::get<lexer::TokenList>(r).tokens.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_LexLargestCorpusFile(benchmark::State& state) { lexText(state, largestCorpusText()); }
void BM_LexGenerated20MB(benchmark::State& state) { lexText(state, generatedText()); }

void BM_FilterGenerated20MB(benchmark::State& state) {
  lexer::LexResult r = lexer::lexPlain(generatedText());
  if (!std::holds_alternative<lexer::TokenList>(r)) {
    state.SkipWithError("no corpus, or a lexical error");
    return;
  }
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  for (auto _ : state) benchmark::DoNotOptimize(lexer::removeIgnoredToken(list.tokens));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(generatedText().size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Reading the included file is part of the time, as it is of every run.
void BM_LexIncluded20MB(benchmark::State& state) {
  const IncludingFile& f = includingFile();
  if (f.path.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    lexer::LexResult r = lexer::lexInclude(f.path, support::readTextFile(f.path));
    if (!std::holds_alternative<lexer::TokenList>(r)) {
      state.SkipWithError("lexical error");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(f.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LexLargestCorpusFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexGenerated20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGenerated20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexIncluded20MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
