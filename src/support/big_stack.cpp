#include "support/big_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarnik::support {

namespace {

// The mapping of one thread stack: reserved without commitment, with an
// inaccessible page at its low end so that an overflow faults at once.
// Where the system will not reserve that much (it may count reserved
// memory as committed), the largest of the halves down to kLeastBytes.
class StackMapping {
 public:
  explicit StackMapping(std::size_t bytes) {
    constexpr std::size_t kLeastBytes = std::size_t{64} << 20;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (;;) {
      size_ = (bytes + page - 1) / page * page + page;
      base_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
      if (base_ != MAP_FAILED || bytes / 2 < kLeastBytes) break;
      bytes /= 2;
    }
    if (base_ == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "cannot reserve a thread stack");
    mprotect(base_, page, PROT_NONE);
  }
  ~StackMapping() { munmap(base_, size_); }
  StackMapping(const StackMapping&) = delete;
  StackMapping& operator=(const StackMapping&) = delete;

  void* base() const { return base_; }
  std::size_t size() const { return size_; }

 private:
  void* base_;
  std::size_t size_;
};

// A thread on a stack of kLargeStackBytes that runs one job after another:
// threads are started once and kept, as a run starts some ten rounds of
// them, each costing milliseconds. Between jobs the pages a job's
// recursion committed are given back.
class Worker {
 public:
  Worker() : stack_(kLargeStackBytes) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstack(&attr, stack_.base(), stack_.size());
    if (rc == 0) rc = pthread_create(&thread_, &attr, &Worker::loop, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start a thread");
    pthread_detach(thread_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void start(std::function<void()> job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    done_ = false;
    changed_.notify_all();
  }
  // Waits for the job; the exception it threw, if any.
  std::exception_ptr wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    return std::exchange(error_, nullptr);
  }

 private:
  static void* loop(void* self) {
    auto* w = static_cast<Worker*>(self);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(w->mutex_);
        w->changed_.wait(lock, [w] { return static_cast<bool>(w->job_); });
        job = std::move(w->job_);
        w->job_ = nullptr;
      }
      std::exception_ptr error;
      try {
        job();
      } catch (...) {
        error = std::current_exception();
      }
      job = nullptr;
      w->releaseUsedStack();
      const std::lock_guard<std::mutex> lock(w->mutex_);
      w->error_ = error;
      w->done_ = true;
      w->changed_.notify_all();
    }
  }

  // The stack below this frame, but for a margin, back to the system, if
  // the job went below the margin. Below it nothing is in memory before a
  // job, and a job that goes deeper uses the pages just below the margin
  // on its way (no frame is anywhere near the size of the pages looked
  // at): a job that did not costs one look, not a release of the whole
  // stack, which stops every thread of the process for a moment.
  void releaseUsedStack() {
    constexpr std::uintptr_t kMargin = std::uintptr_t{64} << 10;
    constexpr std::size_t kLookedAt = 256;  // pages
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto low = reinterpret_cast<std::uintptr_t>(stack_.base()) + page;
    const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < low + kMargin) return;
    const std::uintptr_t high = (here - kMargin) & ~(page - 1);
    if (high <= low) return;
    const std::uintptr_t lookFrom = high - std::min<std::uintptr_t>(high - low, kLookedAt * page);
    std::array<unsigned char, kLookedAt> inMemory{};
    if (::mincore(reinterpret_cast<void*>(lookFrom), high - lookFrom, inMemory.data()) == 0 &&
        std::all_of(inMemory.begin(), inMemory.end(), [](unsigned char c) { return (c & 1) == 0; })) {
      return;
    }
    (void)madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
  }

  StackMapping stack_;
  pthread_t thread_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool done_ = true;
  std::exception_ptr error_;
};

// The workers not running a job. Never destroyed: idle workers wait until
// the process ends. A child process made by fork has none of its parent's
// threads, so it starts with none.
class Workers {
 public:
  static Workers& get() {
    static const bool registered = [] {
      pthread_atfork(nullptr, nullptr, [] { current_ = new Workers; });
      return true;
    }();
    (void)registered;
    Workers* w = current_;
    if (!w) {
      static std::once_flag once;
      std::call_once(once, [] { current_ = new Workers; });
      w = current_;
    }
    return *w;
  }

  Worker* take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        Worker* w = idle_.back();
        idle_.pop_back();
        return w;
      }
    }
    return new Worker;
  }
  void giveBack(Worker* w) {
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(w);
  }

 private:
  static inline std::atomic<Workers*> current_{nullptr};
  std::mutex mutex_;
  std::vector<Worker*> idle_;
};

void runOnWorkers(std::size_t n, const std::function<void(std::size_t)>& body) {
  Workers& workers = Workers::get();
  std::vector<Worker*> running;
  std::exception_ptr failure;
  try {
    running.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      Worker* w = workers.take();
      running.push_back(w);
      w->start([&body, k] { body(k); });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  for (Worker* w : running) {
    if (std::exception_ptr e = w->wait(); e && !failure) failure = e;
    workers.giveBack(w);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void runOnLargeStack(const std::function<void()>& body) {
  runOnWorkers(1, [&body](std::size_t) { body(); });
}

void runEachOnLargeStack(std::size_t n, const std::function<void(std::size_t)>& body) { runOnWorkers(n, body); }

void runPartsOnLargeStack(std::size_t parts, std::size_t threads, const std::function<void(std::size_t)>& body) {
  std::vector<std::exception_ptr> failures(parts);
  std::atomic<std::size_t> next{0};
  runOnWorkers(std::min(parts, std::max<std::size_t>(threads, 1)), [&](std::size_t) {
    for (std::size_t k; (k = next++) < parts;) {
      try {
        body(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

// Asked once: the C library reads it from a file on every call, and the
// stages ask before every parallel step.
std::size_t processorCount() {
  static const std::size_t count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

Parts::Parts(std::size_t n, std::size_t leastPart, const MayBegin& mayBegin) {
  const std::size_t threads = std::min(processorCount(), n / leastPart);
  *this = even(n, threads, threads, mayBegin);
}

Parts Parts::even(std::size_t n, std::size_t count, std::size_t threads, const MayBegin& mayBegin) {
  Parts p;
  p.threads_ = std::max<std::size_t>(threads, 1);
  for (std::size_t k = 1; k < count; ++k) {
    std::size_t at = std::max(k * n / count, p.cuts_.back() + 1);
    while (mayBegin && at < n && !mayBegin(at)) ++at;
    if (at >= n) break;
    p.cuts_.push_back(at);
  }
  p.cuts_.push_back(n);
  return p;
}

void Parts::run(const std::function<void(std::size_t, std::size_t, std::size_t)>& body) const {
  if (count() == 1) return body(0, 0, cuts_[1]);
  runPartsOnLargeStack(count(), threads_, [&](std::size_t k) { body(k, cuts_[k], cuts_[k + 1]); });
}

Parts runsOf(std::size_t items) {
  const std::size_t threads = std::min(processorCount(), items / 512);
  return Parts::even(items, threads < 2 ? 1 : 4 * threads, threads);
}

}  // namespace tarnik::support
