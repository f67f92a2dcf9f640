// The printed text of a specification is the same specification: its
// normalised fact file (declarations only, no locations, names as
// written) is the original's, byte for byte, for every corpus file and
// printer fixture that parses (and, for the comparison to tell, renames).
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/pipeline.h"
#include "driver/run_tarnik.h"
#include "driver/translate_to_prolog.h"
#include "pretty/pretty.h"
#include "support/big_stack.h"

namespace tarnik::driver {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> sources() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(TARNIK_FIXTURES) / "pretty"))
    if (e.path().extension() == ".csp") files.push_back(e.path());
  if (fs::is_directory(TARNIK_CORPUS)) {
    for (const auto& e : fs::recursive_directory_iterator(TARNIK_CORPUS))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PrettyAndProlog, PrintedTextsGiveTheOriginalsNormalisedFactFiles) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  testing::TempDir dir;
  int compared = 0;
  support::runOnLargeStack([&] {
    for (const fs::path& src : sources()) {
      std::string printed;
      try {
        printed = pretty::prettyText(parseFile(src.string()).module);
      } catch (const std::exception&) {
        continue;  // does not parse: the parser's corpus test lists it
      }
      const fs::path copy = dir.path() / "printed.csp";
      std::ofstream(copy, std::ios::binary) << printed;
      const std::string facts = factFileText(src.string(), FactFileForm::Normalised);
      EXPECT_EQ(factFileText(copy.string(), FactFileForm::Normalised), facts) << src;
      // A file that does not rename gives a result fact, whatever it holds.
      if (facts.find("'parseResult'(") == std::string::npos) ++compared;
    }
  });
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace tarnik::driver
