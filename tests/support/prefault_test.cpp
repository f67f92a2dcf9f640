#include "support/prefault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <unistd.h>

namespace tarnik::support {
namespace {

// Every byte of the range is zeroed once wait() returns, and none beside
// it, whether the range is shared among threads or not, and however it
// divides among them; a range started while another is in progress
// finishes that one first.
TEST(Prefault, ZeroesExactlyTheRange) {
  Prefault ahead;
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, (std::size_t{2} << 20) - 1,
                                  (std::size_t{9} << 20) + 7, std::size_t{40} << 20}) {
    auto buffer = std::make_unique<unsigned char[]>(bytes + 2);
    std::fill_n(buffer.get(), bytes + 2, 0xAB);
    auto other = std::make_unique<unsigned char[]>(bytes + 1);
    std::fill_n(other.get(), bytes + 1, 0xCD);
    ahead.start(other.get(), bytes);
    ahead.start(buffer.get() + 1, bytes);
    EXPECT_EQ(std::count(other.get(), other.get() + bytes, 0), static_cast<std::ptrdiff_t>(bytes)) << bytes;
    EXPECT_EQ(other[bytes], 0xCD) << bytes;
    ahead.wait();
    EXPECT_EQ(buffer[0], 0xAB) << bytes;
    EXPECT_EQ(buffer[bytes + 1], 0xAB) << bytes;
    EXPECT_EQ(std::count(buffer.get() + 1, buffer.get() + 1 + bytes, 0), static_cast<std::ptrdiff_t>(bytes))
        << bytes;
  }
}

// Only whole pages inside the range are given back (and read as zeros);
// the bytes of the pages it shares with its neighbours keep their values.
TEST(Prefault, ReleasesOnlyTheWholePagesInsideTheRange) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = 8 * page;
  auto buffer = std::make_unique<unsigned char[]>(bytes);
  struct Case {
    std::size_t from, length;  // the range released, in bytes of the buffer
  };
  for (const Case c : {Case{0, 0}, Case{10, page - 20}, Case{1, bytes - 2}, Case{page / 2, 3 * page}}) {
    std::fill_n(buffer.get(), bytes, 0xAB);
    releasePages(buffer.get() + c.from, c.length);
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.get());
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::uintptr_t at = base + i;
      const std::uintptr_t pageStart = at / page * page;
      const bool inside = pageStart >= base + c.from && pageStart + page <= base + c.from + c.length;
      ASSERT_EQ(buffer[i], inside ? 0 : 0xAB) << "byte " << i << " of a release of " << c.length << " from " << c.from;
    }
  }
}

}  // namespace
}  // namespace tarnik::support
