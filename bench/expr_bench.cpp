// Expressions that the grammar, read as written, re-reads exponentially
// often, and a file of ordinary expressions. For the costly shapes the time
// must grow no faster than the square of the input (the reported complexity
// fits oNSquared or better); the ordinary file must parse at 20 MB/s or more.
// Lexing is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <string>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"

namespace {

using namespace tarnik;

lexer::TokenList lexOrSkip(benchmark::State& state, const std::string& text) {
  lexer::LexResult lexed = lexer::lexPlain(text);
  if (std::holds_alternative<lexer::LexError>(lexed)) {
    state.SkipWithError("the generated text does not lex");
    return {};
  }
  return std::get<lexer::TokenList>(std::move(lexed));
}

// Parses `body` as the right-hand side of one declaration, the way the
// front end does.
void parseDeclaration(benchmark::State& state, const std::string& body, bool mustParse) {
  const std::string text = "x = " + body;
  const lexer::TokenList tokens = lexOrSkip(state, text);
  for (auto _ : state) {
    parser::ParseResult r = parser::parse("bench.csp", tokens.tokens);
    if (mustParse && r.index() != 1) {
      state.SkipWithError("the expression does not parse");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// x > 0 & a0 -> P [] x > 1 & a1 -> P [] ...: every ">" looks ahead over the
// rest of the choice.
void BM_GuardedChoice(benchmark::State& state) {
  std::string s;
  for (int i = 0; i < state.range(0); ++i)
    s += (i ? " [] " : "") + std::string("x > ") + std::to_string(i) + " & a" + std::to_string(i) + " -> P";
  parseDeclaration(state, s, true);
}
BENCHMARK(BM_GuardedChoice)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->Complexity();

std::string nested(const std::string& open, const std::string& inner, const std::string& close, std::int64_t n) {
  std::string s;
  for (std::int64_t i = 0; i < n; ++i) s += open;
  s += inner;
  for (std::int64_t i = 0; i < n; ++i) s += close;
  return s;
}

// {{...{1}...}}: every first element would be read by each range form.
void BM_NestedSets(benchmark::State& state) { parseDeclaration(state, nested("{", "1", "}", state.range(0)), true); }
BENCHMARK(BM_NestedSets)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond)->Complexity();

// <<...<1>...>>: the same for sequences, with ">" refused at every level.
void BM_NestedSequences(benchmark::State& state) { parseDeclaration(state, nested("<", "1", ">", state.range(0)), true); }
BENCHMARK(BM_NestedSequences)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond)->Complexity();

// <<...<x> - 1...> - 1> - 1: every closing ">" is first taken as an operator,
// so every sequence is read twice, and the ones inside it with it.
void BM_NestedSequencesReadTwice(benchmark::State& state) {
  parseDeclaration(state, nested("<", "x", "> - 1", state.range(0)), true);
}
BENCHMARK(BM_NestedSequencesReadTwice)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond)->Complexity();

// f(f(...f(1,)...)): a failed group would be read again at every level.
void BM_FailedArgumentGroups(benchmark::State& state) {
  parseDeclaration(state, nested("f(", "1,", ")", state.range(0)), false);
}
BENCHMARK(BM_FailedArgumentGroups)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMicrosecond)->Complexity();

// About 1 MB of ordinary declarations: processes with prefixes, fields,
// guards and choices, functions with conditionals and arithmetic, sets,
// sequences and comprehensions.
std::string ordinaryFile(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + 256);
  for (int i = 0; s.size() < bytes; ++i) {
    const std::string k = std::to_string(i);
    switch (i % 6) {
      case 0: s += "P" + k + "(n) = c.n?x:{0..3}!(x + 1) -> if n > 0 then P" + k + "(n - 1) else STOP\n"; break;
      case 1: s += "Q" + k + " = (a -> b -> SKIP [] c!1 -> Q" + k + ") |~| d?y -> Q" + k + " ||| R\n"; break;
      case 2: s += "f" + k + "(x, y) = let z = x * y within z % 7 == 0 and not (x < y or y >= 3)\n"; break;
      case 3: s += "S" + k + " = union({x.y | x <- {1..5}, y <- Bool, x != 2}, {| c, d.1 |})\n"; break;
      case 4: s += "g" + k + "(s) = <head(s)> ^ tail(s) ^ <x | x <- s, x > 1> ^ <#s, 2>\n"; break;
      case 5: s += "R" + k + " = [] i : {0..3} @ e.i -> (R" + k + " [| {| e |} |] STOP) \\ {e.0}\n"; break;
    }
  }
  return s;
}

// The parse alone: releasing the tree (which the program leaves to the
// system at exit) is timed apart, as release_ms.
void BM_OrdinaryFile(benchmark::State& state) {
  const std::string text = ordinaryFile(1 << 20);
  const lexer::TokenList tokens = lexOrSkip(state, text);
  double releaseSeconds = 0;
  for (auto _ : state) {
    auto r = std::make_unique<parser::ParseResult>(parser::parse("ordinary.csp", tokens.tokens));
    if (r->index() != 1) {
      state.SkipWithError("the ordinary file does not parse");
      return;
    }
    benchmark::DoNotOptimize(*r);
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    r.reset();
    releaseSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["release_ms"] = 1e3 * releaseSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OrdinaryFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
