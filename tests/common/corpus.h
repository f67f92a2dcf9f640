// The corpus of real specifications in the tests: its files, and a stage's
// outcome on each file compared with that stage's expectation list.
//
// An expectation list has one line per file the stage rejects:
//   <file> TAB <outcome> TAB <why the file is rejected>
// (blank lines and lines starting with "#" aside); every other file the
// stage reaches passes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnik::test_support {

inline const std::string kCorpus = TARNIK_CORPUS;

// Every file below the corpus directory, relative to it, in order.
inline std::vector<std::string> corpusFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kCorpus).string());
  std::sort(files.begin(), files.end());
  return files;
}

// A message with the corpus directory taken out of the paths in it.
inline std::string withoutCorpusPrefix(std::string s) {
  for (std::size_t at; (at = s.find(kCorpus + "/")) != std::string::npos;) s.erase(at, kCorpus.size() + 1);
  return s;
}

// Skipped when there is no corpus. Files are read in the locale's
// encoding, as the program reads them under the UTF-8 locale the tests run
// in.
class CorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  void TearDown() override {
    if (!previous_.empty()) std::setlocale(LC_ALL, previous_.c_str());
  }

 private:
  std::string previous_;
};

// A stage's outcomes, file by file, against the expectation list at `path`.
// Each difference is a failure of its own; at the end the outcomes are
// written, in the list's format with the listed reasons, beside the build
// when any differs.
class CorpusExpectations {
 public:
  explicit CorpusExpectations(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t a = line.find('\t');
      const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
      if (b == std::string::npos) {
        ADD_FAILURE() << "malformed line (file, outcome and reason, separated by tabs): " << line;
        continue;
      }
      expected_[line.substr(0, a)] = Expected{line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
  }

  const std::string& path() const { return path_; }

  // The stage takes the file (`verb`: "parses", "renames"): it must not be
  // listed.
  void passes(const std::string& file, std::string_view verb) {
    const auto it = expected_.find(file);
    if (it == expected_.end()) return;
    same_ = false;
    ADD_FAILURE() << file << " " << verb << ", but is listed as failing with: " << it->second.outcome;
  }

  // The file stops before the stage: it must not be listed (`fault` says
  // so: "does not parse, but is listed as failing renaming").
  void notReached(const std::string& file, std::string_view fault) {
    if (!expected_.count(file)) return;
    same_ = false;
    ADD_FAILURE() << file << " " << fault;
  }

  // The stage rejects the file with `outcome`: it must be listed with that
  // outcome and a reason.
  void fails(const std::string& file, const std::string& outcome) {
    const auto it = expected_.find(file);
    actual_ << file << '\t' << outcome << '\t' << (it != expected_.end() ? it->second.reason : "?") << '\n';
    if (it == expected_.end()) {
      same_ = false;
      ADD_FAILURE() << file << " fails unlisted: " << outcome;
    } else if (it->second.outcome != outcome) {
      same_ = false;
      ADD_FAILURE() << file << " fails with\n  " << outcome << "\nlisted as\n  " << it->second.outcome;
    } else {
      EXPECT_FALSE(it->second.reason.empty() || it->second.reason == "?")
          << file << ": a listed failure needs its reason";
    }
  }

  // Every listed file is in the corpus; when any outcome differed, they are
  // written to `actualName` in the build directory.
  void finish(const std::string& actualName) {
    for (const auto& [file, e] : expected_)
      EXPECT_TRUE(std::filesystem::is_regular_file(kCorpus + "/" + file)) << "listed file not in the corpus: " << file;
    if (same_) return;
    const std::string out = std::string(TARNIK_BINARY_DIR) + "/" + actualName;
    std::ofstream(out) << actual_.str();
    ADD_FAILURE() << "outcomes differ from " << path_ << "; the actual ones are in " << out;
  }

 private:
  struct Expected {
    std::string outcome;
    std::string reason;
  };

  std::string path_;
  std::map<std::string, Expected> expected_;
  std::ostringstream actual_;
  bool same_ = true;
};

}  // namespace tarnik::test_support
