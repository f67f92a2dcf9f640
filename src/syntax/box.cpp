#include "syntax/box.h"

#include <vector>

namespace tarnik::syntax::detail {

namespace {
struct Pending {
  NodeHeader* node;
  DestroyNode destroy;
};

// The queue of the release running on this thread, if any. The queue itself
// lives on the outermost release's stack frame, so nothing here needs
// destroying at thread or program exit (a tree held in a static object may
// be released after every thread_local object is gone).
thread_local std::vector<Pending>* tPending = nullptr;
}  // namespace

void releaseNode(NodeHeader* node, DestroyNode destroy) noexcept {
  if (node->owners.fetch_sub(1, std::memory_order_acq_rel) != 1) return;  // others keep it
  if (tPending != nullptr) {
    try {
      tPending->push_back(Pending{node, destroy});
      return;
    } catch (...) {
      destroy(node);  // out of memory: released here, recursively
      return;
    }
  }
  std::vector<Pending> pending;
  tPending = &pending;
  destroy(node);
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    next.destroy(next.node);
  }
  tPending = nullptr;
}

}  // namespace tarnik::syntax::detail
