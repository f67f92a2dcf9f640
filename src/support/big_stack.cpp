#include "support/big_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarnik::support {

namespace {

struct Job {
  std::function<void()> body;
  std::exception_ptr error;
};

void* runJob(void* p) {
  auto* job = static_cast<Job*>(p);
  try {
    job->body();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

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

// One running thread on a stack of its own; joined at the latest when it
// is destroyed, before its stack goes.
class LargeStackThread {
 public:
  LargeStackThread(std::function<void()> body, std::size_t bytes) : stack_(bytes), job_{std::move(body), nullptr} {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstack(&attr, stack_.base(), stack_.size());
    if (rc == 0) rc = pthread_create(&thread_, &attr, runJob, &job_);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start a thread");
  }
  ~LargeStackThread() { join(); }
  LargeStackThread(const LargeStackThread&) = delete;
  LargeStackThread& operator=(const LargeStackThread&) = delete;

  // Waits for the thread; the exception its body threw, if any.
  std::exception_ptr join() {
    if (!joined_) pthread_join(thread_, nullptr);
    joined_ = true;
    return job_.error;
  }

 private:
  StackMapping stack_;
  Job job_;
  pthread_t thread_{};
  bool joined_ = false;
};

}  // namespace

void runOnLargeStack(const std::function<void()>& body, std::size_t bytes) {
  runEachOnLargeStack(1, [&body](std::size_t) { body(); }, bytes);
}

void runEachOnLargeStack(std::size_t n, const std::function<void(std::size_t)>& body, std::size_t bytes) {
  std::vector<std::unique_ptr<LargeStackThread>> threads;
  std::exception_ptr failure;
  try {
    threads.reserve(n);
    for (std::size_t k = 0; k < n; ++k) threads.push_back(std::make_unique<LargeStackThread>([&body, k] { body(k); }, bytes));
  } catch (...) {
    failure = std::current_exception();
  }
  for (auto& t : threads) {
    if (std::exception_ptr e = t->join(); e && !failure) failure = e;
  }
  if (failure) std::rethrow_exception(failure);
}

std::size_t processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace tarnik::support
