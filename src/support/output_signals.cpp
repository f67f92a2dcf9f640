#include "support/output_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace tarnik::support {
namespace {

// Who may clean up: no thread (0), the thread busy with an output (its
// id), or, once a handler has begun to end the run, that handler's thread
// alone (its id, negated).
std::atomic<pid_t> busy{0};

// Whether a processor fault was passed on to the busy thread, and whether
// that thread has cleaned up for it.
std::atomic<bool> faultPassed{false};
std::atomic<bool> cleanedForFault{false};

std::atomic<int> hiddenDir{-1};
std::atomic<const char*> hiddenName{nullptr};
std::atomic<dev_t> hiddenDev{0};
std::atomic<ino_t> hiddenIno{0};
std::atomic<int> inPlaceFd{-1};

void nap() noexcept {
  const timespec ms{0, 1000000};
  ::nanosleep(&ms, nullptr);
}

// Another thread ends the run.
[[noreturn]] void waitForTheEnd() noexcept {
  for (;;) ::pause();
}

void cleanUp() noexcept {
  if (const char* name = hiddenName.load()) removeIfSame(hiddenDir.load(), name, hiddenDev.load(), hiddenIno.load());
  if (const int fd = inPlaceFd.load(); fd >= 0) {
    const int ignored = ::ftruncate(fd, 0);
    (void)ignored;
  }
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void beginBusy() noexcept {
  const pid_t me = ::gettid();
  for (;;) {
    pid_t idle = 0;
    if (busy.compare_exchange_strong(idle, me)) return;
    if (idle < 0) waitForTheEnd();
    nap();
  }
}

void endBusy() noexcept {
  pid_t me = ::gettid();
  busy.compare_exchange_strong(me, 0);
}

void knowHiddenFile(int dir, const char* name, dev_t dev, ino_t ino) noexcept {
  hiddenDir = dir;
  hiddenDev = dev;
  hiddenIno = ino;
  hiddenName = name;
}

void forgetHiddenFile() noexcept { hiddenName = nullptr; }

void removeIfSame(int dir, const char* name, dev_t dev, ino_t ino) noexcept {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev &&
      st.st_ino == ino) {
    ::unlinkat(dir, name, 0);
  }
}

void knowFileInPlace(int fd) noexcept { inPlaceFd = fd; }

void cleanUpForSignal(int signal, bool fault) noexcept {
  const pid_t me = ::gettid();
  bool passed = false;
  for (;;) {
    pid_t now = busy.load();
    if (now == me) {
      // This thread was busy: nothing it does goes on behind the cleaning.
      busy = -me;
      cleanUp();
      if (faultPassed.load()) {
        cleanedForFault = true;
        waitForTheEnd();
      }
      return;
    }
    if (now == 0) {
      if (!busy.compare_exchange_strong(now, -me)) continue;
      cleanUp();
      return;
    }
    if (now < 0) {
      // A signal that comes while this thread ends the run (the abort of
      // a sanitizer's report, say) ends it as that signal does.
      if (now == -me) return;
      if (!(passed && fault)) waitForTheEnd();
      while (!cleanedForFault.load()) nap();
      return;
    }
    if (!passed) {
      if (fault) faultPassed = true;
      passed = ::tgkill(::getpid(), now, signal) == 0;
    }
    nap();
  }
}

}  // namespace tarnik::support
