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

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"

namespace {

using namespace tarnik;
namespace fs = std::filesystem;

struct CorpusFile {
  std::string name;
  std::string text;
};

// Every corpus file that is text in the UTF-8 locale, largest first.
const std::vector<CorpusFile>& corpus() {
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

// The parse of a text with no include directives: empty when it parses,
// else what stopped it.
std::string failureOf(const std::string& text) {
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

// The corpus files that parse on their own, largest first.
const std::vector<const CorpusFile*>& parsingFiles() {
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
const std::string& mixOfLargestSize() {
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
