// Printing, parsing the print and printing again: every fixture and every
// corpus file that parses reads back as the same declarations (locations
// and node ids aside) and prints as the same text again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../../bench/deep_inputs.h"
#include "pretty_test_util.h"

namespace tarnik::pretty {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesUnder(const fs::path& dir, bool sourcesOnly) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    if (sourcesOnly ? e.path().extension() == ".csp"
                    : e.path().filename() != "README.md" && e.path().filename() != "SOURCES.tsv") {
      files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The round trip of every file that parses; how many did.
int roundTripEach(const std::vector<fs::path>& files) {
  int parsed = 0;
  support::runOnLargeStack([&] {
    for (const fs::path& f : files) {
      std::unique_ptr<testing::Parsed> p;
      try {
        p = testing::parseFile(f.string());
      } catch (const lexer::LexException&) {
        continue;  // the lexer's and the parser's corpus tests list these files
      } catch (const support::IoError&) {
        continue;
      }
      if (p->module() == nullptr) continue;
      ++parsed;
      EXPECT_EQ(testing::roundTripFailure(*p->module()), "") << f;
    }
  });
  return parsed;
}

TEST(RoundTrip, EveryFixtureReadsBackAsItsTree) {
  const std::vector<fs::path> files = filesUnder(fs::path(TARNIK_FIXTURES) / "pretty", true);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(roundTripEach(files), static_cast<int>(files.size()));
}

// The corpus files that do not parse, as the parser's corpus test lists them.
int listedAsNotParsing() {
  std::ifstream in(fs::path(TARNIK_FIXTURES) / ".." / "parser" / "corpus_parse_expected.txt");
  int n = 0;
  for (std::string line; std::getline(in, line);) n += !line.empty() && line[0] != '#';
  return n;
}

TEST(RoundTrip, EveryCorpusFileThatParsesReadsBackAsItsTree) {
  if (!fs::is_directory(TARNIK_CORPUS)) GTEST_SKIP() << "no corpus at " << TARNIK_CORPUS;
  const std::vector<fs::path> files = filesUnder(TARNIK_CORPUS, false);
  const int parsed = roundTripEach(files);
  EXPECT_EQ(parsed, static_cast<int>(files.size()) - listedAsNotParsing());
}

// Deep and wide generated inputs: long chains, long lists, many
// declarations and deep nesting of every kind.
TEST(RoundTrip, GeneratedDeepAndWideInputsReadBack) {
  support::runOnLargeStack([] {
    for (const bench::DeepInput& shape : bench::deepInputs()) {
      const std::unique_ptr<testing::Parsed> p = testing::parseText(shape.make(1000));
      ASSERT_NE(p->module(), nullptr) << shape.name << p->error();
      EXPECT_EQ(testing::roundTripFailure(*p->module()), "") << shape.name;
    }
  });
}

}  // namespace
}  // namespace tarnik::pretty
