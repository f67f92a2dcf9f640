// The program's output files over files that are there already, as users
// run it: two runs writing one file at once, a write that fails halfway, a
// signal that ends the run while it writes. Each leaves the target as it
// was or holding one run's complete output, and no other file behind.
// Pipes, devices and files in directories where no file can be made are
// written directly.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_tarnik.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A specification of `n` declarations "<name>K = K".
std::string declarations(const std::string& name, int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += name + std::to_string(k) + " = " + std::to_string(k) + "\n";
  return text;
}

// What `option` writes for a source holding `text`, in a run of its own
// into a new file.
std::string soleOutput(const std::string& option, const std::string& text) {
  TempDir dir;
  writeFile(dir.path() / "spec.csp", text);
  const RunResult r = runTarnik({"translate", "spec.csp", option, "out"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(dir.path() / "out");
}

// Everything under `dir`: each file's text, each link's target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    if (entry.is_symlink()) {
      files[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = readFile(entry.path());
    } else {
      files[name] = entry.is_directory() ? "directory" : "special file";
    }
  }
  return files;
}

// Whether two snapshots agree; where not, the names that differ.
::testing::AssertionResult sameFiles(const std::map<std::string, std::string>& is,
                                     const std::map<std::string, std::string>& expected) {
  std::string differ;
  for (const auto& [name, text] : is) {
    const auto e = expected.find(name);
    if (e == expected.end()) {
      differ += " " + name + " (not expected)";
    } else if (e->second != text) {
      differ += " " + name + " (" + std::to_string(text.size()) + " bytes, not " + std::to_string(e->second.size()) + ")";
    }
  }
  for (const auto& [name, text] : expected) {
    if (!is.contains(name)) differ += " " + name + " (missing)";
  }
  if (differ.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files differ:" << differ;
}

struct stat statusOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

[[noreturn]] void childFailure() { ::_exit(125); }

// In the child: file writes past this size fail with "File too large"
// instead of ending the process.
void limitFileSize() {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1 << 16, 1 << 16};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFailure();
}

// In the child: a signal that dumps core leaves no core file behind.
void noCore() {
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) childFailure();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own handler reports a segmentation fault and ends the run
// its own way.
constexpr bool kSanitizerReportsSegv = true;
#else
constexpr bool kSanitizerReportsSegv = false;
#endif

// In the child: runs as a user other than root, who is not held back by
// permissions.
void leaveRoot() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) childFailure();
}

// A target reached by `target` from the directory of the run, made by
// `setUp`; `written` is the file the output must land in, `sameFile` another
// name of it, if any.
struct ReplaceCase {
  const char* name;
  const char* option;
  const char* target;
  std::function<void(const fs::path&)> setUp;
  const char* written;
  const char* sameFile = nullptr;
};

// The file `name` under `dir`, holding an old text, with `mode`.
void oldFileIn(const fs::path& dir, const std::string& name, mode_t mode) {
  fs::create_directories((dir / name).parent_path());
  writeFile(dir / name, "old text\n");
  ::chmod((dir / name).c_str(), mode);
}

const std::vector<ReplaceCase>& replaceCases() {
  static const std::vector<ReplaceCase> cases = {
      {"facts through a symlink", "--prologOut", "link.pl",
       [](const fs::path& d) {
         oldFileIn(d, "real/out.pl", 0640);
         fs::create_symlink("real/out.pl", d / "link.pl");
       },
       "real/out.pl"},
      {"XML through a chain of symlinks", "--xmlOut", "link.xml",
       [](const fs::path& d) {
         oldFileIn(d, "real/out.xml", 0604);
         fs::create_symlink("out.xml", d / "real/link.xml");
         fs::create_symlink("real/link.xml", d / "link.xml");
       },
       "real/out.xml"},
      {"a new file through a symlink that leads nowhere yet", "--prettyOut", "link.csp",
       [](const fs::path& d) {
         fs::create_directories(d / "real");
         fs::create_symlink("real/new.csp", d / "link.csp");
       },
       "real/new.csp"},
      {"facts through a hard link", "--prologOut", "out.pl",
       [](const fs::path& d) {
         oldFileIn(d, "out.pl", 0600);
         fs::create_hard_link(d / "out.pl", d / "other.pl");
       },
       "out.pl", "other.pl"},
      {"normalised facts through a hard link", "--prologOutNormalised", "out.pl",
       [](const fs::path& d) {
         oldFileIn(d, "out.pl", 0664);
         fs::create_hard_link(d / "out.pl", d / "other.pl");
       },
       "out.pl", "other.pl"},
      {"facts over their own source", "--prologOut", "spec.csp", [](const fs::path&) {}, "spec.csp"},
      {"normalised facts over their own source", "--prologOutNormalised", "spec.csp", [](const fs::path&) {},
       "spec.csp"},
      {"pretty print over its own source", "--prettyOut", "spec.csp", [](const fs::path&) {}, "spec.csp"},
      {"ASCII symbols over their own source", "--removeUnicode", "spec.csp", [](const fs::path&) {}, "spec.csp"},
      {"Unicode symbols into a new file", "--addUnicode", "new.csp", [](const fs::path&) {}, "new.csp"},
  };
  return cases;
}

// Runs `check` on each case, in a fresh directory holding the source and
// the case's files.
void forEachReplaceCase(const std::function<void(const ReplaceCase&, const fs::path&, const std::string&)>& check) {
  const std::string source = declarations("x", 20000);
  for (const ReplaceCase& c : replaceCases()) {
    SCOPED_TRACE(c.name);
    TempDir work;
    writeFile(work.path() / "spec.csp", source);
    c.setUp(work.path());
    check(c, work.path(), source);
  }
}

// A write that fails halfway (the device full, or past the size limit)
// leaves every file as it was: the symlink and its file, both names of a
// hard link, the source written over.
TEST(OutputReplace, FailedWriteLeavesEveryFileAsItWas) {
  forEachReplaceCase([](const ReplaceCase& c, const fs::path& work, const std::string&) {
    const auto before = snapshot(work);

    const RunResult r = waitTarnik(startTarnik({"translate", "spec.csp", c.option, c.target}, work, limitFileSize));

    EXPECT_EQ(r.status, 1);
    const std::string facts = std::string(c.option).starts_with("--prolog") ? "output-file not written\n" : "";
    EXPECT_EQ(r.err, facts + c.target + ": hPutStr: failed (File too large)\n");
    EXPECT_TRUE(sameFiles(snapshot(work), before));
  });
}

// A write that succeeds puts the output where the target leads, with the
// permissions of the file it replaces (a new file's are those the umask
// gives); a symlink still leads there, and the other name of a hard link
// shows the output too.
TEST(OutputReplace, WrittenFileReplacesTheTargetWithItsPermissions) {
  forEachReplaceCase([](const ReplaceCase& c, const fs::path& work, const std::string& source) {
    auto expected = snapshot(work);
    expected[c.written] = soleOutput(c.option, source);
    if (c.sameFile != nullptr) expected[c.sameFile] = expected[c.written];
    const bool existed = fs::exists(work / c.written);
    const mode_t mode = existed ? statusOf(work / c.written).st_mode : S_IFREG | 0640;

    const RunResult r = waitTarnik(startTarnik({"translate", "spec.csp", c.option, c.target}, work, [] { ::umask(027); }));

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameFiles(snapshot(work), expected));
    EXPECT_EQ(statusOf(work / c.written).st_mode, mode);
  });
}

// Two runs writing one file at once, each with a large output: the file
// holds one run's complete output afterwards. The two outputs are of one
// length, so that any mix of them shows.
TEST(OutputReplace, RunsAtOnceLeaveOneCompleteOutput) {
  struct Concurrent {
    const char* option;
    int declarations;
  };
  for (const Concurrent c : {Concurrent{"--prologOut", 1000000}, Concurrent{"--prologOutNormalised", 1000000},
                             Concurrent{"--xmlOut", 200000}}) {
    SCOPED_TRACE(c.option);
    TempDir work;
    const std::string first = declarations("x", c.declarations);
    const std::string second = declarations("y", c.declarations);
    writeFile(work.path() / "x.csp", first);
    writeFile(work.path() / "y.csp", second);
    const std::string one = soleOutput(c.option, first);
    const std::string other = soleOutput(c.option, second);

    const Running a = startTarnik({"translate", "x.csp", c.option, "same"}, work.path());
    const Running b = startTarnik({"translate", "y.csp", c.option, "same"}, work.path());
    const RunResult ra = waitTarnik(a);
    const RunResult rb = waitTarnik(b);

    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    const std::string result = readFile(work.path() / "same");
    EXPECT_TRUE(result == one || result == other) << "a mixed file of " << result.size() << " bytes";
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 3);
  }
}

// The targets written in place under a lock: one with a second name, and
// one in a directory that takes no new file.
struct LockCase {
  const char* name;
  std::function<void(const fs::path&)> setUp;
  std::function<void()> inChild;
};
const std::vector<LockCase>& lockCases() {
  static const std::vector<LockCase> cases = {
      {"a file with a second name",
       [](const fs::path& d) {
         oldFileIn(d, "fixed/out.pl", 0666);
         fs::create_hard_link(d / "fixed/out.pl", d / "fixed/other.pl");
       },
       {}},
      {"a file in a directory that takes no new file",
       [](const fs::path& d) {
         oldFileIn(d, "fixed/out.pl", 0666);
         ::chmod((d / "fixed").c_str(), 0555);
       },
       leaveRoot},
  };
  return cases;
}

// A file written in place (one with a second name, or one in a directory
// that takes no new file) is written under an exclusive lock: while
// another run or a reader holds it, the file keeps its old text, and it
// gets the output once the lock is let go. Runs at once so write one
// after the other.
TEST(OutputReplace, FileWrittenInPlaceWaitsForItsLock) {
  const std::string source = declarations("x", 2000);
  const std::string output = soleOutput("--prologOut", source);
  for (const LockCase& c : lockCases()) {
    SCOPED_TRACE(c.name);
    TempDir work;
    ::chmod(work.path().c_str(), 0755);
    writeFile(work.path() / "spec.csp", source);
    ::chmod((work.path() / "spec.csp").c_str(), 0644);
    c.setUp(work.path());
    const fs::path target = work.path() / "fixed/out.pl";
    const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const Running run = startTarnik({"translate", "spec.csp", "--prologOut", "fixed/out.pl"}, work.path(), c.inChild);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(target), "old text\n");
    ::close(held);
    const RunResult r = waitTarnik(run);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(target), output);
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path() / "fixed"), fs::directory_iterator()),
              fs::exists(work.path() / "fixed/other.pl") ? 2 : 1);
    ::chmod((work.path() / "fixed").c_str(), 0755);
  }
}

// The line a run writes once on standard error when it has waited about a
// second for the lock on `target`.
std::string waitReport(const std::string& target) {
  return target + ": waiting for another process's lock on the file\n";
}

// Waits up to ten seconds for `run` to write a line on standard error;
// what it wrote.
std::string firstReport(const Running& run) {
  for (int i = 0; i < 1000 && !hasEnded(run); ++i) {
    const std::string err = readFile(run.captureDir / "stderr");
    if (!err.empty() && err.back() == '\n') return err;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readFile(run.captureDir / "stderr");
}

// A reader's shared lock on a file written in place holds the run back:
// after about a second it says once, naming the target as it was given,
// that it waits, and the file keeps its old text meanwhile. Once the lock
// is let go the run writes the output and ends well, having said nothing
// more; a signal that ends the run while it waits leaves the old text and
// no hidden file.
TEST(OutputReplace, FileWrittenInPlaceSaysOnceThatItWaits) {
  const std::string source = declarations("x", 2000);
  const std::string output = soleOutput("--prologOut", source);
  for (const LockCase& c : lockCases()) {
    for (const bool signalled : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (signalled ? ", and a signal while it waits" : ""));
      TempDir work;
      ::chmod(work.path().c_str(), 0755);
      writeFile(work.path() / "spec.csp", source);
      ::chmod((work.path() / "spec.csp").c_str(), 0644);
      c.setUp(work.path());
      const fs::path target = work.path() / "fixed/out.pl";
      const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, LOCK_SH), 0);

      const auto started = std::chrono::steady_clock::now();
      const Running run = startTarnik({"translate", "spec.csp", "--prologOut", "fixed/out.pl"}, work.path(), c.inChild);
      const std::string report = firstReport(run);
      const auto waited = std::chrono::steady_clock::now() - started;
      EXPECT_EQ(report, waitReport("fixed/out.pl"));
      EXPECT_GE(waited, std::chrono::milliseconds(500)) << "the run said it waits before it had waited long";
      EXPECT_EQ(readFile(target), "old text\n");
      RunResult r;
      if (signalled) {
        // The lock is held until the run is over.
        ::kill(run.pid, SIGTERM);
        r = waitTarnik(run);
        ::close(held);
      } else {
        // Long enough for the report to come again if it were said each second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(readFile(target), "old text\n");
        ::close(held);
        r = waitTarnik(run);
      }

      EXPECT_EQ(r.status, signalled ? 128 + SIGTERM : 0);
      EXPECT_EQ(r.err, waitReport("fixed/out.pl"));
      EXPECT_EQ(readFile(target), signalled ? "old text\n" : output);
      EXPECT_EQ(std::distance(fs::directory_iterator(work.path() / "fixed"), fs::directory_iterator()),
                fs::exists(work.path() / "fixed/other.pl") ? 2 : 1);
      ::chmod((work.path() / "fixed").c_str(), 0755);
    }
  }
}

// Waits up to a minute for a file other than the source to hold more
// than 64 KiB in `dir`: the output is being written.
bool writingBegun(const fs::path& dir) {
  for (int i = 0; i < 60000; ++i) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::error_code gone;
      if (entry.path().filename() != "spec.csp" && fs::file_size(entry.path(), gone) > 65536 && !gone) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A signal that ends the run while a long fact file is being written: the
// run ends as the signal has it, and the old file is left as it was.
TEST(OutputReplace, SignalWhileWritingLeavesTheOldFile) {
  struct SignalCase {
    int signal;
    int status;
    const char* err;
  };
  const SignalCase cases[] = {
      {SIGTERM, 128 + SIGTERM, ""},
      {SIGHUP, 128 + SIGHUP, ""},
      {SIGINT, 1, "AsyncException (Pressing CRTL-C ?)\nuser interrupt\n"},
      {SIGQUIT, 128 + SIGQUIT, ""},
      {SIGPIPE, 128 + SIGPIPE, ""},
      {SIGALRM, 128 + SIGALRM, ""},
      {SIGUSR1, 128 + SIGUSR1, ""},
      {SIGUSR2, 128 + SIGUSR2, ""},
      {SIGXCPU, 128 + SIGXCPU, ""},
      {SIGSEGV, 128 + SIGSEGV, ""},
      {SIGABRT, 128 + SIGABRT, ""},
      {SIGPWR, 128 + SIGPWR, ""},
      {SIGIO, 128 + SIGIO, ""},
      {SIGSTKFLT, 128 + SIGSTKFLT, ""},
      {SIGRTMIN, 128 + SIGRTMIN, ""},
      {SIGRTMIN + 3, 128 + SIGRTMIN + 3, ""},
      {SIGRTMAX, 128 + SIGRTMAX, ""},
  };
  TempDir work;
  writeFile(work.path() / "spec.csp", declarations("x", 1000000));
  writeFile(work.path() / "out.pl", "old text\n");
  const auto before = snapshot(work.path());
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal));
    const Running run = startTarnik({"translate", "spec.csp", "--prologOut", "out.pl"}, work.path(), noCore);
    const bool begun = writingBegun(work.path());
    ::kill(run.pid, c.signal);
    const RunResult r = waitTarnik(run);
    ASSERT_TRUE(begun) << "no output was being written";

    if (kSanitizerReportsSegv && c.signal == SIGSEGV) {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(sameFiles(snapshot(work.path()), before));
  }
}

// Waits up to a minute, while `run` goes on, for `file`, which holds
// "old text\n", to hold some other text: the text is being copied into it.
// Its size then, or -1.
off_t copyBegun(const Running& run, const fs::path& file) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until && !hasEnded(run)) {
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && st.st_size != 9 && st.st_size != 0) return st.st_size;
    std::this_thread::yield();
  }
  return -1;
}

// A signal that ends the run while the complete text is copied into a file
// that must stay the same file (it has a second name) leaves the file with
// its old text, empty or whole, never cut, the same under both names, and
// the hidden file the text was made in is gone. The run ends as the signal
// has it.
TEST(OutputReplace, SignalWhileCopyingIntoTheFileNeverCutsIt) {
  const int signals[] = {SIGTERM, SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 3, SIGRTMAX};
  TempDir work;
  const std::string source = declarations("x", 300000);
  writeFile(work.path() / "spec.csp", source);
  const std::string whole = soleOutput("--prologOut", source);
  ASSERT_GT(whole.size(), std::size_t{40} << 20);
  oldFileIn(work.path(), "out.pl", 0644);
  fs::create_hard_link(work.path() / "out.pl", work.path() / "other.pl");
  const struct stat was = statusOf(work.path() / "out.pl");
  for (const int signal : signals) {
    SCOPED_TRACE(::strsignal(signal));
    // A few tries, should the copy be over before it is seen to begin.
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      writeFile(work.path() / "out.pl", "old text\n");
      const Running run = startTarnik({"translate", "spec.csp", "--prologOut", "out.pl"}, work.path(), noCore);
      const off_t seen = copyBegun(run, work.path() / "out.pl");
      ::kill(run.pid, signal);
      const RunResult r = waitTarnik(run);
      ASSERT_GE(seen, 0) << "the copy never began";
      caught = static_cast<std::size_t>(seen) < whole.size();

      EXPECT_EQ(r.status, 128 + signal) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string text = readFile(work.path() / "out.pl");
      EXPECT_TRUE(text == "old text\n" || text.empty() || text == whole) << "a cut file of " << text.size() << " bytes";
      EXPECT_TRUE(readFile(work.path() / "other.pl") == text);
      const struct stat is = statusOf(work.path() / "other.pl");
      EXPECT_EQ(is.st_ino, was.st_ino);
      EXPECT_EQ(is.st_nlink, 2u);
      EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 3)
          << "a hidden file is left";
    }
    if (!caught) std::cout << "the copy was over each time before it was seen: " << ::strsignal(signal) << "\n";
  }
}

// A write past the file size limit, with SIGXFSZ left at its default, ends
// the run by that signal, and leaves every file as it was.
TEST(OutputReplace, FileSizeSignalLeavesEveryFileAsItWas) {
  forEachReplaceCase([](const ReplaceCase& c, const fs::path& work, const std::string&) {
    const auto before = snapshot(work);

    const RunResult r = waitTarnik(startTarnik({"translate", "spec.csp", c.option, c.target}, work, [] {
      noCore();
      const rlimit limit{1 << 16, 1 << 16};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFailure();
    }));

    EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
    EXPECT_TRUE(sameFiles(snapshot(work), before));
  });
}

// A signal while a file is written directly (its directory takes no new
// file) never leaves it cut: it holds its old text, the whole output or
// nothing, at whatever moment of the run the signal comes.
TEST(OutputReplace, SignalWhileWritingDirectlyNeverCutsTheFile) {
  TempDir work;
  ::chmod(work.path().c_str(), 0755);
  writeFile(work.path() / "spec.csp", declarations("x", 300000));
  ::chmod((work.path() / "spec.csp").c_str(), 0644);
  oldFileIn(work.path(), "fixed/out.pl", 0666);
  ::chmod((work.path() / "fixed").c_str(), 0555);
  const auto started = std::chrono::steady_clock::now();
  const RunResult whole =
      waitTarnik(startTarnik({"translate", "spec.csp", "--prologOut", "fixed/out.pl"}, work.path(), leaveRoot));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string output = readFile(work.path() / "fixed/out.pl");
  for (const int signal : {SIGTERM, SIGINT}) {
    for (int tenth = 1; tenth < 10; tenth += 2) {
      SCOPED_TRACE(std::string(::strsignal(signal)) + " after " + std::to_string(tenth) + " tenths of a run");
      writeFile(work.path() / "fixed/out.pl", "old text\n");
      const Running run = startTarnik({"translate", "spec.csp", "--prologOut", "fixed/out.pl"}, work.path(), leaveRoot);
      std::this_thread::sleep_for(took * tenth / 10);
      ::kill(run.pid, signal);
      waitTarnik(run);
      const std::string text = readFile(work.path() / "fixed/out.pl");
      EXPECT_TRUE(text == "old text\n" || text == output || text.empty()) << "a cut file of " << text.size() << " bytes";
      EXPECT_EQ(std::distance(fs::directory_iterator(work.path() / "fixed"), fs::directory_iterator()), 1);
    }
  }
  ::chmod((work.path() / "fixed").c_str(), 0755);
}

// A target written in place rather than replaced: `target` names it from
// the directory of the run, which `setUp` fills; `inChild` runs in the
// program's process before it starts.
struct DirectCase {
  const char* name;
  const char* target;
  std::function<void(const fs::path&)> setUp;
  std::function<void()> inChild;
  const char* readBack;  // the file under the directory that receives the output, if any
};

// The file standard output goes to, where the program is told to write
// /dev/stdout.
void stdoutToCaptured() {
  const int fd = ::open("captured", O_WRONLY);
  if (fd < 0 || ::dup2(fd, 1) < 0) childFailure();
}

// Each target that is no regular file a new file can be put beside is
// written directly: it is the same file afterwards, holding the output,
// and nothing else is left in its directory.
TEST(OutputReplace, TargetsWrittenInPlace) {
  std::vector<DirectCase> cases = {
      {"a named pipe", "fifo", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0); }, {},
       nullptr},
      {"/dev/null", "/dev/null", [](const fs::path&) {}, {}, nullptr},
      {"/dev/stdout sent to a file", "/dev/stdout", [](const fs::path& d) { writeFile(d / "captured", "old text\n"); },
       stdoutToCaptured, "captured"},
      {"a writable file in a directory that is not", "fixed/out.pl",
       [](const fs::path& d) {
         oldFileIn(d, "fixed/out.pl", 0666);
         ::chmod((d / "fixed").c_str(), 0555);
       },
       leaveRoot, "fixed/out.pl"},
  };
  // Root's file, which another user may write but not own, in a directory
  // that user may write.
  if (::geteuid() == 0) {
    cases.push_back({"another user's writable file", "open/out.pl",
                   [](const fs::path& d) {
                     oldFileIn(d, "open/out.pl", 0666);
                     ::chmod((d / "open").c_str(), 0777);
                   },
                   leaveRoot, "open/out.pl"});
  }
  const std::string source = declarations("x", 20000);
  const std::string output = soleOutput("--prologOut", source);
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    ::chmod(work.path().c_str(), 0755);
    writeFile(work.path() / "spec.csp", source);
    c.setUp(work.path());
    const auto before = snapshot(work.path());
    const fs::path target = fs::path(c.target).is_absolute() ? fs::path(c.target) : work.path() / c.target;
    const bool pipe = fs::is_fifo(fs::symlink_status(target));
    // The file itself, not a name that leads to it, must stay.
    const fs::path kept = c.readBack != nullptr ? work.path() / c.readBack : target;
    const struct stat was = statusOf(kept);

    std::string received;
    std::thread reader;
    if (pipe) reader = std::thread([&] { received = readFile(target); });
    const RunResult r =
        waitTarnik(startTarnik({"translate", "spec.csp", "--prologOut", c.target}, work.path(), c.inChild));
    if (reader.joinable()) reader.join();

    EXPECT_EQ(r.status, 0) << r.err;
    auto expected = before;
    if (c.readBack != nullptr) expected[c.readBack] = output;
    EXPECT_TRUE(sameFiles(snapshot(work.path()), expected));
    if (pipe) {
      EXPECT_EQ(received, output);
    }
    const struct stat is = statusOf(kept);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(is.st_mode, was.st_mode);
    ::chmod((work.path() / "fixed").c_str(), 0755);
  }
}

// A file the user may not write is refused, though its directory would
// let a new file replace it.
TEST(OutputReplace, FileTheUserMayNotWriteIsRefused) {
  for (const char* option : {"--prologOut", "--xmlOut"}) {
    SCOPED_TRACE(option);
    TempDir work;
    ::chmod(work.path().c_str(), 0777);
    writeFile(work.path() / "spec.csp", "P = STOP\n");
    oldFileIn(work.path(), "locked.pl", 0444);
    const auto before = snapshot(work.path());

    const RunResult r = waitTarnik(startTarnik({"translate", "spec.csp", option, "locked.pl"}, work.path(), leaveRoot));

    const std::string facts = std::string(option) == "--prologOut" ? "output-file not written\n" : "";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, facts + "locked.pl: openFile: permission denied (Permission denied)\n");
    EXPECT_TRUE(sameFiles(snapshot(work.path()), before));
  }
}

// A source that one output writes over is read, by the other outputs, as
// it was when the run began: the fact file of a run that writes over its
// main source, or over a file that source includes, is that of a run on
// the untouched sources, and the file written over holds the other output.
TEST(OutputReplace, SourceWrittenOverIsReadAsItWas) {
  struct OverCase {
    const char* option;
    const char* target;
  };
  const OverCase cases[] = {
      {"--xmlOut", "a.csp"},
      {"--removeUnicode", "a.csp"},
      {"--prettyOut", "a.csp"},
      {"--xmlOut", "b.csp"},
  };
  for (const OverCase& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.target);
    TempDir work;
    writeFile(work.path() / "a.csp", "include \"b.csp\"\nchannel a\nP = a -> Q\n");
    writeFile(work.path() / "b.csp", "Q = a -> STOP\n");
    ASSERT_EQ(runTarnik({"translate", "a.csp", "--prologOut", "ref.pl"}, work.path()).status, 0);
    ASSERT_EQ(runTarnik({"translate", "a.csp", c.option, "ref.out"}, work.path()).status, 0);
    auto expected = snapshot(work.path());
    expected["a.pl"] = expected["ref.pl"];
    expected[c.target] = expected["ref.out"];

    const RunResult r = runTarnik({"translate", "a.csp", c.option, c.target, "--prologOut", "a.pl"}, work.path());

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sameFiles(snapshot(work.path()), expected));
  }
}

// Removes the tree `name` in the directory `dir`, reaching each file from
// the descriptor of its own directory: the tree may be deeper than any path
// the kernel takes.
void removeTree(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(fd)) {
      while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      }
      for (const std::string& n : names) {
        if (::unlinkat(fd, n.c_str(), 0) != 0 && errno == EISDIR) removeTree(fd, n);
      }
      ::closedir(d);
    } else {
      ::close(fd);
    }
  }
  ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// The names in the directory `dir` refers to, sorted.
std::vector<std::string> namesAt(int dir) {
  std::vector<std::string> names;
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr) {
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The text of the file `name` in the directory `dir` refers to.
std::string readAt(int dir, const std::string& name) {
  std::string text;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(" + std::string(std::strerror(errno)) + ")";
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// A target whose path, from the directory of the run, is all but eight
// bytes of the longest the kernel takes, through directories of long
// names: a file there is replaced as anywhere else (a new file, with the
// old one's mode), a new file is made, and no hidden file is left beside
// either, though a path to one would be too long.
TEST(OutputReplace, TargetAtThePathLengthBoundIsReplaced) {
  TempDir work;
  const std::string source = declarations("x", 2000);
  writeFile(work.path() / "spec.csp", source);
  const std::string output = soleOutput("--prologOut", source);
  const std::string component(200, 'd');
  const std::string name = std::string(65, 'f') + ".pl";
  constexpr int kDepth = 20;
  const int top = ::open(work.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "a file there" : "a new file");
    int dir = ::dup(top);
    std::string path;
    for (int depth = 0; depth < kDepth && dir >= 0; ++depth) {
      ASSERT_EQ(::mkdirat(dir, component.c_str(), 0755), 0) << std::strerror(errno);
      const int next = ::openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      dir = next;
      path += component + "/";
    }
    ASSERT_GE(dir, 0);
    path += name;
    ASSERT_EQ(path.size(), std::size_t{PATH_MAX - 8});
    struct stat was{};
    if (existing) {
      const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "old text\n", 9), 9);
      ASSERT_EQ(::fchmod(fd, 0604), 0);
      ::close(fd);
      ASSERT_EQ(::fstatat(dir, name.c_str(), &was, AT_SYMLINK_NOFOLLOW), 0);
    }

    const RunResult r = runTarnik({"translate", "spec.csp", "--prologOut", path}, work.path());

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readAt(dir, name) == output) << "the file holds " << readAt(dir, name).size() << " bytes";
    struct stat is{};
    EXPECT_EQ(::fstatat(dir, name.c_str(), &is, AT_SYMLINK_NOFOLLOW), 0);
    if (existing) {
      EXPECT_NE(is.st_ino, was.st_ino) << "the file was written in place, not replaced";
      EXPECT_EQ(is.st_mode, was.st_mode);
    }
    EXPECT_EQ(namesAt(dir), std::vector<std::string>{name});
    ::close(dir);
    removeTree(top, component);
  }
  ::close(top);
}

}  // namespace
}  // namespace tarnik::testing
