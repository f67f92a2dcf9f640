#include "syntax/box.h"

#include <vector>

namespace tarnik::syntax::detail {

namespace {
// The queue of the release running on this thread, if any. The queue itself
// lives on the outermost release's stack frame, so nothing here needs
// destroying at thread or program exit (a tree held in a static object may
// be released after every thread_local object is gone).
thread_local std::vector<std::shared_ptr<const void>>* tPending = nullptr;
}  // namespace

void releaseShared(std::shared_ptr<const void> p) noexcept {
  if (p.use_count() != 1) return;  // another owner keeps the node alive
  if (tPending != nullptr) {
    try {
      tPending->push_back(std::move(p));
      return;
    } catch (...) {
      return;  // out of memory: p is released here, recursively
    }
  }
  std::vector<std::shared_ptr<const void>> pending;
  tPending = &pending;
  p.reset();
  while (!pending.empty()) {
    std::shared_ptr<const void> next = std::move(pending.back());
    pending.pop_back();
    next.reset();
  }
  tPending = nullptr;
}

}  // namespace tarnik::syntax::detail
