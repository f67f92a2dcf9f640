#include "support/prefault.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "support/big_stack.h"

namespace tarnik::support {

namespace {
// Below this a thread costs more than it saves.
constexpr std::size_t kShareBytes = std::size_t{2} << 20;
}  // namespace

void prefault(void* p, std::size_t bytes) {
  auto* base = static_cast<unsigned char*>(p);
  const std::size_t shares = std::min(processorCount(), bytes / kShareBytes);
  if (shares < 2) {
    std::memset(base, 0, bytes);
    return;
  }
  const std::size_t share = bytes / shares;
  std::vector<std::thread> threads;
  threads.reserve(shares - 1);
  std::size_t done = 0;  // [0, done) is handed to a thread
  try {
    for (std::size_t i = 1; i < shares; ++i) {
      threads.emplace_back([at = base + done, share] { std::memset(at, 0, share); });
      done += share;
    }
  } catch (const std::system_error&) {
    // Out of threads: the rest is done here.
  }
  std::memset(base + done, 0, bytes - done);
  for (std::thread& t : threads) t.join();
}

}  // namespace tarnik::support
