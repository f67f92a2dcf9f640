// Golden documents: every name.csp under tests/fixtures/xml gives exactly
// the bytes of name.xml beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "xml_test_util.h"

namespace tarnik::xml {
namespace {

namespace fs = std::filesystem;

TEST(GoldenDocuments, EachFixtureGivesItsDocumentByteForByte) {
  const fs::path dir = fs::path(TARNIK_FIXTURES) / "xml";
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".csp") sources.push_back(e.path());
  }
  // The order of directory_iterator is unspecified, so sorting keeps failure reports in the same
  // order from run to run.
  std::sort(sources.begin(), sources.end());
  // With no sources the loop below would run zero times and the test would pass having compared
  // nothing.
  ASSERT_FALSE(sources.empty());
  for (const fs::path& src : sources) {
    fs::path expectedPath = src;
    expectedPath.replace_extension(".xml");
    ASSERT_TRUE(fs::exists(expectedPath)) << expectedPath;
    // Empty when the parse yields no module, so the check must come before the dereferences below.
    const std::optional<testing::Documents> actual = testing::xmlDocumentsOfFile(src.string());
    ASSERT_TRUE(actual.has_value()) << src << " does not parse";
    const std::string expected = testing::readBytes(expectedPath.string());
    // EXPECT lets both routes and the remaining fixtures still be compared after a mismatch.
    EXPECT_EQ(actual->written, expected) << src.filename();
    EXPECT_EQ(actual->fromTree, expected) << src.filename() << ", from the element tree";
  }
}

}  // namespace
}  // namespace tarnik::xml
