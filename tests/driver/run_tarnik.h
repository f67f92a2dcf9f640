// Runs the built tarnik binary as a user would, in a given directory.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarnik::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// A started run; stdout and stderr go to files in `captureDir`.
struct Running {
  pid_t pid = -1;
  std::filesystem::path captureDir;
};

// Starts tarnik with `args` in `cwd` under the C.UTF-8 locale; `inChild`
// runs in the new process just before the program starts (to set a limit,
// say).
Running startTarnik(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                    const std::function<void()>& inChild = {});
RunResult waitTarnik(const Running& run);
// Whether a started run has ended (it is left to waitTarnik to collect).
bool hasEnded(const Running& run);
RunResult runTarnik(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// A fresh empty directory, removed with its contents when the value dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A kernel setting under /proc/sys, set for the life of the value and put
// back afterwards. Tests that run at once (ctest -j) take turns with each
// setting: each waits for an exclusive lock on it, so that none changes it
// under another, nor puts back a value another set.
class KernelSetting {
 public:
  KernelSetting(const std::string& path, const std::string& value);
  ~KernelSetting();
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool set() const { return set_; }

 private:
  std::string path_;
  int lock_ = -1;
  std::string old_;
  bool set_ = false;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace tarnik::testing
