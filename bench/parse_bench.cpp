// Lexing and parsing speed on real specifications, in MB/s (10^6 bytes of
// UTF-8 input per second), lexing and parsing together and parsing alone.
//
// The largest corpus file (2.7 MB, generated) is written in a newer dialect
// than the grammar: module-qualified names, Timed sections and string
// literals in expressions; its parse ends with a syntax error near its top.
// Its benchmark reports that error. A text of the same size made of the
// corpus files that parse stands in for it, and the largest corpus file that
// parses is timed on its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "corpus_inputs.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"

namespace {

using namespace tarnik;
namespace fs = std::filesystem;

using bench::corpus;
using bench::CorpusFile;
using bench::failureOf;
using bench::mixOfLargestSize;
using bench::parsingFiles;

void reportRate(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Shown as "MB=<rate>/s".
  state.counters["MB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["input_MB"] = static_cast<double>(bytes) / 1e6;
}

// Runs make() on the large stack the front end runs on, under the timing,
// and releases its result outside it (the program leaves its tree to the
// system at exit).
template <class F>
void timedOnLargeStack(benchmark::State& state, F make) {
  for (auto _ : state) {
    std::unique_ptr<decltype(make())> result;
    support::runOnLargeStack([&] { result = std::make_unique<decltype(make())>(make()); });
    benchmark::DoNotOptimize(*result);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
}

// Lexing and parsing together.
void lexAndParse(benchmark::State& state, const std::string& text) {
  if (text.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  if (std::string why = failureOf(text); !why.empty()) {
    state.SkipWithError(("does not parse: " + why).c_str());
    return;
  }
  timedOnLargeStack(state, [&text] {
    lexer::LexResult lexed = lexer::lexPlain(text);
    parser::ParseResult r = parser::parse("bench", std::get<lexer::TokenList>(lexed).tokens);
    return std::pair{std::move(lexed), std::move(r)};
  });
  reportRate(state, text.size());
}

// Parsing alone: the tokens are made once.
void parseOnly(benchmark::State& state, const std::string& text) {
  if (text.empty() || !failureOf(text).empty()) {
    state.SkipWithError("no corpus, or the text does not parse");
    return;
  }
  const lexer::LexResult lexed = lexer::lexPlain(text);
  const auto& tokens = std::get<lexer::TokenList>(lexed).tokens;
  timedOnLargeStack(state, [&tokens] { return parser::parse("bench", tokens); });
  reportRate(state, text.size());
}

void BM_LexAndParseLargestCorpusFile(benchmark::State& state) {
  lexAndParse(state, corpus().empty() ? std::string() : corpus().front().text);
}
void BM_LexAndParseCorpusMixOfTheLargestSize(benchmark::State& state) { lexAndParse(state, mixOfLargestSize()); }
void BM_ParseCorpusMixOfTheLargestSize(benchmark::State& state) { parseOnly(state, mixOfLargestSize()); }
void BM_LexAndParseLargestParsingCorpusFile(benchmark::State& state) {
  if (parsingFiles().empty()) {
    state.SkipWithError("no corpus file parses");
    return;
  }
  state.SetLabel(parsingFiles().front()->name);
  lexAndParse(state, parsingFiles().front()->text);
}

BENCHMARK(BM_LexAndParseLargestCorpusFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LexAndParseCorpusMixOfTheLargestSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseCorpusMixOfTheLargestSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LexAndParseLargestParsingCorpusFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
