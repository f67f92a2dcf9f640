#include "support/big_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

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

}  // namespace
}  // namespace tarnik::support
