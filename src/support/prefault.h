// Backing fresh memory ahead of its use. The first write to each page of a
// new allocation makes the system back it, and where memory is handed out
// by a hypervisor that costs microseconds a page: a buffer of hundreds of
// megabytes filled by one thread spends most of its time there. Several
// threads backing it ahead of the writer do the same work in a fraction of
// the time, and while the writer goes on with the part before.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace tarnik::support {

// Writes zero bytes over a range, on several threads when the range is
// large, from start() until wait() (or destruction). The range must be
// writable memory that holds no live objects other than ones of
// implicit-lifetime type whose value may be lost, and nothing else may
// touch it until wait() returns.
class Prefault {
 public:
  Prefault() = default;
  ~Prefault() { wait(); }
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;

  // Waits for any range still in progress, then begins this one.
  void start(void* p, std::size_t bytes);
  void wait() noexcept;

 private:
  std::vector<std::thread> threads_;
};

// The same at once: returns when the range is backed. The kept threads of
// support/big_stack.h do the work, so a call costs no thread starts.
void backNow(void* p, std::size_t bytes);

// Room for `n` values at the end of `v`, backed on several threads when
// large: filling it then costs no page faults on the filling thread.
template <class T>
void reserveBacked(std::vector<T>& v, std::size_t n) {
  v.reserve(v.size() + n);
  // The slots past the end hold no values yet.
  backNow(static_cast<void*>(v.data() + v.size()), (v.capacity() - v.size()) * sizeof(T));
}

// Gives the whole pages inside a range back to the system: the memory of a
// range that was backed ahead and then not used. They read as zeros when
// next touched. The range must hold no live objects.
void releasePages(void* p, std::size_t bytes) noexcept;

}  // namespace tarnik::support
