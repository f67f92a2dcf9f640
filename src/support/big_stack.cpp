#include "support/big_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>

namespace tarnik::support {

namespace {

struct Job {
  const std::function<void()>* body;
  std::exception_ptr error;
};

void* runJob(void* p) {
  auto* job = static_cast<Job*>(p);
  try {
    (*job->body)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

// The mapping of one thread stack: reserved without commitment, with an
// inaccessible page at its low end so that an overflow faults at once.
class StackMapping {
 public:
  explicit StackMapping(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = (bytes + page - 1) / page * page + page;
    base_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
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

}  // namespace

void runOnLargeStack(const std::function<void()>& body, std::size_t bytes) {
  StackMapping stack(bytes);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstack(&attr, stack.base(), stack.size());
  Job job{&body, nullptr};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, runJob, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start a thread");
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace tarnik::support
