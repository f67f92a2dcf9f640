// Box<T>: a shared, immutable subtree with value semantics. Copies share the
// node; comparison looks through to the values. Releasing the last owner of a
// deep tree takes constant stack: nested releases are queued and run in a
// loop rather than by recursion.
#pragma once

#include <compare>
#include <memory>
#include <utility>

#include "syntax/node_arena.h"

namespace tarnik::syntax {

namespace detail {
// Drops one owner; the last owner's destruction is flattened into a loop.
void releaseShared(std::shared_ptr<const void> p) noexcept;
}  // namespace detail

template <class T>
class Box {
 public:
  using element_type = T;

  Box() : p_(make()) {}
  Box(T v) : p_(make(std::move(v))) {}  // NOLINT: implicit by design
  template <class... A>
  explicit Box(std::in_place_t, A&&... a) : p_(make(std::forward<A>(a)...)) {}
  Box(const Box&) = default;
  Box(Box&&) noexcept = default;
  Box& operator=(Box o) noexcept {
    p_.swap(o.p_);
    return *this;
  }
  ~Box() {
    if (p_) detail::releaseShared(std::move(p_));
  }

  const T& operator*() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }
  const T& get() const noexcept { return *p_; }
  // True when both boxes hold the very same node (not merely equal ones).
  bool sharesNodeWith(const Box& o) const noexcept { return p_ == o.p_; }

  friend bool operator==(const Box& a, const Box& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }
  friend std::strong_ordering operator<=>(const Box& a, const Box& b) {
    if (a.p_ == b.p_) return std::strong_ordering::equal;
    return *a.p_ <=> *b.p_;
  }

 private:
  template <class... A>
  static std::shared_ptr<const T> make(A&&... a) {
    // The node itself is not const, only every view of it: a tree that no
    // one else holds yet may still be adjusted in place (shiftFreshNodeIds).
    if (NodeArena* arena = NodeArena::current())
      return std::allocate_shared<T>(ArenaAllocator<T>(arena), std::forward<A>(a)...);
    return std::make_shared<T>(std::forward<A>(a)...);
  }

  std::shared_ptr<const T> p_;
};

}  // namespace tarnik::syntax
