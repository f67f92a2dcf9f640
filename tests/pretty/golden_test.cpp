// Golden texts: every name.csp under tests/fixtures/pretty prints exactly
// as the bytes of name.expected beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pretty_test_util.h"

namespace tarnik::pretty {
namespace {

namespace fs = std::filesystem;

TEST(GoldenTexts, EachFixturePrintsAsItsExpectedText) {
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(fs::path(TARNIK_FIXTURES) / "pretty")) {
    if (e.path().extension() == ".csp") sources.push_back(e.path());
  }
  // Directory iteration has no set order, so sorting makes failures appear alike on each run.
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  support::runOnLargeStack([&] {
    for (const fs::path& src : sources) {
      fs::path expected = src;
      expected.replace_extension(".expected");
      // A failed ASSERT returns from the lambda only, which still ends the loop over the later
      // fixtures.
      ASSERT_TRUE(fs::exists(expected)) << expected;
      const std::unique_ptr<testing::Parsed> p = testing::parseFile(src.string());
      ASSERT_NE(p->module(), nullptr) << src << p->error();
      // A mismatch here lets the remaining fixtures be compared.
      EXPECT_EQ(testing::printed(*p->module()), testing::readBytes(expected.string())) << src.filename();
    }
  });
}

}  // namespace
}  // namespace tarnik::pretty
