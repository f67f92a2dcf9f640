#include "syntax/node_arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TK_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TK_ARENA_ASAN 1
#endif
#endif
#ifdef TK_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define TK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TK_POISON(p, n) ((void)(p), (void)(n))
#define TK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tarnik::syntax {

namespace {
thread_local NodeArena* tCurrent = nullptr;

// Blocks are aligned to their least size, so the block of a node is found
// from its address; each begins with the arena it belongs to.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
struct alignas(16) BlockHeader {
  NodeArena* arena;
};
}  // namespace

NodeArena::~NodeArena() {
  for (char* b : blocks_) std::free(b);
}

namespace {
// Every room is a whole number of steps, at least one (room for the link of
// a released room), so a recycled room fits any node of its size.
std::size_t roomOf(std::size_t bytes, std::size_t step) { return std::max(step, (bytes + step - 1) / step * step); }
}  // namespace

void* NodeArena::allocate(std::size_t bytes, std::size_t align) {
  bytes = roomOf(bytes, kRoomStep);
  if (bytes <= kRecycledBytes && align <= kRoomStep) {
    FreeRoom*& head = free_[bytes / kRoomStep - 1];
    if (FreeRoom* room = head) {
      TK_UNPOISON(room, bytes);
      head = room->next;
      return room;
    }
  }
  auto alignedNext = [&] {
    return (reinterpret_cast<std::uintptr_t>(next_) + align - 1) & ~(std::uintptr_t{align} - 1);
  };
  std::uintptr_t start = alignedNext();
  if (next_ == nullptr || start + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
    // A node larger than a block gets a block of its own, begins at its
    // start, and so still finds its header.
    const std::size_t need = sizeof(BlockHeader) + bytes + align;
    const std::size_t size = (std::max(need, kBlockBytes) + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);  // push_back cannot throw below
    char* b = static_cast<char*>(std::aligned_alloc(kBlockBytes, size));
    if (b == nullptr) throw std::bad_alloc();
    blocks_.push_back(b);
    ::new (b) BlockHeader{this};
    next_ = b + sizeof(BlockHeader);
    end_ = b + size;
    start = alignedNext();
  }
  next_ = reinterpret_cast<char*>(start + bytes);
  return reinterpret_cast<void*>(start);
}

void NodeArena::nodeReleased(void* room, std::size_t bytes) noexcept {
  // On this thread with the scope open, `live_` cannot reach zero here.
  if (tCurrent == this) recycle(room, bytes);
  if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void NodeArena::recycle(void* room, std::size_t bytes) noexcept {
  bytes = roomOf(bytes, kRoomStep);
  if (bytes > kRecycledBytes) return;
  FreeRoom*& head = free_[bytes / kRoomStep - 1];
  head = ::new (room) FreeRoom{head};
  // Under the address sanitizer a use of a released node is reported.
  TK_POISON(static_cast<char*>(room) + sizeof(FreeRoom), bytes - sizeof(FreeRoom));
}

NodeArena* NodeArena::of(const void* node) noexcept {
  const auto block = reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t{kBlockBytes} - 1);
  return reinterpret_cast<const BlockHeader*>(block)->arena;
}

void NodeArena::close() noexcept {
  // From here on `live_` is the number of nodes alive.
  if (live_.fetch_add(made_ - kOpen, std::memory_order_acq_rel) + made_ - kOpen == 0) delete this;
}

NodeArena* NodeArena::current() noexcept { return tCurrent; }

NodeArenaScope::NodeArenaScope() : arena_(new NodeArena), outer_(tCurrent) { tCurrent = arena_; }

NodeArenaScope::~NodeArenaScope() {
  tCurrent = outer_;
  arena_->close();
}

}  // namespace tarnik::syntax
