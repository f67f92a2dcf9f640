#include "support/prefault.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <exception>

#include <sys/mman.h>
#include <unistd.h>

#include "support/big_stack.h"

namespace tarnik::support {

namespace {
// Below this a thread costs more than it saves.
constexpr std::size_t kShareBytes = std::size_t{2} << 20;
}  // namespace

void Prefault::start(void* p, std::size_t bytes) {
  wait();
  auto* base = static_cast<unsigned char*>(p);
  if (bytes < 2 * kShareBytes) {
    std::memset(base, 0, bytes);
    return;
  }
  const std::size_t shares = std::min(processorCount(), bytes / kShareBytes);
  const std::size_t share = bytes / shares;
  std::size_t done = 0;  // [0, done) is handed to a thread
  try {
    threads_.reserve(shares);
    for (std::size_t i = 0; i + 1 < shares; ++i) {
      threads_.emplace_back([at = base + done, share] { std::memset(at, 0, share); });
      done += share;
    }
    threads_.emplace_back([at = base + done, rest = bytes - done] { std::memset(at, 0, rest); });
  } catch (const std::exception&) {
    std::memset(base + done, 0, bytes - done);  // out of threads: the rest is done here
  }
}

void backNow(void* p, std::size_t bytes) {
  // The kept threads start at once: smaller shares pay.
  constexpr std::size_t kNowShareBytes = std::size_t{512} << 10;
  if (bytes == 0) return;  // p may be null
  auto* base = static_cast<unsigned char*>(p);
  const std::size_t shares = std::min(processorCount(), bytes / kNowShareBytes);
  if (shares < 2) {
    std::memset(base, 0, bytes);
    return;
  }
  runEachOnLargeStack(shares, [&](std::size_t k) {
    const std::size_t from = bytes * k / shares, to = bytes * (k + 1) / shares;
    std::memset(base + from, 0, to - from);
  });
}

void Prefault::wait() noexcept {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void releasePages(void* p, std::size_t bytes) noexcept {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (begin + page - 1) / page * page;
  const std::uintptr_t to = (begin + bytes) / page * page;
  // Advice only: where it fails the pages simply stay.
  if (from < to) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace tarnik::support
