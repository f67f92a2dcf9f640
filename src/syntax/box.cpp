#include "syntax/box.h"

#include <vector>

namespace tarnik::syntax::detail {

namespace {
// Releases queued while a release is running on this thread.
thread_local std::vector<std::shared_ptr<const void>> tPending;
thread_local bool tDraining = false;
}  // namespace

void releaseShared(std::shared_ptr<const void> p) noexcept {
  if (p.use_count() != 1) return;  // another owner keeps the node alive
  if (tDraining) {
    try {
      tPending.push_back(std::move(p));
      return;
    } catch (...) {
      return;  // out of memory: p is released here, recursively
    }
  }
  tDraining = true;
  p.reset();
  while (!tPending.empty()) {
    std::shared_ptr<const void> next = std::move(tPending.back());
    tPending.pop_back();
    next.reset();
  }
  tDraining = false;
}

}  // namespace tarnik::syntax::detail
