#include "support/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <clocale>
#include <filesystem>

#include "driver/run_tarnik.h"
#include "support/text_file.h"

namespace tarnik::support {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Sets the locale for one test and puts the previous one back.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, name);
  }
  ~LocaleScope() { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST(OutputFile, WritesUtf8OrLocaleText) {
  TempDir dir;
  LocaleScope utf8("C.UTF-8");
  const fs::path a = dir.path() / "a.csp";
  const fs::path b = dir.path() / "b.csp";
  writeOutputFile(a.string(), "P = a \xe2\x9e\x94 STOP\n", OutputEncoding::Utf8);
  writeOutputFile(b.string(), "Q = \xe2\x89\xa4\n", OutputEncoding::Locale);
  EXPECT_EQ(readFile(a), "P = a \xe2\x9e\x94 STOP\n");
  EXPECT_EQ(readFile(b), "Q = \xe2\x89\xa4\n");
}

// A text the locale cannot encode fails before the file is opened: an
// existing file keeps its content, and none is created.
TEST(OutputFile, UnencodableTextLeavesTheFileAlone) {
  TempDir dir;
  LocaleScope ascii("C");
  const fs::path old = dir.path() / "old.csp";
  const fs::path fresh = dir.path() / "fresh.csp";
  writeFile(old, "previous\n");
  EXPECT_THROW(writeOutputFile(old.string(), "x \xe2\x89\xa4 y\n", OutputEncoding::Locale), IoError);
  EXPECT_THROW(writeOutputFile(fresh.string(), "x \xe2\x89\xa4 y\n", OutputEncoding::Locale), IoError);
  EXPECT_EQ(readFile(old), "previous\n");
  EXPECT_FALSE(fs::exists(fresh));
}

// Runs in a child process: writes past a small file size limit and exits
// with 0 when the write failed with a report naming the file and the
// operation, and left no file behind.
[[noreturn]] void writePastSizeLimit(const fs::path& out) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  bool failed = false;
  try {
    writeOutputFile(out.string(), std::string(100000, 'x'), OutputEncoding::Utf8);
  } catch (const IoError& e) {
    const std::string report = e.what();
    failed = report.rfind(out.string() + ": hPutStr: ", 0) == 0 &&
             report.ends_with(" (File too large)");
    if (!failed) std::fprintf(stderr, "%s\n", e.what());
  }
  std::_Exit(failed && !fs::exists(out) ? 0 : 1);
}

// A write that fails halfway is a failure, and the partly written file is
// gone afterwards.
TEST(OutputFileDeathTest, FailedWriteRemovesThePartlyWrittenFile) {
  TempDir dir;
  EXPECT_EXIT(writePastSizeLimit(dir.path() / "big.csp"), ::testing::ExitedWithCode(0), "");
}

TEST(OutputFile, ReportsOpenFailureWithThePath) {
  TempDir dir;
  const std::string path = (dir.path() / "no" / "such.csp").string();
  try {
    writeOutputFile(path, "x", OutputEncoding::Utf8);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": openFile: does not exist (No such file or directory)");
  }
}

// A device is never removed, even when writing to it fails.
TEST(OutputFile, FailedWriteToADeviceKeepsTheDevice) {
  EXPECT_THROW(writeOutputFile("/dev/full", "x", OutputEncoding::Utf8), IoError);
  EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
}  // namespace tarnik::support
