// Writing the XML document of the largest corpus file that parses, beside
// parsing that file: the export should take less time than the parse.
#include <benchmark/benchmark.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <variant>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/text_file.h"
#include "xml/xml.h"

namespace {

using namespace tarnik;
namespace fs = std::filesystem;
using ParsedModule = syntax::Module<syntax::FromParser>;

struct Subject {
  std::string name;
  std::size_t sourceBytes = 0;  // of the file itself, without its includes
  lexer::TokenList tokens;
  std::optional<ParsedModule> module;
};

std::optional<ParsedModule> parseTokens(const std::string& name, const lexer::TokenList& tokens) {
  return support::withLargeStack([&]() -> std::optional<ParsedModule> {
    auto r = parser::parse(name, tokens.tokens);
    if (auto* m = std::get_if<ParsedModule>(&r)) return std::move(*m);
    return std::nullopt;
  });
}

// The largest corpus file, with its includes, that lexes and parses. Kept
// for the whole run and never destroyed: a tree released during static
// destruction would find the thread's release queue already gone.
const Subject& subject() {
  static const Subject& s = *new Subject([] {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<std::pair<std::uintmax_t, fs::path>> files;
    if (fs::is_directory(TARNIK_CORPUS)) {
      for (const auto& e : fs::recursive_directory_iterator(TARNIK_CORPUS)) {
        if (e.is_regular_file() && e.path().extension() != ".md" && e.path().extension() != ".tsv") {
          files.emplace_back(e.file_size(), e.path());
        }
      }
    }
    std::sort(files.rbegin(), files.rend());
    for (const auto& [size, path] : files) {
      try {
        auto lexed = lexer::lexInclude(path.string(), support::readTextFile(path.string()));
        auto* tokens = std::get_if<lexer::TokenList>(&lexed);
        if (tokens == nullptr) continue;
        Subject found{path.filename().string(), static_cast<std::size_t>(size), std::move(*tokens), std::nullopt};
        found.module = parseTokens(found.name, found.tokens);
        if (found.module) return found;
      } catch (const std::exception&) {
        // unreadable include: try the next file
      }
    }
    return Subject{};
  }());
  return s;
}

void BM_Parse(benchmark::State& state) {
  const Subject& s = subject();
  if (!s.module) return state.SkipWithError("no corpus file parses");
  for (auto _ : state) benchmark::DoNotOptimize(parseTokens(s.name, s.tokens));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.sourceBytes));
  state.SetLabel(s.name);
  state.counters["tokens"] = static_cast<double>(s.tokens.tokens.size());
}

void BM_XmlDocument(benchmark::State& state) {
  const Subject& s = subject();
  if (!s.module) return state.SkipWithError("no corpus file parses");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string doc = support::withLargeStack([&] { return xml::moduleToXMLDocument(*s.module); });
    bytes = doc.size();
    benchmark::DoNotOptimize(doc);
  }
  // Bytes of source per second, the figure the front end's speed is quoted in.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.sourceBytes));
  state.SetLabel(s.name);
  state.counters["documentBytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
