#include "support/allocator.h"

#include <malloc.h>

namespace tarnik::support {

void setUpAllocator() {
  // The outputs are made in runs on several threads, each of some
  // megabytes, and then joined; a run released after it is copied must
  // leave the process at once, or the join holds every output twice.
  // Blocks of a mebibyte and more are therefore mapped on their own, never
  // kept in the allocator's per-thread pools (which it would otherwise do
  // for blocks up to 32 MiB once it has seen such blocks released).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // A thread's heap starts with 4 MiB of room, not 128 KiB, and the main
  // heap grows in such steps: a heap that grows a few pages at a time
  // changes the process's mappings hundreds of times, and each change
  // waits for (and holds up) the page faults of all the other threads.
  mallopt(M_TOP_PAD, 4 << 20);
}

}  // namespace tarnik::support
