#include "syntax/node_arena.h"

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
  auto at = reinterpret_cast<std::uintptr_t>(next_);
  std::uintptr_t start = (at + align - 1) & ~(std::uintptr_t{align} - 1);
  if (next_ == nullptr || start + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
    const std::size_t size = bytes + align > kBlockBytes ? bytes + align : kBlockBytes;
    blocks_.reserve(blocks_.size() + 1);
    char* b = static_cast<char*>(std::malloc(size));
    if (b == nullptr) throw std::bad_alloc();
    blocks_.push_back(b);
    next_ = b;
    end_ = b + size;
    at = reinterpret_cast<std::uintptr_t>(next_);
    start = (at + align - 1) & ~(std::uintptr_t{align} - 1);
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
