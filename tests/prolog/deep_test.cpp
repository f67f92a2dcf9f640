// Deep and wide generated input through the fact-file translation, as the
// program runs it on its large stack: every shape gives a fact file, 'ok'
// or (only when nested beyond the parser's bound) the 'exception' result
// of the nesting error; nothing crashes, and nothing takes minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../../bench/deep_inputs.h"
#include "driver/run_tarnik.h"
#include "driver/translate_to_prolog.h"
#include "support/big_stack.h"

namespace tarnik::prolog {
namespace {

using tarnik::testing::TempDir;

// The result fact of the fact file of `text`.
std::string resultOf(const std::string& text) {
  TempDir dir;
  const std::string path = (dir.path() / "deep.csp").string();
  tarnik::testing::writeFile(path, text);
  const std::string facts =
      support::withLargeStack([&] { return driver::factFileText(path, driver::FactFileForm::Full); });
  const std::size_t at = facts.find("'parseResult'(");
  return at == std::string::npos ? facts.substr(0, 200) : facts.substr(at, facts.find('\n', at) - at);
}

constexpr const char* kOk = "'parseResult'('ok','',0,0,0).";
constexpr const char* kTooDeep = "'parseResult'('exception','parser: input nested too deeply',0,0,0).";

TEST(DeepInput, EveryShapeTranslatesOrEndsAtTheNestingBound) {
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    SCOPED_TRACE(shape.name);
    const std::string name = shape.name;
    const auto start = std::chrono::steady_clock::now();
    const std::string got = resultOf(shape.make(10000));
    if (name == "long-name-end") {
      // Its last name is bound nowhere.
      EXPECT_EQ(got.rfind("'parseResult'('renameError','Unbound Identifier :XXXX", 0), 0u) << got;
    } else {
      EXPECT_TRUE(got == kOk || got == kTooDeep) << got;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

// A chain of operators is a tree as deep as the chain is long.
TEST(DeepInput, LongChainsTranslate) {
  for (const char* name : {"external-choice", "interleaving", "sequential", "plus"}) {
    for (const bench::DeepInput& shape : bench::deepInputs()) {
      if (shape.name != std::string(name)) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(resultOf(shape.make(100000)), kOk);
    }
  }
}

}  // namespace
}  // namespace tarnik::prolog
