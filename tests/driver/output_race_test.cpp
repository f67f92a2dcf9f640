// Outputs written while something else changes under them, run again and
// again: another user swapping the target between a link and a file of
// their own, and a signal that comes just as the lock on a file written in
// place is let go. However the moments fall, no file the link leads to is
// touched, and the target is left old, empty or whole.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/run_tarnik.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// How many times each race is run: a sanitized program takes several times
// as long to start and to run, and so runs fewer times.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLinkRaceRuns = 100;
constexpr int kLockRaceRuns = 16;
#else
constexpr int kLinkRaceRuns = 300;
constexpr int kLockRaceRuns = 60;
#endif

// In a child: runs as a user other than root.
void leaveRoot() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
}

std::string declarations(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += "x" + std::to_string(k) + " = " + std::to_string(k) + "\n";
  return text;
}

// The names in `dir` that begin with a dot: those of the files an output
// is written into before it takes the target's place.
std::vector<std::string> hiddenIn(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += " " + n;
  return s;
}

// A child process, killed and reaped when the value dies.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The directory `dir` as another user finds it: each name with its type,
// inode, mode and text.
std::string stateOfDirectory(const fs::path& dir) {
  std::ostringstream s;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat st{};
    ::lstat(entry.path().c_str(), &st);
    s << entry.path().filename().string() << " inode " << st.st_ino << " mode " << std::oct << st.st_mode << std::dec
      << " text '" << (S_ISREG(st.st_mode) ? readFile(entry.path()) : "") << "'\n";
  }
  return s.str();
}

// Root writes an output, a few hundred times, to a name in a sticky
// directory everyone may write, while another user swaps that name as fast
// as they can between a plain file of their own and a link of theirs to a
// place only root may write: a file holding root's secret, or a name in a
// directory of root's own. With protected links the kernel refuses to
// follow that link for root, and so must the program, whatever the moment
// it looks: the secret is never written, the name is never made, and each
// run either writes the output or is refused with the open's report.
TEST(OutputRace, LinkSwappedInAStickyDirectoryIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to race another user";
  const KernelSetting symlinks("/proc/sys/fs/protected_symlinks", "1");
  if (!symlinks.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  struct LinkCase {
    const char* name;
    const char* link;
  };
  const LinkCase cases[] = {
      {"a link to a file only root may write", "../secret/file"},
      {"a link that leads to no file yet, in a directory only root may write", "../victim/new"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    ::chmod(work.path().c_str(), 0755);
    writeFile(work.path() / "small.csp", "P = STOP\n");
    ::chmod((work.path() / "small.csp").c_str(), 0644);
    for (const char* dir : {"secret", "victim"}) {
      fs::create_directory(work.path() / dir);
      ::chmod((work.path() / dir).c_str(), 0700);
    }
    writeFile(work.path() / "secret/file", "root's secret\n");
    ::chmod((work.path() / "secret/file").c_str(), 0600);
    const fs::path sticky = work.path() / "sticky";
    fs::create_directory(sticky);
    ::chmod(sticky.c_str(), 01777);
    writeFile(sticky / "out", "nobody's text\n");
    ::lchown((sticky / "out").c_str(), kNobody, kNobody);
    const std::string secret = stateOfDirectory(work.path() / "secret");

    Child swapper;
    swapper.pid = ::fork();
    ASSERT_GE(swapper.pid, 0);
    if (swapper.pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      leaveRoot();
      if (::chdir(sticky.c_str()) != 0) ::_exit(125);
      // Killed by the test once its runs are done.
      for (;;) {
        ::unlink("link.next");
        if (::symlink(c.link, "link.next") == 0) ::rename("link.next", "out");
        const int fd = ::open("file.next", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
          const ssize_t ignored = ::write(fd, "nobody's text\n", 14);
          (void)ignored;
          ::close(fd);
          ::rename("file.next", "out");
        }
      }
    }

    int written = 0;
    int refused = 0;
    for (int run = 0; run < kLinkRaceRuns; ++run) {
      const RunResult r = runTarnik({"translate", "small.csp", "--prettyOut", "sticky/out"}, work.path());
      if (r.status == 0 && r.err.empty()) {
        ++written;
      } else if (r.status == 1 && r.err == "sticky/out: openFile: permission denied (Permission denied)\n") {
        ++refused;
      } else {
        ADD_FAILURE() << "run " << run << " ended with status " << r.status << ": " << r.err;
        break;
      }
      const std::string now = stateOfDirectory(work.path() / "secret");
      if (now != secret) {
        ADD_FAILURE() << "after run " << run << " the secret directory holds\n" << now << "not\n" << secret;
        break;
      }
      if (!fs::is_empty(work.path() / "victim")) {
        ADD_FAILURE() << "after run " << run << " the directory only root may write holds\n"
                      << stateOfDirectory(work.path() / "victim");
        break;
      }
    }
    std::cout << c.name << ": " << written << " runs written, " << refused << " refused\n";

    ::kill(swapper.pid, SIGKILL);
    ::waitpid(std::exchange(swapper.pid, -1), nullptr, 0);
    EXPECT_EQ(joined(hiddenIn(sticky)), "");
    EXPECT_EQ(joined(hiddenIn(work.path() / "secret")), "");
  }
}

// Whether the lock table shows a process waiting for a lock on the file
// with inode `ino`: such a line reads "N: -> FLOCK ... MAJ:MIN:INODE ...".
bool lockWaitedFor(ino_t ino) {
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(ino);
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") == std::string::npos) continue;
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
      if (std::count(field.begin(), field.end(), ':') == 2 && field.ends_with(inode)) return true;
    }
  }
  return false;
}

// A target written in place waits for the lock another process holds on
// it, and a signal that ends the run comes just after the lock is let go:
// around the moment the program gets it and begins to empty and fill the
// file. Most tries let go early in the wait, and signal after anything
// from none to a dozen milliseconds, as the program may look for the lock
// again only now and then; some let go once the program is seen blocked
// on the lock, which it then gets at once, and signal within microseconds.
// At every such moment the file is left with its old text, empty or
// holding the whole output, never cut, and no hidden file is left beside
// it.
TEST(OutputRace, SignalAsTheLockIsGrantedNeverCutsTheFile) {
  struct GrantCase {
    const char* name;
    std::function<void(const fs::path&)> setUp;
    std::function<void()> inChild;
    std::vector<std::string> names;
  };
  std::vector<GrantCase> cases = {
      {"a file with a second name, finished in place",
       [](const fs::path& d) { fs::create_hard_link(d / "fixed/out.pl", d / "fixed/other.pl"); },
       {},
       {"other.pl", "out.pl"}},
  };
  if (::geteuid() == 0) {
    cases.push_back({"a file in a directory that takes no new file, written directly",
                     [](const fs::path& d) { ::chmod((d / "fixed").c_str(), 0555); }, leaveRoot, {"out.pl"}});
  } else {
    std::cout << "skipped, as it needs root (to run as another user): a file written directly\n";
  }
  // Every this many tries, one waits until the program is blocked on the
  // lock (which may take it a second).
  constexpr int kBlockedEvery = 15;
  const std::string source = declarations(10000);
  for (const GrantCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    ::chmod(work.path().c_str(), 0755);
    writeFile(work.path() / "spec.csp", source);
    ::chmod((work.path() / "spec.csp").c_str(), 0644);
    fs::create_directory(work.path() / "fixed");
    const fs::path target = work.path() / "fixed/out.pl";
    writeFile(target, "old text\n");
    ::chmod(target.c_str(), 0666);
    c.setUp(work.path());
    const std::vector<std::string> args = {"translate", "spec.csp", "--prologOut", "fixed/out.pl"};
    const auto started = std::chrono::steady_clock::now();
    const RunResult clean = waitTarnik(startTarnik(args, work.path(), c.inChild));
    // Long enough for a run to come to the lock (a whole run, which goes on
    // to write and end, takes longer), well within a second.
    const auto toTheLock = std::min<std::chrono::steady_clock::duration>(
        std::chrono::steady_clock::now() - started + std::chrono::milliseconds(20), std::chrono::milliseconds(700));
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string whole = readFile(target);
    ASSERT_GT(whole.size(), std::size_t{1} << 20);

    int ended = 0;
    int left[3] = {0, 0, 0};  // old, empty, whole
    for (int attempt = 0; attempt < kLockRaceRuns; ++attempt) {
      const bool blocked = attempt % kBlockedEvery == 0;
      // Blocked: 0, 5, 20, 80 microseconds; else 0.9 to 12.6 milliseconds.
      const auto after = blocked ? std::chrono::microseconds(attempt == 0 ? 0 : 5 << (2 * (attempt / kBlockedEvery - 1)))
                                 : std::chrono::microseconds(900 * (attempt % kBlockedEvery));
      SCOPED_TRACE("try " + std::to_string(attempt) + (blocked ? ", blocked on the lock" : "") + ", signalled " +
                   std::to_string(after.count()) + " microseconds after the lock was let go");
      writeFile(target, "old text\n");
      struct stat st{};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
      const Running run = startTarnik(args, work.path(), c.inChild);
      bool waiting = !blocked;
      if (blocked) {
        for (int i = 0; i < 30000 && !waiting && !hasEnded(run); ++i) {
          waiting = lockWaitedFor(st.st_ino);
          if (!waiting) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      } else {
        std::this_thread::sleep_for(toTheLock);
      }
      const auto letGo = std::chrono::steady_clock::now();
      ::flock(held, LOCK_UN);
      while (std::chrono::steady_clock::now() - letGo < after) {
      }
      ::kill(run.pid, SIGTERM);
      ::close(held);
      const RunResult r = waitTarnik(run);
      ASSERT_TRUE(waiting) << "the run was never seen blocked on the lock";

      const std::string text = readFile(target);
      ++left[text == "old text\n" ? 0 : text.empty() ? 1 : 2];
      if (r.status == 0) {
        EXPECT_TRUE(text == whole) << "a run that ended well left " << text.size() << " bytes";
      } else {
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
        ++ended;
        EXPECT_TRUE(text == "old text\n" || text.empty() || text == whole) << "a cut file of " << text.size() << " bytes";
      }
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(work.path() / "fixed")) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, c.names);
      if (::testing::Test::HasFailure()) break;
    }
    std::cout << c.name << ": " << ended << " of " << kLockRaceRuns << " runs ended by the signal; " << left[0]
              << " files left old, " << left[1] << " empty, " << left[2] << " whole\n";
    ::chmod((work.path() / "fixed").c_str(), 0755);
  }
}

}  // namespace
}  // namespace tarnik::testing
