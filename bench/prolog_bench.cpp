// The Prolog translation at scale. First a report: the whole
// `tarnik translate F --prologOut OUT` run on a 5 MB specification against
// SWI-Prolog loading the fact file it wrote (the client's cost, which the
// run must stay far below), and the full-size deep and wide inputs. Then
// the translation's speed (the fact file's document made and rendered from
// a renamed module) in MB/s of input and of fact text, as Google Benchmark
// figures.
//
// Inputs: the corpus files that parse and rename on their own, each copy's
// names given a prefix of its own so that the copies rename together,
// repeated to 50 MB, to the size of the largest corpus file (the corpus
// mix) and to 5 MB.
//
//   prolog_bench [--write-inputs DIR] [google benchmark flags]
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "corpus_inputs.h"
#include "deep_inputs.h"
#include "measuring.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "prolog/prolog.h"
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnik;

constexpr std::size_t kLoadedBytes = std::size_t{5} << 20;
constexpr std::size_t kDeepItems = 100000;

// A specification through the front end and the translation: the parsed
// and renamed trees with their tokens, or what stopped it.
struct Translated {
  lexer::TokenList tokens;
  std::optional<parser::ParseResult> parsed;
  std::optional<rename::RenameResult> renamed;
  std::string failure;  // empty when the module renamed

  const rename::Renamed& module() const { return std::get<rename::Renamed>(*renamed); }
};

std::unique_ptr<Translated> frontEnd(const std::string& text) {
  auto t = std::make_unique<Translated>();
  lexer::LexResult lexed = lexer::lexPlain(text);
  if (std::holds_alternative<lexer::LexError>(lexed)) {
    t->failure = "lexical error";
    return t;
  }
  t->tokens = std::get<lexer::TokenList>(std::move(lexed));
  for (const lexer::Token& tok : t->tokens.tokens) {
    if (tok.tokenClass == lexer::PrimToken::L_Include) {
      t->failure = "include";
      return t;
    }
  }
  try {
    support::withLargeStack([&] {
      t->parsed = parser::parse("bench", t->tokens.tokens);
      if (auto* e = std::get_if<parser::ParseError>(&*t->parsed)) {
        t->failure = "syntax error at line " + std::to_string(e->parseErrorPos.alexLine);
        return;
      }
      t->renamed = rename::renameModule(std::get<1>(*t->parsed));
      if (auto* e = std::get_if<rename::RenameError>(&*t->renamed)) t->failure = "scoping error: " + e->renameErrorMsg.substr(0, 60);
    });
  } catch (const support::FatalError& e) {
    t->failure = std::string("fatal error: ") + e.what();
  }
  return t;
}

// The fact file's text of a renamed module, as --prologOut makes it.
std::string factText(const rename::Renamed& r) {
  return support::withLargeStack([&] {
    support::DocColumn docs(prolog::mkResult("ok", "", 0, 0, 0));
    prolog::cspToProlog(docs, r.module, true);
    prolog::mkSymbolTable(docs, r.info);
    return support::joinLines(support::renderEach(std::move(docs)));
  });
}

// The text with its names prefixed by `prefix`, except the built-in names in
// `kept`.
std::string withPrefixedNames(const std::string& text, const std::string& prefix,
                              const std::set<std::string, std::less<>>& kept) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(text));
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const lexer::Token& t : list.tokens) {
    if (t.tokenClass == lexer::PrimToken::L_Ident && !kept.count(t.tokenString.view())) out += prefix;
    out += t.tokenString.view();
  }
  return out;
}

// A corpus file that renames on its own, and the built-in names it uses as
// such: a file that defines one of them has it prefixed like its own names.
struct Unit {
  std::string text;
  std::set<std::string, std::less<>> builtInsUsed;
};

std::optional<Unit> unitOf(std::string text) {
  if (!frontEnd(text)->failure.empty()) return std::nullopt;
  Unit u{std::move(text), {}};
  for (std::string_view b : rename::builtInsRename()) u.builtInsUsed.emplace(b);
  for (std::string_view b : rename::builtInsRename()) {
    auto without = u.builtInsUsed;
    without.erase(without.find(b));
    if (frontEnd(withPrefixedNames(u.text, "p_", without))->failure.empty()) u.builtInsUsed = std::move(without);
  }
  if (!frontEnd(withPrefixedNames(u.text, "p_", u.builtInsUsed))->failure.empty()) return std::nullopt;
  return u;
}

struct Inputs {
  std::vector<Unit> units;  // the corpus files that rename alone
  std::size_t largestSize = 0;
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs r;
    const fs::path dir = TARNIK_CORPUS;
    if (!fs::is_directory(dir)) return r;
    if (fs::exists(dir / bench::kLargestFile)) r.largestSize = fs::file_size(dir / bench::kLargestFile);
    for (const std::string& text : bench::corpusDirectoryTexts())
      if (std::optional<Unit> u = unitOf(text)) r.units.push_back(std::move(*u));
    return r;
  }();
  return in;
}

// The renaming corpus files, copy after copy, up to `bytes`; the names of
// each file of each copy get a prefix of their own.
std::string generated(std::size_t bytes) {
  std::string out;
  for (std::size_t n = 0; out.size() < bytes && !inputs().units.empty(); ++n) {
    const Unit& u = inputs().units[n % inputs().units.size()];
    std::string prefix = "u";  // built up in steps: GCC 12 misreads "u" + std::to_string(n) (-Wrestrict)
    prefix += std::to_string(n);
    prefix += '_';
    out += withPrefixedNames(u.text, prefix, u.builtInsUsed);
    out += "\n";
  }
  return out;
}

const std::string& generated50MB() {
  static const std::string text = generated(bench::kGeneratedBytes);
  return text;
}

const std::string& corpusMix() {
  static const std::string text = generated(inputs().largestSize);
  return text;
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reportWholeRunAgainstLoading() {
  const fs::path tarnik = bench::tarnikBinary();
  const std::string text = generated(kLoadedBytes);
  if (!fs::exists(tarnik) || text.empty()) return;
  if (run("swipl --version >/dev/null 2>&1") != 0) {
    std::printf("== swipl is not installed: no comparison with loading the fact file\n");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("prolog_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path src = dir / "input.csp";
  const fs::path out = dir / "out.pl";
  bench::writeFile(src, text);
  const std::string translate =
      "LC_ALL=C.UTF-8 " + tarnik.string() + " translate " + src.string() + " --prologOut " + out.string() + " >/dev/null 2>&1";
  double tRun = 1e9;
  int status = 0;
  for (int i = 0; i < 3; ++i) tRun = std::min(tRun, bench::secondsOf([&] { status = run(translate); }));
  const std::string facts = bench::readFile(out);
  const std::string load = "swipl --on-error=status -q -g \"consult('" + out.string() + "'),halt\" -t 'halt(1)' >/dev/null 2>&1";
  int loadStatus = 0;
  const double tLoad = bench::secondsOf([&] { loadStatus = run(load); });
  std::printf("== whole run against SWI-Prolog loading its fact file\n");
  std::printf("input %.1f MB, fact file %.1f MB (%s)\n", bench::mb(text.size()), bench::mb(facts.size()),
              facts.find("'parseResult'('ok'") != std::string::npos ? "ok" : "not ok");
  std::printf("tarnik translate F --prologOut OUT  %.3f s (status %d)\n", tRun, status);
  std::printf("swipl consult(OUT)                  %.3f s (status %d)\n", tLoad, loadStatus);
  std::printf("loading takes %.0f times as long as the whole run (aimed at: at least 20)\n", tLoad / tRun);
  fs::remove_all(dir);
}

void reportDeepInputs() {
  std::printf("== deep and wide inputs at full size (lex, parse, rename, translate)\n");
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    if (std::strcmp(shape.name, "declarations") == 0) continue;  // the generated inputs have many
    const std::string text = shape.make(kDeepItems);
    std::unique_ptr<Translated> t;
    std::size_t facts = 0;
    const double t1 = bench::secondsOf([&] { t = frontEnd(text); });
    const double t2 = bench::secondsOf([&] {
      if (t->failure.empty()) facts = factText(t->module()).size();
    });
    std::printf("%-16s %8zu items %6.1f MB  front end %7.3f s  translation %7.3f s  %s\n", shape.name, kDeepItems,
                bench::mb(text.size()), t1, t2, t->failure.empty() ? (std::to_string(facts) + " bytes of facts").c_str() : t->failure.c_str());
  }
}

void BM_Translate(benchmark::State& state, const std::string* (*input)()) {
  const std::string& text = *input();
  std::unique_ptr<Translated> t = frontEnd(text);
  if (!t->failure.empty()) {
    state.SkipWithError(t->failure.c_str());
    return;
  }
  std::size_t factBytes = 0;
  for (auto _ : state) factBytes = factText(t->module()).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["facts"] = benchmark::Counter(static_cast<double>(state.iterations() * factBytes),
                                               benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
  state.counters["input_MB"] = bench::mb(text.size());
  state.counters["facts_MB"] = bench::mb(factBytes);
  // Released at exit, outside every timing, as the program leaves them.
  static std::vector<std::unique_ptr<Translated>> kept;
  kept.push_back(std::move(t));
}

void registerBenchmarks() {
  if (inputs().units.empty()) return;
  auto reg = [](const char* name, const std::string* (*input)()) {
    benchmark::RegisterBenchmark(name, BM_Translate, input)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
  };
  reg("Translate/generated50MB", [] { return &generated50MB(); });
  reg("Translate/corpusMix", [] { return &corpusMix(); });
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    fs::create_directories(argv[2]);
    bench::writeFile(fs::path(argv[2]) / "renaming-50MB.csp", generated50MB());
    bench::writeFile(fs::path(argv[2]) / "renaming-5MB.csp", generated(kLoadedBytes));
    bench::writeFile(fs::path(argv[2]) / "renaming-corpus-mix.csp", corpusMix());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  reportWholeRunAgainstLoading();
  reportDeepInputs();
  registerBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
