// Golden fact files: every name.csp under tests/fixtures/prolog gives, with
// --prologOut, exactly the bytes of name.expected beside it, and with
// --prologOutNormalised those of name.normalised.expected; the run ends
// with status 0 and nothing on standard error, whatever the specification
// holds.
#include <gtest/gtest.h>

#include "fact_files.h"

namespace tarnik::prolog {
namespace {

using namespace testing;

void expectGolden(const std::string& name, const std::string& option, const std::string& suffix) {
  SCOPED_TRACE(name + " " + option);
  const fs::path expected = fixturesDir() / (name + suffix);
  ASSERT_TRUE(fs::exists(expected)) << expected;
  tarnik::testing::TempDir out;
  const FactFileRun r = writeFactFile(name, option, out.path() / "out.pl");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.text, tarnik::testing::readFile(expected));
}

TEST(GoldenFactFiles, FullForm) {
  ASSERT_FALSE(fixtureNames().empty());
  for (const std::string& name : fixtureNames()) expectGolden(name, "--prologOut", ".expected");
}

TEST(GoldenFactFiles, NormalisedForm) {
  for (const std::string& name : fixtureNames()) expectGolden(name, "--prologOutNormalised", ".normalised.expected");
}

}  // namespace
}  // namespace tarnik::prolog
