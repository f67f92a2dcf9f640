// Cost of the parser facility per token, on long flat token sequences:
//  - heavy backtracking: every item is tried by two alternatives that read
//    three tokens each and are undone, before the third alternative takes it;
//  - a 21-level operator table (as deep as the expression grammar) over a
//    long left chain;
//  - wide choices that fail without consuming and merge their errors.
// The counter "per_token" is the time per token of input.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lexer/token.h"
#include "parser/facility.h"
#include "parser/optable.h"
#include "parser/primitives.h"

namespace {

using namespace tarnik;
using namespace tarnik::parser;
using lexer::PrimToken;
using lexer::Token;
using lexer::TokenVector;

// n tokens cycling through `classes`, with ids in order.
TokenVector tokens(const std::vector<PrimToken>& classes, std::size_t n) {
  TokenVector ts(n);
  for (std::size_t i = 0; i < n; ++i) {
    ts[i].tokenId = lexer::mkTokenId(static_cast<std::int32_t>(i));
    ts[i].tokenStart = lexer::AlexPosn{static_cast<std::int32_t>(2 * i), 1, static_cast<std::int32_t>(2 * i + 1)};
    ts[i].tokenLen = 1;
    ts[i].tokenClass = classes[i % classes.size()];
    ts[i].tokenString = "t";
  }
  return ts;
}

void perToken(benchmark::State& state, std::size_t n) {
  state.counters["per_token"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const ErrorText kItem{"item"};
const ErrorText kX{"x"};
const ErrorText kY{"y"};

// item ::= try(a b c x) | try(a b c y) | a b c z
Reply<Unit> item(const St& s) {
  static const auto abc = then(tokenOfClass(PrimToken::L_Ident),
                               then(tokenOfClass(PrimToken::L_Integer), tokenOfClass(PrimToken::T_comma)));
  static const auto p = label(kItem, choice(attempt(then(abc, label(kX, tokenOfClass(PrimToken::T_plus)))),
                                            attempt(then(abc, label(kY, tokenOfClass(PrimToken::T_minus)))),
                                            then(abc, tokenOfClass(PrimToken::T_semicolon))));
  return p(s);
}

void BM_Backtracking(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const TokenVector ts =
      tokens({PrimToken::L_Ident, PrimToken::L_Integer, PrimToken::T_comma, PrimToken::T_semicolon}, n);
  const TokenInput in = TokenInput::unfiltered(ts);
  const auto p = then(skipMany(item), endOfInput);
  for (auto _ : state) {
    Reply<Unit> r = runParser(p, in, initialPState);
    if (!r.ok) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(r);
  }
  perToken(state, n);
}
BENCHMARK(BM_Backtracking)->Arg(1 << 16)->Arg(1 << 20);

// 21 levels; the loosest holds "+", the others an operator that never
// matches, so every operand passes through all of them.
AnyParser<std::int64_t> deepTable(OperatorRuns runs) {
  using V = std::int64_t;
  auto op = [](PrimToken c) -> AnyParser<BinaryAction<V>> {
    return map(tokenOfClass(c), [](Unit) {
      return BinaryAction<V>([](const St& t, V x, V y) {
        St u = t;
        takeNodeId(u.u);
        return okEmpty(u, x + y);
      });
    });
  };
  OperatorTable<V> table;
  for (int i = 0; i < 20; ++i) table.push_back({infixM<V>(op(PrimToken::T_times), Assoc::AssocLeft)});
  table.push_back({infixM<V>(op(PrimToken::T_plus), Assoc::AssocLeft)});
  const AnyParser<V> term = map(matchToken(PrimToken::L_Ident), [](const Token*) { return V{1}; });
  return buildExpressionParser<V>(table, term, runs);
}

void BM_OperatorTable21Levels(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0)) | 1;
  const TokenVector ts = tokens({PrimToken::L_Ident, PrimToken::T_plus}, n);
  const TokenInput in = TokenInput::unfiltered(ts);
  const AnyParser<std::int64_t> p =
      deepTable(state.range(1) ? OperatorRuns::Shared : OperatorRuns::Repeated);
  for (auto _ : state) {
    Reply<std::int64_t> r = runParser(p, in, initialPState);
    if (!r.ok || r.st.idx != n) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(r);
  }
  perToken(state, n);
}
BENCHMARK(BM_OperatorTable21Levels)->Args({1 << 12, 1})->Args({1 << 16, 1})->Args({1 << 16, 0});

// Nine labelled alternatives that fail without consuming before the tenth
// takes the token, as a declaration list does.
void BM_WideChoice(benchmark::State& state) {
  static const ErrorText labels[] = {ErrorText{"a"}, ErrorText{"b"}, ErrorText{"c"}, ErrorText{"d"}, ErrorText{"e"},
                                     ErrorText{"f"}, ErrorText{"g"}, ErrorText{"h"}, ErrorText{"i"}};
  const PrimToken wrong[] = {PrimToken::T_channel, PrimToken::T_datatype, PrimToken::T_nametype,
                             PrimToken::T_subtype, PrimToken::T_assert,   PrimToken::T_transparent,
                             PrimToken::T_print,   PrimToken::T_plus,     PrimToken::T_minus};
  std::vector<AnyParser<Unit>> alts;
  for (int i = 0; i < 9; ++i) alts.push_back(label(labels[i], tokenOfClass(wrong[i])));
  alts.push_back(tokenOfClass(PrimToken::L_Ident));
  static const ErrorText kDecl{"declaration"};
  const auto p = then(skipMany(label(kDecl, choiceOf(alts))), endOfInput);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const TokenVector ts = tokens({PrimToken::L_Ident}, n);
  const TokenInput in = TokenInput::unfiltered(ts);
  for (auto _ : state) {
    Reply<Unit> r = runParser(p, in, initialPState);
    if (!r.ok) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(r);
  }
  perToken(state, n);
}
BENCHMARK(BM_WideChoice)->Arg(1 << 16);

}  // namespace

BENCHMARK_MAIN();
