// Printing speed of --prettyOut, in MB/s of source (10^6 bytes of UTF-8
// input per second). First a report: the time to print 1, 2, 4 and 8 times
// a base text (the corpus mix of the largest file's size), which should
// grow in proportion, and the whole `tarnik translate F --prettyOut out` on
// the generated 50 MB file. Then the printing of the generated 50 MB file
// and of the corpus mix as Google Benchmark figures.
//
// The trees are parsed once, outside the timing; printing takes the
// module's document to its text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "corpus_inputs.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "pretty/pretty.h"
#include "support/big_stack.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnik;

// A text with its tokens and tree, kept for the whole run and never
// released (the program leaves its tree to the system at exit).
struct Parsed {
  std::size_t bytes = 0;
  lexer::TokenList tokens;
  syntax::Module<syntax::FromParser> module;
};

const Parsed* parse(const std::string& text) {
  if (text.empty()) return nullptr;
  auto* p = new Parsed{text.size(), lexer::tokensOrThrow(lexer::lexPlain(text)), {}};
  auto r = support::withLargeStack([&] { return parser::parse("bench", p->tokens.tokens); });
  if (!std::holds_alternative<syntax::Module<syntax::FromParser>>(r)) return nullptr;
  p->module = std::get<syntax::Module<syntax::FromParser>>(std::move(r));
  return p;
}

double mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

double secondsOf(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The driver's text (a long module in runs on several threads).
std::size_t printedBytes(const Parsed& p) {
  return support::withLargeStack([&] { return pretty::prettyText(p.module).size(); });
}

// The module's document, built and rendered on one thread.
std::size_t documentBytes(const Parsed& p) {
  return support::withLargeStack([&] { return support::render(pretty::pPrint(p.module)).size(); });
}

// The best of three.
double bestSeconds(const std::function<void()>& f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, secondsOf(f));
  return best;
}

void reportScaling() {
  const std::string& base = bench::mixOfLargestSize();
  if (base.empty()) return;
  std::printf("== printing k times the corpus mix of the largest file's size (%.1f MB): the driver's text (threads)\n"
              "   and the module's document on one thread; time per MB against the 1x figure\n",
              mb(base.size()));
  double perMbAtOne[2] = {0, 0};
  double worst[2] = {0, 0};
  for (int k : {1, 2, 4, 8}) {
    std::string text;
    text.reserve(base.size() * static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) text += base;
    const Parsed* p = parse(text);
    if (p == nullptr) return;
    const double t[2] = {bestSeconds([&] { benchmark::DoNotOptimize(printedBytes(*p)); }),
                         bestSeconds([&] { benchmark::DoNotOptimize(documentBytes(*p)); })};
    std::printf("%dx %6.1f MB", k, mb(text.size()));
    for (int i = 0; i < 2; ++i) {
      const double perMb = t[i] / mb(text.size());
      if (k == 1) perMbAtOne[i] = perMb;
      const double ratio = perMb / perMbAtOne[i];
      worst[i] = std::max(worst[i], std::abs(ratio - 1));
      std::printf("  %s %.3f s %6.1f MB/s %.2f", i == 0 ? "text" : "document", t[i], mb(text.size()) / t[i], ratio);
    }
    std::printf("\n");
  }
  std::printf("time per MB differs from the 1x figure by at most %.0f%% (text), %.0f%% (document)\n", 100 * worst[0],
              100 * worst[1]);
}

fs::path tarnikBinary() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarnik"; }

void reportWholeRun() {
  const std::string& text = bench::generated50MB();
  const fs::path tarnik = tarnikBinary();
  if (text.empty() || !fs::exists(tarnik)) return;
  std::printf("== whole run: tarnik translate F --prettyOut out against cat F\n");
  const fs::path dir = fs::temp_directory_path() / ("pretty_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path src = dir / "input.csp";
  std::ofstream(src, std::ios::binary) << text;
  const fs::path out = dir / "out.csp";
  const std::string run =
      "LC_ALL=C.UTF-8 " + tarnik.string() + " translate " + src.string() + " --prettyOut " + out.string() + " >/dev/null 2>&1";
  const std::string cat = "cat " + src.string() + " >/dev/null";
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    const double tRun = secondsOf([&] { status = std::system(run.c_str()); });
    const double tCat = secondsOf([&] { (void)std::system(cat.c_str()); });
    std::printf("generated %.1f MB: tarnik %.3f s (status %d, %.1f MB/s, %.1f MB written), cat %.3f s\n", mb(text.size()),
                tRun, WEXITSTATUS(status), mb(text.size()) / tRun, mb(fs::exists(out) ? fs::file_size(out) : 0), tCat);
  }
  fs::remove_all(dir);
}

void BM_Pretty(benchmark::State& state, const std::string* text) {
  static std::map<const std::string*, const Parsed*> parsed;
  if (!parsed.count(text)) parsed[text] = parse(*text);
  const Parsed* p = parsed[text];
  if (p == nullptr) return state.SkipWithError("no corpus, or the text does not parse");
  std::size_t bytes = 0;
  for (auto _ : state) bytes = printedBytes(*p);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p->bytes));
  state.counters["MB"] = benchmark::Counter(mb(p->bytes), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["printed_MB"] = mb(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  reportScaling();
  reportWholeRun();
  for (auto [name, text] : {std::pair{"Pretty/generated50MB", &bench::generated50MB()},
                            std::pair{"Pretty/corpusMixOfTheLargestSize", &bench::mixOfLargestSize()}}) {
    benchmark::RegisterBenchmark(name, BM_Pretty, text)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
