// Deep and wide generated input through the parser's entry points on the
// large stack, as the driver runs them: every shape parses, or (only when
// nested) ends with the parser's nesting error; nothing crashes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "../../bench/deep_inputs.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/big_stack.h"
#include "support/fatal.h"

namespace tarnik::parser {
namespace {

constexpr const char* kTooDeep = "parser: input nested too deeply";

// "decls N" when both parses give a module of N declarations, "too deep" on
// the nesting error, else the parse error's message. The trees are also
// released on the large stack.
std::string outcome(const std::string& text) {
  lexer::LexResult lexed = lexer::lexPlain(text);
  if (auto* e = std::get_if<lexer::LexError>(&lexed)) return "lex error " + e->lexEMsg;
  const lexer::TokenList& list = std::get<lexer::TokenList>(lexed);
  return support::withLargeStack([&list]() -> std::string {
    try {
      ParseResult located = parse("deep", list.tokens);
      if (auto* e = std::get_if<ParseError>(&located)) return "parse error" + e->parseErrorMsg;
      ParseResult bare = parseWithoutSrcLoc("deep", list.tokens);
      if (!std::holds_alternative<syntax::Module<syntax::FromParser>>(bare)) return "only the located parse succeeds";
      return "decls " + std::to_string(std::get<1>(located).moduleDecls.size());
    } catch (const support::FatalError& e) {
      return e.what() == std::string(kTooDeep) ? "too deep" : std::string("fatal ") + e.what();
    }
  });
}

std::size_t declarationsOf(const bench::DeepInput& shape, std::size_t n) {
  std::string name = shape.name;
  if (name == "declarations") return n;
  if (name == "prefix" || name == "dots" || name == "arguments" || name == "long-name-end") return 2;
  return 1;
}

bool isNesting(const bench::DeepInput& shape) {
  static const std::string wide[] = {"external-choice", "interleaving", "sequential",   "dots",         "plus",
                                     "arguments",       "long-line",    "long-name-end", "declarations"};
  for (const std::string& w : wide)
    if (w == shape.name) return false;
  return true;
}

TEST(ScaleDeep, EveryShapeParsesAtAThousand) {
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    SCOPED_TRACE(shape.name);
    EXPECT_EQ(outcome(shape.make(1000)), "decls " + std::to_string(declarationsOf(shape, 1000)));
  }
}

// Ten thousand: chains, lists and files of many declarations still parse;
// nested shapes parse or stop at the nesting bound, in seconds, not minutes.
TEST(ScaleDeep, TenThousandParsesOrEndsAtTheNestingBound) {
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    SCOPED_TRACE(shape.name);
    const auto start = std::chrono::steady_clock::now();
    const std::string got = outcome(shape.make(10000));
    const std::string parsed = "decls " + std::to_string(declarationsOf(shape, 10000));
    if (isNesting(shape))
      EXPECT_TRUE(got == parsed || got == "too deep") << got;
    else
      EXPECT_EQ(got, parsed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

// Beyond the bound every nested shape ends with the nesting error.
TEST(ScaleDeep, FarBeyondTheBoundIsTheNestingError) {
  for (const bench::DeepInput& shape : bench::deepInputs()) {
    if (!isNesting(shape)) continue;
    SCOPED_TRACE(shape.name);
    EXPECT_EQ(outcome(shape.make(50000)), "too deep");
  }
}

}  // namespace
}  // namespace tarnik::parser
