/*
 * Runs the built binary in a child process and returns its status and output, and manages
 * temporary directories and kernel settings for the tests. startTarnik creates a capture directory
 * that waitTarnik reads and then removes, so a started run is waited for once. Output goes to
 * files, so the child cannot block on a full pipe while the test is busy, for example feeding it
 * input.
 */
#include "driver/run_tarnik.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnik::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tarnik-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

KernelSetting::KernelSetting(const std::string& path, const std::string& value)
    : path_(path), lock_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  // Retries when a signal interrupts the wait for the lock.
  while (lock_ >= 0 && ::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::ifstream(path) >> old_;
  std::ofstream out(path);
  out << value;
  // Flushed before the state is checked, because a value the kernel refuses shows up only when the
  // write happens.
  out.flush();
  set_ = !old_.empty() && out.good();
}

KernelSetting::~KernelSetting() {
  // The temporary stream closes here, so the old value is back before the lock is released.
  if (set_) std::ofstream(path_) << old_;
  if (lock_ >= 0) ::close(lock_);
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Running startTarnik(const std::vector<std::string>& args, const fs::path& cwd, const std::function<void()>& inChild) {
  Running run;
  std::string pattern = (fs::temp_directory_path() / "tarnik-capture-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  run.captureDir = pattern;
  const std::string binary = std::string(TARNIK_BINARY_DIR) + "/tarnik";
  const std::string outPath = (run.captureDir / "stdout").string();
  const std::string errPath = (run.captureDir / "stderr").string();

  // Built before the fork; the pointers refer to `binary` and `args`, and execv needs the closing
  // null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  run.pid = ::fork();
  if (run.pid < 0) throw std::runtime_error("fork failed");
  if (run.pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. 126 means
    // the set-up failed, 127 that execv did.
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    if (inChild) inChild();
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  return run;
}

RunResult waitTarnik(const Running& run) {
  int raw = 0;
  while (::waitpid(run.pid, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  RunResult r;
  // A run killed by signal 9 gives 137.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readFile(run.captureDir / "stdout");
  r.err = readFile(run.captureDir / "stderr");
  std::error_code ignored;
  fs::remove_all(run.captureDir, ignored);
  return r;
}

bool hasEnded(const Running& run) {
  siginfo_t info{};
  // With WNOHANG, waitid also returns 0 for a child still running; si_pid then stays 0.
  return ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

RunResult runTarnik(const std::vector<std::string>& args, const fs::path& cwd) {
  return waitTarnik(startTarnik(args, cwd));
}

}  // namespace tarnik::testing
