// Box<T>: a shared, immutable subtree with value semantics. Copies share the
// node; comparison looks through to the values. Releasing the last owner of a
// deep tree takes constant stack: nested releases are queued and run in a
// loop rather than by recursion.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <new>
#include <utility>

#include "syntax/node_arena.h"

namespace tarnik::syntax {

namespace detail {

// What every node carries in front of its value: the number of its owners
// and where its memory came from. Eight bytes, where a shared pointer's
// control block would take three times that.
struct NodeHeader {
  explicit NodeHeader(bool arena) noexcept : inArena(arena) {}
  mutable std::atomic<std::uint32_t> owners{1};
  const bool inArena;
};

template <class T>
struct Cell : NodeHeader {
  template <class... A>
  explicit Cell(bool arena, A&&... a) : NodeHeader(arena), value(std::forward<A>(a)...) {}
  // The value is not const, only every view of it: a tree that no one else
  // holds yet may still be adjusted in place (shiftFreshNodeIds).
  T value;
};

using DestroyNode = void (*)(NodeHeader*) noexcept;

// Drops one owner of a node; the last owner's destruction (and that of the
// nodes it leaves without owners) is flattened into a loop.
void releaseNode(NodeHeader* node, DestroyNode destroy) noexcept;

template <class T>
void destroyCell(NodeHeader* node) noexcept {
  auto* cell = static_cast<Cell<T>*>(node);
  if (cell->inArena) {
    NodeArena* arena = NodeArena::of(cell);
    cell->~Cell();
    arena->nodeReleased(cell, sizeof(Cell<T>));
  } else {
    delete cell;
  }
}

}  // namespace detail

template <class T>
class Box {
 public:
  using element_type = T;

  Box() : c_(make()) {}
  Box(T v) : c_(make(std::move(v))) {}  // NOLINT: implicit by design
  template <class... A>
  explicit Box(std::in_place_t, A&&... a) : c_(make(std::forward<A>(a)...)) {}
  Box(const Box& o) noexcept : c_(o.c_) {
    if (c_) c_->owners.fetch_add(1, std::memory_order_relaxed);
  }
  Box(Box&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
  Box& operator=(Box o) noexcept {
    std::swap(c_, o.c_);
    return *this;
  }
  ~Box() {
    if (c_) detail::releaseNode(c_, &detail::destroyCell<T>);
  }

  const T& operator*() const noexcept { return c_->value; }
  const T* operator->() const noexcept { return &c_->value; }
  const T& get() const noexcept { return c_->value; }
  // True when both boxes hold the very same node (not merely equal ones).
  bool sharesNodeWith(const Box& o) const noexcept { return c_ == o.c_; }
  // True when this box is the node's only owner. Along a path of nodes
  // that no one else holds, a rewrite may change a node in place (the
  // value is a non-const object, see Cell): nobody else can see it.
  bool isUnique() const noexcept { return c_->owners.load(std::memory_order_acquire) == 1; }
  // The value of a node that no one else holds yet, to finish in place.
  T& valueInPlace() const noexcept { return c_->value; }

  friend bool operator==(const Box& a, const Box& b) { return a.c_ == b.c_ || a.c_->value == b.c_->value; }
  friend std::strong_ordering operator<=>(const Box& a, const Box& b) {
    if (a.c_ == b.c_) return std::strong_ordering::equal;
    return a.c_->value <=> b.c_->value;
  }

 private:
  using Cell = detail::Cell<T>;

  template <class... A>
  static Cell* make(A&&... a) {
    if (NodeArena* arena = NodeArena::current()) {
      void* room = arena->allocate(sizeof(Cell), alignof(Cell));
      auto* c = ::new (room) Cell(true, std::forward<A>(a)...);  // a failure leaves the room unused
      arena->nodeMade();
      return c;
    }
    return new Cell(false, std::forward<A>(a)...);
  }

  Cell* c_;
};

}  // namespace tarnik::syntax
