// Where the tree's nodes live. A parse builds hundreds of thousands of small
// nodes and releases them all at about the same time, so while a
// NodeArenaScope is active on a thread, every Box made on that thread is
// carved out of large blocks instead of taken from the general heap. The
// blocks are returned when the last node made in them is released: each
// node's control block holds a counted reference to its arena, so a tree
// may outlive the scope, move to another thread or share nodes with trees
// built elsewhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

namespace tarnik::syntax {

class NodeArena {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena();

  void* allocate(std::size_t bytes, std::size_t align);
  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // The arena of the innermost scope active on this thread, if any.
  static NodeArena* current() noexcept;

 private:
  friend class NodeArenaScope;
  std::atomic<std::size_t> refs_{1};
  std::vector<char*> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Makes a fresh arena current on this thread for as long as it lives.
class NodeArenaScope {
 public:
  NodeArenaScope();
  ~NodeArenaScope();
  NodeArenaScope(const NodeArenaScope&) = delete;
  NodeArenaScope& operator=(const NodeArenaScope&) = delete;

 private:
  NodeArena* arena_;
  NodeArena* outer_;
};

// An allocator for std::allocate_shared that draws from an arena and keeps
// it alive; releasing memory is left to the arena.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;

  explicit ArenaAllocator(NodeArena* a) noexcept : a_(a) { a_->retain(); }
  ArenaAllocator(const ArenaAllocator& o) noexcept : a_(o.a_) { a_->retain(); }
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& o) noexcept : a_(o.arena()) {  // NOLINT: rebinding
    a_->retain();
  }
  ArenaAllocator& operator=(const ArenaAllocator&) = delete;
  ~ArenaAllocator() { a_->release(); }

  T* allocate(std::size_t n) { return static_cast<T*>(a_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) noexcept {}

  NodeArena* arena() const noexcept { return a_; }
  template <class U>
  bool operator==(const ArenaAllocator<U>& o) const noexcept {
    return a_ == o.arena();
  }

 private:
  NodeArena* a_;
};

}  // namespace tarnik::syntax
