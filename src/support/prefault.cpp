#include "support/prefault.h"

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
  const Parts shares(bytes, kShareBytes);
  const std::vector<std::size_t>& cuts = shares.cuts();
  std::size_t k = 0;  // [0, cuts[k]) is handed to threads; the rest is done here
  try {
    threads_.reserve(shares.count());
    for (; shares.count() > 1 && k < shares.count(); ++k)
      threads_.emplace_back([at = base + cuts[k], size = cuts[k + 1] - cuts[k]] { std::memset(at, 0, size); });
  } catch (const std::exception&) {
    // Out of threads.
  }
  std::memset(base + cuts[k], 0, bytes - cuts[k]);
}

void backNow(void* p, std::size_t bytes) {
  // The kept threads start at once: smaller shares pay.
  auto* base = static_cast<unsigned char*>(p);
  Parts(bytes, std::size_t{512} << 10).run([base](std::size_t, std::size_t from, std::size_t to) {
    if (from < to) std::memset(base + from, 0, to - from);  // p may be null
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
