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
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <variant>

#include "corpus_inputs.h"
#include "measuring.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "pretty/pretty.h"
#include "support/big_stack.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnik;
using bench::mb;
using bench::secondsOf;
using bench::tarnikBinary;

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

// The driver's text (a long module in runs on several threads).
std::size_t printedBytes(const Parsed& p) {
  return support::withLargeStack([&] { return pretty::prettyText(p.module).size(); });
}

// The module's document, built and rendered on one thread.
std::size_t documentBytes(const Parsed& p) {
  return support::withLargeStack([&] { return support::render(pretty::pPrint(p.module)).size(); });
}

void reportScaling() {
  // Twice the corpus mix of the largest file's size: from this size on the
  // driver's text is printed on as many threads as there are.
  const std::string base = bench::mixOfLargestSize() + bench::mixOfLargestSize();
  if (base.empty()) return;
  std::printf("== printing k times twice the corpus mix of the largest file's size (%.1f MB): the driver's text (threads)\n"
              "   and the module's document on one thread, best of five rounds over the sizes; time per MB against\n"
              "   the 1x figure\n",
              mb(base.size()));
  const int sizes[] = {1, 2, 4, 8};
  std::vector<const Parsed*> trees;
  for (int k : sizes) {
    std::string text;
    text.reserve(base.size() * static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) text += base;
    trees.push_back(parse(text));
    if (trees.back() == nullptr) return;
  }
  // Rounds over all sizes, so that a slow spell of a shared machine does
  // not fall on one size alone.
  std::vector<std::array<double, 2>> best(trees.size(), {1e9, 1e9});
  for (int round = 0; round < 5; ++round) {
    for (std::size_t i = 0; i < trees.size(); ++i) {
      best[i][0] = std::min(best[i][0], secondsOf([&] { benchmark::DoNotOptimize(printedBytes(*trees[i])); }));
      best[i][1] = std::min(best[i][1], secondsOf([&] { benchmark::DoNotOptimize(documentBytes(*trees[i])); }));
    }
  }
  double worst[2] = {0, 0};
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const double size = mb(trees[i]->bytes);
    std::printf("%dx %6.1f MB", sizes[i], size);
    for (int j = 0; j < 2; ++j) {
      const double ratio = (best[i][j] / size) / (best[0][j] / mb(trees[0]->bytes));
      worst[j] = std::max(worst[j], std::abs(ratio - 1));
      std::printf("  %s %.3f s %6.1f MB/s %.2f", j == 0 ? "text" : "document", best[i][j], size / best[i][j], ratio);
    }
    std::printf("\n");
  }
  std::printf("time per MB differs from the 1x figure by at most %.0f%% (text), %.0f%% (document)\n", 100 * worst[0],
              100 * worst[1]);
}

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
