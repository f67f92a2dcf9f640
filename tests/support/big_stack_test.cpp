#include "support/big_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnik::support {
namespace {

std::size_t ownStackSize() {
  pthread_attr_t attr;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

// A chain of millions of operators is a tree as deep, walked a frame per
// level: the stack must hold several GiB, not one.
TEST(LargeStack, HoldsSeveralGibibytes) {
  EXPECT_GE(withLargeStack([] { return ownStackSize(); }), std::size_t{4} << 30);
  runEachOnLargeStack(3, [](std::size_t) { EXPECT_GE(ownStackSize(), std::size_t{4} << 30); });
}

TEST(LargeStack, ResultsAndErrorsComeBack) {
  EXPECT_EQ(withLargeStack([] { return 42; }), 42);
  EXPECT_THROW(runOnLargeStack([] { throw std::runtime_error("x"); }), std::runtime_error);
}

// Parts shared out among fewer threads: each runs once, on a large stack,
// and the failure raised is the first part's that failed, whichever
// thread ran it and whenever.
TEST(LargeStack, PartsRunOnceEachAndTheFirstFailureComesBack) {
  std::vector<std::atomic<int>> ran(40);
  runPartsOnLargeStack(ran.size(), 3, [&](std::size_t k) {
    EXPECT_GE(ownStackSize(), std::size_t{4} << 30);
    ++ran[k];
  });
  for (const std::atomic<int>& r : ran) EXPECT_EQ(r.load(), 1);
  for (int round = 0; round < 10; ++round) {
    try {
      runPartsOnLargeStack(40, 4, [](std::size_t k) {
        if (k == 31) throw std::runtime_error("31");
        if (k == 9) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          throw std::runtime_error("9");
        }
      });
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "9");
    }
  }
}

// Cuts at even shares, moved on past the cut before to where a part may
// begin (where `marks` holds 'x'; anywhere without marks), and dropped
// where there is no such place.
TEST(LargeStack, PartsAreCutWhereTheyMayBegin) {
  const struct {
    std::size_t n;
    std::string marks;
    std::size_t count;
    std::vector<std::size_t> cuts;
  } rows[] = {
      {10, "", 1, {0, 10}},
      {0, "", 4, {0, 0}},
      {9, "", 3, {0, 3, 6, 9}},
      {10, "..x..x..x.", 3, {0, 5, 8, 10}},
      {10, "...xx.....", 5, {0, 3, 4, 10}},
      {10, ".....x...x", 5, {0, 5, 9, 10}},
      {10, ".x........", 4, {0, 10}},
  };
  for (const auto& row : rows) {
    const auto marked = [&row](std::size_t at) { return row.marks[at] == 'x'; };
    EXPECT_EQ(Parts::even(row.n, row.count, 2, row.marks.empty() ? Parts::MayBegin{} : marked).cuts(), row.cuts)
        << row.marks << " in " << row.count;
  }
}

// Resident memory of this process, in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Touches `bytes` of stack below this frame.
std::size_t touchStack(std::size_t bytes) {
  constexpr std::size_t kFrame = 64 << 10;
  volatile char frame[kFrame];
  for (std::size_t i = 0; i < kFrame; i += 1024) frame[i] = 1;
  frame[kFrame - 1] = 1;
  return bytes <= kFrame ? frame[0] : touchStack(bytes - kFrame) + frame[kFrame - 1];
}

// Threads run job after job: jobs that start jobs of their own, jobs that
// fail (the next round runs as before), and the stack a deep job committed
// is given back when it ends.
TEST(LargeStack, JobAfterJob) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ran{0};
    runEachOnLargeStack(4, [&](std::size_t) { runEachOnLargeStack(3, [&](std::size_t) { ++ran; }); });
    EXPECT_EQ(ran.load(), 12);
  }
  EXPECT_THROW(runEachOnLargeStack(5, [](std::size_t k) { if (k % 2) throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(withLargeStack([] { return 7; }), 7);

  const std::size_t before = residentBytes();
  runOnLargeStack([] { touchStack(std::size_t{512} << 20); });
  EXPECT_LT(residentBytes(), before + (std::size_t{128} << 20));
}

// A child made by fork has none of its parent's threads, and runs jobs on
// threads of its own.
TEST(LargeStack, AForkedChildRunsJobs) {
  runEachOnLargeStack(2, [](std::size_t) {});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int sum = 0;
    std::mutex m;
    runEachOnLargeStack(3, [&](std::size_t k) {
      const std::lock_guard<std::mutex> lock(m);
      sum += static_cast<int>(k) + 1;
    });
    _exit(sum == 6 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tarnik::support
