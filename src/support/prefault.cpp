#include "support/prefault.h"

#include <algorithm>
#include <cstring>
#include <exception>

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

void Prefault::wait() noexcept {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

}  // namespace tarnik::support
