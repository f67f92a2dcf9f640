#include "syntax/node_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tarnik::syntax {

namespace {
thread_local NodeArena* tCurrent = nullptr;
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
}  // namespace

NodeArena::~NodeArena() {
  for (char* b : blocks_) std::free(b);
}

void* NodeArena::allocate(std::size_t bytes, std::size_t align) {
  auto alignedNext = [&] {
    return (reinterpret_cast<std::uintptr_t>(next_) + align - 1) & ~(std::uintptr_t{align} - 1);
  };
  std::uintptr_t start = alignedNext();
  if (next_ == nullptr || start + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
    // A node larger than a block gets a block of its own.
    const std::size_t size = std::max(bytes + align, kBlockBytes);
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);  // push_back cannot throw below
    char* b = static_cast<char*>(std::malloc(size));
    if (b == nullptr) throw std::bad_alloc();
    blocks_.push_back(b);
    next_ = b;
    end_ = b + size;
    start = alignedNext();
  }
  next_ = reinterpret_cast<char*>(start + bytes);
  return reinterpret_cast<void*>(start);
}

NodeArena* NodeArena::current() noexcept { return tCurrent; }

NodeArenaScope::NodeArenaScope() : arena_(new NodeArena), outer_(tCurrent) { tCurrent = arena_; }

NodeArenaScope::~NodeArenaScope() {
  tCurrent = outer_;
  arena_->release();
}

}  // namespace tarnik::syntax
