#include "support/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <thread>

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

// Runs in a child process: writes past a small file size limit with
// `write` and exits with 0 when the write failed with a report naming the
// file and the operation, and left no file behind.
[[noreturn]] void writePastSizeLimit(const fs::path& out, const std::function<void(const std::string&)>& write) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  bool failed = false;
  try {
    write(out.string());
  } catch (const IoError& e) {
    const std::string report = e.what();
    failed = report.rfind(out.string() + ": hPutStr: ", 0) == 0 &&
             report.ends_with(" (File too large)");
    if (!failed) std::fprintf(stderr, "%s\n", e.what());
  }
  std::_Exit(failed && !fs::exists(out) ? 0 : 1);
}

// A write that fails halfway is a failure, and the partly written file is
// gone afterwards: written at once or in pieces on the way.
TEST(OutputFileDeathTest, FailedWriteRemovesThePartlyWrittenFile) {
  TempDir dir;
  EXPECT_EXIT(writePastSizeLimit(dir.path() / "big.csp",
                                 [](const std::string& path) {
                                   writeOutputFile(path, std::string(100000, 'x'), OutputEncoding::Utf8);
                                 }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(writePastSizeLimit(dir.path() / "big.pl",
                                 [](const std::string& path) {
                                   StreamedOutput out(path);
                                   const std::size_t first = out.add(25);
                                   for (std::size_t i = 0; i < 25; ++i) out.fill(first + i, std::string(4000, 'x'));
                                   out.finish();
                                 }),
              ::testing::ExitedWithCode(0), "");
}

TEST(OutputFile, ReportsOpenFailureWithThePath) {
  TempDir dir;
  const std::string path = (dir.path() / "no" / "such.csp").string();
  const std::string report = path + ": openFile: does not exist (No such file or directory)";
  try {
    writeOutputFile(path, "x", OutputEncoding::Utf8);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), report);
  }
  try {
    StreamedOutput out(path);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), report);
  }
}

// A device is never removed, even when writing to it fails.
TEST(OutputFile, FailedWriteToADeviceKeepsTheDevice) {
  EXPECT_THROW(writeOutputFile("/dev/full", "x", OutputEncoding::Utf8), IoError);
  EXPECT_TRUE(fs::exists("/dev/full"));
  StreamedOutput out("/dev/full");
  out.fill(out.add(1), "x");
  EXPECT_THROW(out.finish(), IoError);
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// Waits up to ten seconds for the file at `path` to hold `text`.
bool comesToHold(const fs::path& path, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (readFile(path) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Each piece is written once it and the pieces before it are filled, while
// later ones are still to come; empty pieces add no line. A longer text
// the file held before is gone.
TEST(StreamedOutput, WritesEachPieceOnceThoseBeforeItAreFilled) {
  TempDir dir;
  const fs::path path = dir.path() / "out.pl";
  writeFile(path, std::string(100000, 'o'));
  StreamedOutput out(path.string());
  const std::size_t first = out.add(2);
  out.fill(first + 1, "b");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readFile(path), "");
  out.fill(first, "a");
  EXPECT_TRUE(comesToHold(path, "a\nb"));
  const std::size_t more = out.add(3);
  std::thread later([&] {
    out.fill(more + 2, "d");
    out.fill(more, "");
  });
  out.fill(more + 1, "c");
  later.join();
  out.finish();
  EXPECT_EQ(readFile(path), "a\nb\nc\nd");
}

// A text given up leaves its replacement alone in the file, however much
// of it was written; a pipe, which cannot be emptied again, never sees it.
TEST(StreamedOutput, GivenUpTextLeavesItsReplacementAlone) {
  TempDir dir;
  const fs::path path = dir.path() / "out.pl";
  {
    StreamedOutput out(path.string());
    const std::size_t first = out.add(3);
    out.fill(first, std::string(100000, 'x'));
    out.fill(first + 1, "y");
    ASSERT_TRUE(comesToHold(path, std::string(100000, 'x') + "\ny"));
    out.replaceAll("instead");
  }
  EXPECT_EQ(readFile(path), "instead");

  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(fifo); });
  {
    StreamedOutput out(fifo.string());
    out.fill(out.add(1), "given up");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out.replaceAll("instead");
  }
  reader.join();
  EXPECT_EQ(received, "instead");
}

// An output neither finished nor replaced is incomplete, and goes.
TEST(StreamedOutput, UnfinishedOutputIsRemoved) {
  TempDir dir;
  const fs::path path = dir.path() / "out.pl";
  writeFile(path, "previous\n");
  {
    StreamedOutput out(path.string());
    out.fill(out.add(2), "a");
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace tarnik::support
