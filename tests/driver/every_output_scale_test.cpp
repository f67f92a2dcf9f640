// Deep and wide generated input through every output of the program, as a
// user runs it: each run ends with its output, or with a clear error on
// standard error and status 1; never with a signal, and never slowly. The
// fact files end with status 0 whatever happens before they are written; the
// full form always holds the result fact.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../../bench/deep_inputs.h"
#include "driver/run_tarnik.h"

namespace tarnik::testing {
namespace {

namespace fs = std::filesystem;

enum class Kind { Tree, Facts, NormalisedFacts };

struct Output {
  const char* name;
  std::vector<std::string> options;  // the output file is "out"
  Kind kind;
};

const Output kOutputs[] = {
    {"xml", {"--xmlOut", "out"}, Kind::Tree},
    {"renamed xml", {"--rename", "--xmlOut", "out"}, Kind::Tree},
    {"pretty", {"--prettyOut", "out"}, Kind::Tree},
    {"renamed pretty", {"--rename", "--prettyOut", "out"}, Kind::Tree},
    {"facts", {"--prologOut", "out"}, Kind::Facts},
    {"normalised facts", {"--prologOutNormalised", "out"}, Kind::NormalisedFacts},
};

void checkRun(const bench::DeepInput& shape, std::size_t n) {
  TempDir work;
  writeFile(work.path() / "in.csp", shape.make(n));
  for (const Output& output : kOutputs) {
    SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(n) + ", " + output.name);
    std::vector<std::string> args = {"translate", "in.csp"};
    args.insert(args.end(), output.options.begin(), output.options.end());
    fs::remove(work.path() / "out");

    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runTarnik(args, work.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    const bool written = fs::exists(work.path() / "out");
    if (output.kind != Kind::Tree) {
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(written);
      if (output.kind == Kind::Facts) {
        EXPECT_NE(readFile(work.path() / "out").find("'parseResult'("), std::string::npos);
      }
    } else if (r.status == 0) {
      EXPECT_TRUE(written);
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_FALSE(r.err.empty());
    }
  }
}

TEST(EveryOutputScale, DeepAndWideInputsAtTwoThousand) {
  for (const bench::DeepInput& shape : bench::deepInputs()) checkRun(shape, 2000);
}

// Beyond the parser's nesting bound the nested shapes end with its error.
TEST(EveryOutputScale, DeepInputsBeyondTheNestingBound) {
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    const std::string name = shape.name;
    if (name == "parentheses" || name == "let" || name == "prefix") checkRun(shape, 30000);
  }
}

}  // namespace
}  // namespace tarnik::testing
