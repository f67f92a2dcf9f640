// Backing fresh memory ahead of its use. The first write to each page of a
// new allocation makes the system back it, and where memory is handed out
// by a hypervisor that costs microseconds a page: a buffer of hundreds of
// megabytes filled by one thread spends most of its time there. Several
// threads backing it ahead of the writer do the same work in a fraction of
// the time.
#pragma once

#include <cstddef>

namespace tarnik::support {

// Writes zero bytes over [p, p + bytes), on several threads when the range
// is large. The range must be writable memory that holds no live objects
// other than ones of implicit-lifetime type whose value may be lost.
void prefault(void* p, std::size_t bytes);

}  // namespace tarnik::support
