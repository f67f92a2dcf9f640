// The whole front end at scale. First a report: peak memory of lexing and
// parsing each input (in a child process, per input byte), the whole
// `tarnik translate F --xmlOut out` run against a plain `cat F`, the
// full-size deep and wide inputs, and renaming beside lexing and parsing.
// Then MB/s per stage (lexing, filtering, parsing, renaming, XML writing) as
// Google Benchmark figures.
//
// Inputs: the largest corpus file, with its string literals (which the
// scanner rejects outside formulas) replaced by 0; it does not parse (it uses
// modules and timed sections), so its parse and XML figures are absent. And
// a generated specification of 50 MB: the corpus files that parse on their
// own, repeated. A repeated file declares its names again, which renaming
// rejects at once; so renaming is measured on the same construction with
// each copy's names made its own (every identifier but the built-in names
// gets the copy's number appended), from the files that rename on their
// own: at 50 MB, and as a mix of the largest corpus file's size.
//
//   frontend_bench [--write-inputs DIR] [google benchmark flags]
// --write-inputs writes the generated inputs to DIR and exits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "corpus_inputs.h"
#include "deep_inputs.h"
#include "lexer/lexer.h"
#include "lexer/token_filter.h"
#include "parser/parser.h"
#include "rename/rename.h"
#include "support/big_stack.h"
#include "support/fatal.h"
#include "support/unicode.h"
#include "xml/xml.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnik;

using bench::readFile;
using bench::writeFile;

constexpr std::size_t kDeepItems = 100000;
constexpr std::size_t kDeclarations = 1000000;

std::string withoutStrings(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') {
      out += text[i];
      continue;
    }
    std::size_t end = text.find('"', i + 1);
    if (end == std::string::npos) end = text.size();
    out += '0';
    i = end;
  }
  return out;
}

// The text with every identifier but the built-in names followed by
// "_c" and the number of the copy (every file copied gets a number of its
// own); empty when the text does not lex.
std::string withOwnNames(const std::string& text, std::size_t copy) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (!std::holds_alternative<lexer::TokenList>(r)) return {};
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  const std::string& source = *list.texts.front();
  const std::vector<std::string_view>& builtIns = rename::builtInsRename();
  const std::string suffix = "_c" + std::to_string(copy);
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  std::size_t at = 0;
  for (const lexer::Token& t : list.tokens) {
    if (t.tokenClass != lexer::PrimToken::L_Ident) continue;
    if (std::find(builtIns.begin(), builtIns.end(), t.tokenString.view()) != builtIns.end()) continue;
    const std::size_t end = static_cast<std::size_t>(t.tokenString.end() - source.data());
    out.append(source, at, end - at);
    out += suffix;
    at = end;
  }
  out.append(source, at, std::string::npos);
  return out;
}

bool renamesAlone(const std::string& text) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (!std::holds_alternative<lexer::TokenList>(r)) return false;
  try {
    return support::withLargeStack([&] {
      parser::ParseResult p = parser::parse("corpus", std::get<lexer::TokenList>(r).tokens);
      return std::holds_alternative<syntax::Module<syntax::FromParser>>(p) &&
             std::holds_alternative<rename::Renamed>(rename::renameModule(std::get<1>(p)));
    });
  } catch (const support::FatalError&) {
    return false;
  }
}

struct Inputs {
  std::string largest;    // empty when the corpus is absent
  std::string generated;  // empty when no corpus file parses
  // Copies with names of their own of the files that rename: of the
  // largest file's size, and of 50 MB. Empty when no corpus file renames.
  std::string renamableMix;
  std::string renamableGenerated;
};

// Copies of the files the generated specification is made of that rename,
// each copy with names of its own, up to `bytes`.
std::string renamableCopies(std::size_t bytes) {
  static const std::vector<std::string> renaming = [] {
    std::vector<std::string> out;
    for (const std::string& text : bench::corpusDirectoryTexts()) {
      if (!bench::corpus_detail::parsesAlone(text)) continue;
      // Two copies rename together unless the file declares a built-in
      // name, which no copy renames.
      if (renamesAlone(withOwnNames(text, 0) + "\n" + withOwnNames(text, 1))) out.push_back(text);
    }
    return out;
  }();
  std::string out;
  for (std::size_t copy = 0; !renaming.empty() && out.size() < bytes;)
    for (const std::string& text : renaming) (out += withOwnNames(text, copy++)) += "\n";
  return out;
}

Inputs& inputs() {
  static Inputs in = [] {
    Inputs r;
    const fs::path dir = TARNIK_CORPUS;
    if (!fs::is_directory(dir)) return r;
    r.largest = withoutStrings(readFile(dir / bench::kLargestFile));
    r.generated = bench::generated50MB();
    r.renamableMix = renamableCopies(r.largest.size());
    r.renamableGenerated = renamableCopies(bench::kGeneratedBytes);
    return r;
  }();
  return in;
}

double mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

double secondsOf(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs f in a child process; its peak resident bytes, or nullopt when it fails.
std::optional<long> childPeakBytes(const std::function<void()>& f) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    try {
      f();
    } catch (...) {
      _exit(1);
    }
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return ru.ru_maxrss * 1024L;
}

// What lexing and parsing `text` came to: "module of N declarations", "lex
// error ..", "parse error at line ..", or "nesting error".
std::string frontEnd(const std::string& text, bool writeXml) {
  lexer::LexResult r = lexer::lexPlain(text);
  if (auto* e = std::get_if<lexer::LexError>(&r)) return "lex error at line " + std::to_string(e->lexEPos.alexLine);
  const lexer::TokenList& list = std::get<lexer::TokenList>(r);
  return support::withLargeStack([&]() -> std::string {
    try {
      parser::ParseResult p = parser::parse("bench", list.tokens);
      if (auto* e = std::get_if<parser::ParseError>(&p))
        return "parse error at line " + std::to_string(e->parseErrorPos.alexLine);
      const auto& m = std::get<1>(p);
      if (writeXml) benchmark::DoNotOptimize(xml::moduleToXMLDocument(m).size());
      return "module of " + std::to_string(m.moduleDecls.size()) + " declarations";
    } catch (const support::FatalError& e) {
      return std::string("fatal error: ") + e.what();
    }
  });
}

fs::path tarnikBinary() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarnik"; }

void reportMemoryAndWholeRun() {
  const Inputs& in = inputs();
  std::printf("== peak memory of lexing and parsing (child process, ru_maxrss)\n");
  const std::optional<long> base = childPeakBytes([] {});
  for (auto [name, text] : {std::pair{"largest corpus file", &in.largest}, {"generated 50 MB", &in.generated}}) {
    if (text->empty()) continue;
    const std::optional<long> peak = childPeakBytes([&] { std::printf("   %s: %s\n", name, frontEnd(*text, false).c_str()); });
    if (!peak) continue;
    std::printf("%-22s %8.1f MB input, peak %8.1f MB (%.1f bytes per input byte; %.1f above the empty run)\n", name,
                mb(text->size()), mb(*peak), static_cast<double>(*peak) / text->size(),
                static_cast<double>(*peak - base.value_or(0)) / text->size());
  }

  const fs::path tarnik = tarnikBinary();
  if (!fs::exists(tarnik)) return;
  std::printf("== whole run: tarnik translate F --xmlOut out against cat F\n");
  const fs::path dir = fs::temp_directory_path() / ("frontend_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  for (auto [name, text] : {std::pair{"largest corpus file", &in.largest}, {"generated 50 MB", &in.generated}}) {
    if (text->empty()) continue;
    const fs::path src = dir / "input.csp";
    writeFile(src, *text);
    const std::string run = "LC_ALL=C.UTF-8 " + tarnik.string() + " translate " + src.string() + " --xmlOut " + (dir / "out.xml").string() +
                            " >/dev/null 2>&1";
    const std::string cat = "cat " + src.string() + " >/dev/null";
    int status = 0;
    const double tRun = secondsOf([&] { status = std::system(run.c_str()); });
    const double tCat = secondsOf([&] { (void)std::system(cat.c_str()); });
    std::printf("%-22s tarnik %.3f s (status %d), cat %.3f s, ratio %.0f\n", name, tRun, WEXITSTATUS(status), tCat,
                tRun / tCat);
  }
  fs::remove_all(dir);
}

void reportDeepInputs() {
  std::printf("== deep and wide inputs at full size (lex, parse, XML)\n");
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    const std::size_t n = std::strcmp(shape.name, "declarations") == 0 ? kDeclarations : kDeepItems;
    const std::string text = shape.make(n);
    std::string outcome;
    const double t = secondsOf([&] { outcome = frontEnd(text, true); });
    std::printf("%-16s %8zu items %7.1f MB %7.3f s  %s\n", shape.name, n, mb(text.size()), t, outcome.c_str());
  }
}

// Lexing, parsing and (unless `how` is kParse) renaming `text`, by the
// clock: the seconds of each stage, or nullopt when a stage fails. The
// program hands its parsed module over to the renamer (kHandOver); a
// caller that keeps it has it copied where renaming changes it (kKeep).
// The trees are left to the process's end, as the program leaves them.
struct StageSeconds {
  double lex = 0, parse = 0, rename = 0;
};
enum class Stages { kParse, kHandOver, kKeep };
std::optional<StageSeconds> runStages(const std::string& text, Stages how) {
  StageSeconds s;
  std::optional<lexer::LexResult> lexed;
  s.lex = secondsOf([&] { lexed = lexer::lexPlain(text); });
  if (!std::holds_alternative<lexer::TokenList>(*lexed)) return std::nullopt;
  const lexer::TokenList& list = std::get<lexer::TokenList>(*lexed);
  auto* parsed = new std::optional<parser::ParseResult>;
  auto* renamed = new std::optional<rename::RenameResult>;
  support::runOnLargeStack([&] {
    s.parse = secondsOf([&] { *parsed = parser::parse("bench", list.tokens); });
    if (how == Stages::kParse || parsed->value().index() != 1) return;
    s.rename = secondsOf([&] {
      *renamed = how == Stages::kHandOver ? rename::renameModule(std::get<1>(std::move(**parsed)))
                                          : rename::renameModule(std::get<1>(**parsed));
    });
  });
  if (how == Stages::kParse ? parsed->value().index() != 1 : !renamed->has_value() || (*renamed)->index() != 1)
    return std::nullopt;
  return s;
}

void reportRenaming() {
  const Inputs& in = inputs();
  std::printf("== renaming beside lexing and parsing (by the clock; peak in a child process, ru_maxrss)\n");
  for (auto [name, text] : {std::pair{"renamable mix", &in.renamableMix}, {"renamable 50 MB", &in.renamableGenerated}}) {
    if (text->empty()) continue;
    // A child starts with what this process holds: the peaks are counted
    // above an empty child's.
    const std::optional<long> base = childPeakBytes([] {});
    const auto peakOf = [&](Stages how) -> std::optional<long> {
      const std::optional<long> peak = childPeakBytes([&] {
        if (!runStages(*text, how)) _exit(1);
      });
      if (!peak) return std::nullopt;
      return *peak - base.value_or(0);
    };
    const std::optional<long> peakParse = peakOf(Stages::kParse);
    const std::optional<long> peakHandOver = peakOf(Stages::kHandOver);
    const std::optional<long> peakKeep = peakOf(Stages::kKeep);
    std::optional<StageSeconds> best;
    for (int run = 0; run < 3; ++run) {
      // In a child each time: every run starts from a fresh heap, as the program does.
      int pipeFds[2];
      if (pipe(pipeFds) != 0) break;
      const std::optional<long> ok = childPeakBytes([&] {
        const std::optional<StageSeconds> s = runStages(*text, Stages::kHandOver);
        if (!s) _exit(1);
        if (write(pipeFds[1], &*s, sizeof *s) != sizeof *s) _exit(1);
      });
      StageSeconds s;
      const bool got = ok && read(pipeFds[0], &s, sizeof s) == sizeof s;
      close(pipeFds[0]);
      close(pipeFds[1]);
      if (!got) break;
      if (!best || s.lex + s.parse + s.rename < best->lex + best->parse + best->rename) best = s;
    }
    if (!best || !peakParse || !peakHandOver || !peakKeep) {
      std::printf("%-18s %7.1f MB: does not rename\n", name, mb(text->size()));
      continue;
    }
    const double m = mb(text->size());
    std::printf("%-18s %7.1f MB  lexing %6.1f MB/s (%.3f s)  parsing %6.1f MB/s (%.3f s)  renaming %6.1f MB/s (%.3f s)\n",
                name, m, m / best->lex, best->lex, m / best->parse, best->parse, m / best->rename, best->rename);
    const auto times = [&](const std::optional<long>& p) { return static_cast<double>(*p) / static_cast<double>(*peakParse); };
    std::printf("%-18s peak above an empty child: lexing+parsing %.1f MB; with renaming %.1f MB (%.2f times), "
                "keeping the parsed module %.1f MB (%.2f times)\n",
                "", mb(*peakParse), mb(*peakHandOver), times(peakHandOver), mb(*peakKeep), times(peakKeep));
  }
}

void writeInputs(const fs::path& dir) {
  fs::create_directories(dir);
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    const std::size_t n = std::strcmp(shape.name, "declarations") == 0 ? kDeclarations : kDeepItems;
    writeFile(dir / (std::string(shape.name) + ".csp"), shape.make(n));
  }
  if (!inputs().generated.empty()) writeFile(dir / "generated-50MB.csp", inputs().generated);
  if (!inputs().largest.empty()) writeFile(dir / "largest-without-strings.csp", inputs().largest);
  if (!inputs().renamableGenerated.empty()) writeFile(dir / "renamable-50MB.csp", inputs().renamableGenerated);
  if (!inputs().renamableMix.empty()) writeFile(dir / "renamable-mix.csp", inputs().renamableMix);
}

// Stage benchmarks. Each stage's input is made once, outside the timing, and
// a parsed tree is released outside it too (the program leaves its tree to
// the system at exit). Timed by the clock: parsing and XML writing use
// several threads.
void BM_Lex(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = *text;  // lexPlain takes its text
    state.ResumeTiming();
    benchmark::DoNotOptimize(lexer::lexPlain(std::move(copy)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Filter(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  for (auto _ : state) benchmark::DoNotOptimize(lexer::removeIgnoredToken(list.tokens));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// Runs make() under the timing and releases its result outside it.
template <class F>
void timedWithoutRelease(benchmark::State& state, F make) {
  for (auto _ : state) {
    auto result = std::make_unique<decltype(make())>(make());
    benchmark::DoNotOptimize(*result);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
}

void BM_Parse(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  timedWithoutRelease(state, [&] { return parser::parse("bench", list.tokens); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_LexAndParse(benchmark::State& state, const std::string* text) {
  timedWithoutRelease(state, [&] {
    lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
    parser::ParseResult r = parser::parse("bench", list.tokens);
    return std::pair{std::move(list), std::move(r)};
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// Renaming a parsed module handed over, as the program does; each
// iteration parses afresh outside the timing.
void BM_Rename(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  for (auto _ : state) {
    state.PauseTiming();
    auto parsed = std::make_unique<parser::ParseResult>(parser::parse("bench", list.tokens));
    state.ResumeTiming();
    std::unique_ptr<rename::RenameResult> r;
    support::runOnLargeStack(
        [&] { r = std::make_unique<rename::RenameResult>(rename::renameModule(std::get<1>(std::move(*parsed)))); });
    benchmark::DoNotOptimize(*r);
    state.PauseTiming();
    r.reset();
    parsed.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Xml(benchmark::State& state, const std::string* text) {
  const lexer::TokenList list = lexer::tokensOrThrow(lexer::lexPlain(*text));
  const auto module = std::get<1>(parser::parse("bench", list.tokens));
  for (auto _ : state) benchmark::DoNotOptimize(xml::moduleToXMLDocument(module));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void registerStages() {
  const Inputs& in = inputs();
  auto reg = [](const char* name, auto fn, const std::string* text) {
    benchmark::RegisterBenchmark(name, fn, text)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
  };
  if (!in.largest.empty()) {
    reg("Lex/largest", BM_Lex, &in.largest);
    reg("Filter/largest", BM_Filter, &in.largest);
  }
  if (!in.generated.empty()) {
    reg("Lex/generated50MB", BM_Lex, &in.generated);
    reg("Filter/generated50MB", BM_Filter, &in.generated);
    reg("Parse/generated50MB", BM_Parse, &in.generated);
    reg("LexAndParse/generated50MB", BM_LexAndParse, &in.generated);
    reg("Xml/generated50MB", BM_Xml, &in.generated);
  }
  for (auto [name, text] : {std::pair{"renamableMix", &in.renamableMix}, {"renamable50MB", &in.renamableGenerated}}) {
    if (text->empty()) continue;
    reg(("Lex/" + std::string(name)).c_str(), BM_Lex, text);
    reg(("Parse/" + std::string(name)).c_str(), BM_Parse, text);
    reg(("Rename/" + std::string(name)).c_str(), BM_Rename, text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    writeInputs(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  reportMemoryAndWholeRun();
  reportDeepInputs();
  reportRenaming();
  registerStages();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
