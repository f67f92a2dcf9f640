// Running deep recursion safely: the front end runs on a thread whose stack
// is reserved large and committed only as it is used.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnik::support {

// Address space only: pages are committed as the recursion reaches them.
// Deep trees (a chain of millions of operators is a tree as deep) are
// walked a level per frame, so the stack is reserved very large.
inline constexpr std::size_t kLargeStackBytes = std::size_t{8} << 30;

// Runs body on a thread with a stack of kLargeStackBytes and waits for it.
// An exception that body throws is rethrown in the caller. The threads are
// started once and run job after job; a job's committed stack is given back
// when it ends.
void runOnLargeStack(const std::function<void()>& body);

// Runs body(0), ..., body(n - 1) at once, each on a thread of its own with
// such a stack, and waits for all of them. The first exception any of them
// threw (or a failure to start one) is rethrown in the caller.
void runEachOnLargeStack(std::size_t n, const std::function<void(std::size_t)>& body);

// Runs body(0), ..., body(parts - 1) on up to `threads` threads with such
// stacks, each thread taking the next part when done with one (parts
// differ in size), and waits for all of them. The exception of the first
// part that threw (or a failure to start a thread) is rethrown.
void runPartsOnLargeStack(std::size_t parts, std::size_t threads, const std::function<void(std::size_t)>& body);

// How many threads can run at once here (at least one).
std::size_t processorCount();

// [0, n) cut into consecutive parts to be worked on at once, on the
// threads of runPartsOnLargeStack.
class Parts {
 public:
  // Whether a part may begin at an offset in (0, n); where not given,
  // anywhere.
  using MayBegin = std::function<bool(std::size_t)>;

  // Parts of at least leastPart, one a thread, up to one thread per
  // processor: one part for a short range.
  Parts(std::size_t n, std::size_t leastPart, const MayBegin& mayBegin = {});
  // `count` parts (one where fewer than two) for up to `threads` threads.
  // Each cut, at an even share, is moved on past the cut before to where a
  // part may begin; one that finds no such place is dropped.
  static Parts even(std::size_t n, std::size_t count, std::size_t threads, const MayBegin& mayBegin = {});

  std::size_t count() const { return cuts_.size() - 1; }
  std::size_t threads() const { return threads_; }
  // 0, the cuts, n.
  const std::vector<std::size_t>& cuts() const { return cuts_; }

  // body(k, from, to) for every part k, [from, to): on this thread for one
  // part, else by runPartsOnLargeStack, which rethrows the first failure.
  void run(const std::function<void(std::size_t k, std::size_t from, std::size_t to)>& body) const;

 private:
  Parts() = default;
  std::vector<std::size_t> cuts_{0};
  std::size_t threads_ = 1;
};

// How a list of items that differ in size is cut into runs: no thread for
// fewer than 512 items, four runs a thread, each thread taking the next.
Parts runsOf(std::size_t items);

// f() run on a large stack; its result (or exception) handed back.
template <class F>
std::invoke_result_t<F&> withLargeStack(F&& f) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    runOnLargeStack([&f] { f(); });
  } else {
    std::optional<R> result;
    runOnLargeStack([&f, &result] { result.emplace(f()); });
    return std::move(*result);
  }
}

}  // namespace tarnik::support
