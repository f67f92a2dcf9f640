// Lexing speed on the largest corpus file and on a generated 20 MB text.
// Reports MB/s (10^6 bytes of UTF-8 input per second).
#include <benchmark/benchmark.h>

#include <clocale>
#include <filesystem>
#include <algorithm>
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

// About 20 MB made of every corpus file that lexes on its own, repeated,
// a newline between files; real text gives a real mix of tokens.
const std::string& generatedText() {
  static const std::string text = [] {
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
          if (std::holds_alternative<lexer::TokenList>(lexer::lexPlain(t))) files.push_back(std::move(t));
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
  }();
  return text;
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

BENCHMARK(BM_LexLargestCorpusFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexGenerated20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGenerated20MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
