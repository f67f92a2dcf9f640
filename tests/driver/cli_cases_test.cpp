// End-to-end cases of the program, one folder each under
// fixtures/driver/cli/<case>/:
//   args                 the arguments, one per line (no file: none)
//   expected/stdout      expected standard output (no file: empty)
//   expected/stderr      expected standard error (no file: empty)
//   expected/status      expected exit status (no file: 0)
//   expected/files/...   files that must exist afterwards, byte for byte
//   expected/absent      paths, one per line, that must not exist afterwards
// Everything else in the folder is copied to a fresh directory in which
// the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "driver/run_tarnik.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

fs::path casesRoot() { return fs::path(TARNIK_FIXTURES) / "driver" / "cli"; }

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  if (!fs::is_directory(casesRoot())) return names;
  for (const auto& entry : fs::directory_iterator(casesRoot())) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string readIfPresent(const fs::path& p) { return fs::exists(p) ? readFile(p) : std::string(); }

class CliCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCase, OutputsMatch) {
  const fs::path dir = casesRoot() / GetParam();
  const fs::path expected = dir / "expected";
  TempDir work;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "args" || name == "expected") continue;
    fs::copy(entry.path(), work.path() / name, fs::copy_options::recursive);
  }

  const RunResult r = runTarnik(lines(readIfPresent(dir / "args")), work.path());

  const std::string status = readIfPresent(expected / "status");
  EXPECT_EQ(r.status, status.empty() ? 0 : std::stoi(status));
  EXPECT_EQ(r.out, readIfPresent(expected / "stdout"));
  EXPECT_EQ(r.err, readIfPresent(expected / "stderr"));
  if (fs::is_directory(expected / "files")) {
    for (const auto& entry : fs::recursive_directory_iterator(expected / "files")) {
      if (!entry.is_regular_file()) continue;
      const fs::path rel = fs::relative(entry.path(), expected / "files");
      ASSERT_TRUE(fs::exists(work.path() / rel)) << rel << " was not written";
      EXPECT_EQ(readFile(work.path() / rel), readFile(entry.path())) << rel;
    }
  }
  for (const std::string& rel : lines(readIfPresent(expected / "absent"))) {
    EXPECT_FALSE(fs::exists(work.path() / rel)) << rel << " should not exist";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CliCase, ::testing::ValuesIn(caseNames()),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

}  // namespace
}  // namespace tarnik::testing
