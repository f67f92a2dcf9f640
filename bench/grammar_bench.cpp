// Parsing whole files of declarations: a generated file of N declarations
// of every kind, for N up to 100,000. The time per declaration must stay
// flat as N grows (the reported complexity is O(N)); lexing is not timed.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"

namespace {

using namespace tarnik;

// Declarations of every kind in turn, each name numbered so that no two
// lines are equal; parentheses and assertions exercise the backtracking.
std::string generatedSpec(int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 48);
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    switch (i % 8) {
      case 0: s += "channel c" + k + ", d" + k + " : {0..3}.Bool\n"; break;
      case 1: s += "datatype T" + k + " = A" + k + " | B" + k + ".{0..2} -- a comment\n"; break;
      case 2: s += "f" + k + "(((x, y), z), <h>^t) = x + y * z\n"; break;
      case 3: s += "P" + k + " = c" + k + "?x -> d" + k + "!x -> STOP [] SKIP\n"; break;
      case 4: s += "assert P" + k + " [T= Q" + k + "\n"; break;
      case 5: s += "assert P" + k + " :[ deadlock free [F] ]\n"; break;
      case 6: s += "nametype N" + k + " = {0..9}.(Bool, Int)\n"; break;
      case 7: s += "(a" + k + ", {b" + k + "}) = (1, {2})\n"; break;
    }
  }
  return s;
}

void BM_ParseDeclarations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = generatedSpec(n);
  lexer::LexResult lexed = lexer::lexPlain(text);
  if (std::holds_alternative<lexer::LexError>(lexed)) {
    state.SkipWithError("the generated text does not lex");
    return;
  }
  const lexer::TokenList tokens = std::get<lexer::TokenList>(std::move(lexed));
  for (auto _ : state) {
    parser::ParseResult r = parser::parse("generated.csp", tokens.tokens);
    if (r.index() != 1) {
      state.SkipWithError("the generated text does not parse");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetComplexityN(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["declarations/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ParseDeclarations)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
