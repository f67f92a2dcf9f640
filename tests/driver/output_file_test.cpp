#include "support/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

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

// The names in `dir`, sorted.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The file an output is being written into beside `target`: the one
// other name in its directory, which is hidden.
fs::path besideOf(const fs::path& target) {
  for (const std::string& name : namesIn(target.parent_path())) {
    if (name != target.filename().string()) return target.parent_path() / name;
  }
  return {};
}

// Runs in a child process: writes past a small file size limit with
// `write` and exits with 0 when the write failed with a report naming the
// file and the operation, and left the directory as it was.
[[noreturn]] void writePastSizeLimit(const fs::path& out, const std::function<void(const std::string&)>& write) {
  const std::vector<std::string> before = namesIn(out.parent_path());
  const std::string old = readFile(out);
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
  std::_Exit(failed && namesIn(out.parent_path()) == before && readFile(out) == old ? 0 : 1);
}

// A write that fails halfway is a failure, and leaves the target as it was,
// absent or with its old text: written at once or in pieces on the way.
TEST(OutputFileDeathTest, FailedWriteLeavesTheTargetAsItWas) {
  const auto atOnce = [](const std::string& path) {
    writeOutputFile(path, std::string(100000, 'x'), OutputEncoding::Utf8);
  };
  const auto inPieces = [](const std::string& path) {
    StreamedOutput out(path);
    const std::size_t first = out.add(25);
    for (std::size_t i = 0; i < 25; ++i) out.fill(first + i, std::string(4000, 'x'));
    out.finish();
  };
  for (const bool existing : {false, true}) {
    TempDir dir;
    if (existing) {
      writeFile(dir.path() / "big.csp", "old\n");
      writeFile(dir.path() / "big.pl", "old\n");
    }
    EXPECT_EXIT(writePastSizeLimit(dir.path() / "big.csp", atOnce), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(writePastSizeLimit(dir.path() / "big.pl", inPieces), ::testing::ExitedWithCode(0), "");
  }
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
// later ones are still to come; empty pieces add no line. The file the
// pieces go into replaces the target once finished: a longer text the
// target held before is gone, and it stays whole until then.
TEST(StreamedOutput, WritesEachPieceOnceThoseBeforeItAreFilled) {
  TempDir dir;
  const fs::path path = dir.path() / "out.pl";
  const std::string old(100000, 'o');
  writeFile(path, old);
  StreamedOutput out(path.string());
  const fs::path beside = besideOf(path);
  ASSERT_EQ(beside.filename().string().front(), '.');
  const std::size_t first = out.add(2);
  out.fill(first + 1, "b");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readFile(beside), "");
  out.fill(first, "a");
  EXPECT_TRUE(comesToHold(beside, "a\nb"));
  EXPECT_EQ(readFile(path), old);
  const std::size_t more = out.add(3);
  std::thread later([&] {
    out.fill(more + 2, "d");
    out.fill(more, "");
  });
  out.fill(more + 1, "c");
  later.join();
  out.finish();
  EXPECT_EQ(readFile(path), "a\nb\nc\nd");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.pl"});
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
    ASSERT_TRUE(comesToHold(besideOf(path), std::string(100000, 'x') + "\ny"));
    out.replaceAll("instead");
  }
  EXPECT_EQ(readFile(path), "instead");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.pl"});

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

// An output neither finished nor replaced is incomplete: the target stays
// as it was, absent or with its old text.
TEST(StreamedOutput, UnfinishedOutputLeavesTheTargetAsItWas) {
  TempDir dir;
  const fs::path path = dir.path() / "out.pl";
  const fs::path fresh = dir.path() / "fresh.pl";
  writeFile(path, "previous\n");
  for (const fs::path& p : {path, fresh}) {
    StreamedOutput out(p.string());
    out.fill(out.add(2), "a");
  }
  EXPECT_EQ(readFile(path), "previous\n");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.pl"});
}

}  // namespace
}  // namespace tarnik::support
