// Where the tree's nodes live. A parse builds hundreds of thousands of small
// nodes and releases them all at about the same time, so while a
// NodeArenaScope is active on a thread, every Box made on that thread is
// carved out of large blocks instead of taken from the general heap. The
// blocks are returned when the last node made in them is released: a tree
// may outlive the scope, move to another thread or share nodes with trees
// built elsewhere.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnik::syntax {

class NodeArena {
 public:
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // Room for one node, on the thread whose scope made the arena: the room
  // of a released node of the same size where there is one, else fresh
  // room. The node counts once it is built (nodeMade).
  void* allocate(std::size_t bytes, std::size_t align);
  void nodeMade() noexcept { ++made_; }
  // A node made in this arena is gone, and its room of `bytes` at `room`
  // with it. A node released on the arena's own thread while its scope is
  // open leaves its room for the next node of its size: readings that a
  // parse throws away would otherwise keep their memory until the whole
  // tree goes. The arena goes with the last node once its scope has ended.
  void nodeReleased(void* room, std::size_t bytes) noexcept;

  // The arena a node allocated from some arena lives in.
  static NodeArena* of(const void* node) noexcept;
  // The arena of the innermost scope active on this thread, if any.
  static NodeArena* current() noexcept;

 private:
  friend class NodeArenaScope;
  // While the scope is open, `live_` stands this far above the nodes still
  // alive minus the nodes made (which only the scope's thread counts, in
  // `made_`), so releases on other threads never bring it to zero.
  static constexpr std::int64_t kOpen = std::int64_t{1} << 62;

  NodeArena() = default;
  ~NodeArena();
  void close() noexcept;

  // Rooms of released nodes, by size in steps of kRoomStep up to
  // kRecycledBytes; each begins with the link to the next.
  static constexpr std::size_t kRoomStep = 8;
  static constexpr std::size_t kRecycledBytes = 256;
  struct FreeRoom {
    FreeRoom* next;
  };
  void recycle(void* room, std::size_t bytes) noexcept;

  std::atomic<std::int64_t> live_{kOpen};
  std::int64_t made_ = 0;
  std::array<FreeRoom*, kRecycledBytes / kRoomStep> free_{};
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

}  // namespace tarnik::syntax
