#include "syntax/box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "syntax/node_arena.h"

namespace tarnik::syntax {
namespace {

// The arena's memory goes with its last node, wherever and whenever that is
// released; a node released too early or an arena never freed shows under
// the address sanitizer (use after free, leak).
TEST(Box, ArenaNodesOutliveTheirScopeAndMayBeReleasedOnAnyThread) {
  std::vector<Box<std::string>> kept;
  {
    const NodeArenaScope scope;
    for (int i = 0; i < 100000; ++i) kept.emplace_back(std::string(40, static_cast<char>('a' + i % 26)));
  }
  EXPECT_EQ(*kept[27], std::string(40, 'b'));
  // Released by several threads at once, a copy of some kept on this one.
  const Box<std::string> survivor = kept[99999];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([part = std::vector<Box<std::string>>(kept.begin() + t * 25000,
                                                                 kept.begin() + (t + 1) * 25000)]() mutable {
      part.clear();
    });
  }
  kept.clear();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(*survivor, std::string(40, 'd'));  // 99999 % 26 == 3
}

TEST(Box, ATreeMayMixNodesOfSeveralArenasAndOfTheHeap) {
  struct Pair {
    Box<std::string> left;
    std::optional<Box<std::string>> right;
    bool operator==(const Pair&) const = default;
  };
  std::optional<Box<std::string>> fromOther;
  std::thread([&] {
    const NodeArenaScope scope;
    fromOther.emplace(std::string("other thread"));
  }).join();
  const Box<std::string> fromHeap(std::string("heap"));
  std::optional<Box<Pair>> tree;
  {
    const NodeArenaScope outer;
    {
      const NodeArenaScope inner;  // the innermost scope is current
      tree.emplace(Pair{fromHeap, fromOther});
    }
    tree.emplace(Pair{*fromOther, Box<std::string>(std::string("outer"))});
  }
  fromOther.reset();
  EXPECT_EQ(*(*tree)->left, "other thread");
  EXPECT_EQ(*(*(*tree)->right), "outer");
  EXPECT_TRUE(*tree == Box<Pair>(Pair{Box<std::string>(std::string("other thread")),
                                      Box<std::string>(std::string("outer"))}));
}

TEST(Box, NodesLargerThanABlockAndFailedConstructionsInAnArena) {
  struct Big {
    std::array<char, (std::size_t{3} << 20) + 5> bytes{};
    bool operator==(const Big&) const = default;
  };
  struct Fails {
    explicit Fails(int) { throw std::runtime_error("no"); }
    bool operator==(const Fails&) const = default;
  };
  std::optional<Box<Big>> big;
  std::optional<Box<std::string>> small;
  {
    const NodeArenaScope scope;
    small.emplace(std::string("before"));
    auto value = std::make_unique<Big>();
    value->bytes.back() = 'z';
    big.emplace(*value);
    EXPECT_THROW(Box<Fails>(std::in_place, 1), std::runtime_error);
  }
  EXPECT_EQ((*big)->bytes.back(), 'z');
  big.reset();
  EXPECT_EQ(**small, "before");
}

// While its scope is open, a node released on the arena's thread leaves its
// room for the next node of its size (a parse throws many readings away);
// one released on another thread, or after the scope, does not, and a room
// is never taken by a node of another size. Values stay whole throughout.
TEST(Box, ReleasedRoomIsReusedOnlyOnTheArenasThreadWhileItsScopeIsOpen) {
  struct Pair {
    std::int64_t a, b;
    bool operator==(const Pair&) const = default;
  };
  std::vector<Box<std::string>> afterScope;
  {
    const NodeArenaScope scope;
    std::optional<Box<std::string>> first(std::string("first"));
    const void* room = &**first;
    first.reset();
    const Box<Pair> other(Pair{1, 2});  // another size
    EXPECT_NE(static_cast<const void*>(&*other), room);
    const Box<std::string> second(std::string("second"));
    EXPECT_EQ(static_cast<const void*>(&*second), room);
    EXPECT_EQ(*second, "second");
    EXPECT_EQ(*other, (Pair{1, 2}));

    std::optional<Box<std::string>> away(std::string("away"));
    const void* awayRoom = &**away;
    std::thread([moved = std::move(away)]() mutable { moved.reset(); }).join();
    const Box<std::string> third(std::string("third"));
    EXPECT_NE(static_cast<const void*>(&*third), awayRoom);
    EXPECT_EQ(*third, "third");

    // Many made and released in turn take few rooms.
    std::vector<const void*> rooms;
    for (int i = 0; i < 1000; ++i) {
      const Box<std::string> b(std::to_string(i));
      if (std::find(rooms.begin(), rooms.end(), static_cast<const void*>(&*b)) == rooms.end()) rooms.push_back(&*b);
      EXPECT_EQ(*b, std::to_string(i));
    }
    EXPECT_EQ(rooms.size(), 1u);
    afterScope.emplace_back(std::string("kept"));
  }
  afterScope.clear();  // the arena's last node: the arena goes
}

}  // namespace
}  // namespace tarnik::syntax
