// The leaves' texts and the printing operations every printable type has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pretty_test_util.h"

namespace tarnik::pretty {
namespace {

using namespace syntax;

std::string text(const Doc& d) { return support::render(d); }

// The table is indexed by enumerator value, so a constant added to or moved within the enum needs
// the same change here. Each constant is printed bare and wrapped in a BuiltIn, and both must give
// the same text.
TEST(Leaves, BuiltInOperatorsAndConstants) {
  // In the order of Const.
  const std::vector<std::string> expected = {
      "true", "false", "not", "and", "or", "STOP", "SKIP", "Events", "Int", "Bool", "CHAOS",
      "^",    "#",     "*",   "/",   "%",  "+",    " -",   "==",     "!=",  ">=",   "<=",
      "<",    ">",     "&",   ";",   "/\\", "[]",  "|~|",  "\\",     "[>",  "|||"};
  // This has to be fatal: the loop runs to kConstCount, and a shorter table would be read past its
  // end.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kConstCount));
  for (int i = 0; i < kConstCount; ++i) {
    const Const c = static_cast<Const>(i);
    EXPECT_EQ(text(pPrint(c)), expected[static_cast<std::size_t>(i)]) << conName(c);
    EXPECT_EQ(text(pPrint(BuiltIn{c})), expected[static_cast<std::size_t>(i)]) << conName(c);
  }
}

// Each enum has its own pPrint overload, and all of them yield a Doc, so one table can hold them.
// Trace and TauTrace share the text "[T=", so the text alone does not tell the two enums apart.
TEST(Leaves, AssertionWords) {
  const std::vector<std::pair<Doc, std::string>> cases = {
      {pPrint(RefineOp::Trace), "[T="},
      {pPrint(RefineOp::Failure), "[F="},
      {pPrint(RefineOp::FailureDivergence), "[FD="},
      {pPrint(RefineOp::RefusalTesting), "[R="},
      {pPrint(RefineOp::RefusalTestingDiv), "[RD="},
      {pPrint(RefineOp::RevivalTesting), "[V="},
      {pPrint(RefineOp::RevivalTestingDiv), "[VD="},
      {pPrint(RefineOp::TauPriorityOp), "[TP="},
      {pPrint(TauRefineOp::TauTrace), "[T="},
      {pPrint(TauRefineOp::TauRefine), "[="},
      {pPrint(FormulaType::LTL), "LTL:"},
      {pPrint(FormulaType::CTL), "CTL:"},
      {pPrint(FDRModels::DeadlockFree), "deadlock free"},
      {pPrint(FDRModels::Deterministic), "deterministic"},
      {pPrint(FDRModels::LivelockFree), "livelock free"},
      {pPrint(FdrExt::F), "[F]"},
      {pPrint(FdrExt::FD), "[FD]"},
      {pPrint(FdrExt::T), "[T]"},
  };
  for (const auto& [doc, expected] : cases) EXPECT_EQ(text(doc), expected);
}

TEST(Leaves, PrecedenceAndListForms) {
  // The outer brackets and commas come from the list, the inner brackets from each element's own
  // text.
  EXPECT_EQ(text(pPrintList(PrettyLevel::Normal, std::vector<FdrExt>{FdrExt::F, FdrExt::FD, FdrExt::T})),
            "[[F], [FD], [T]]");
  EXPECT_EQ(text(pPrintList(PrettyLevel::Normal, std::vector<Exp>{})), "[]");
  // A precedence of 7/2 puts no parentheses around a leaf, and the minus keeps its leading space.
  EXPECT_EQ(text(pPrintPrec(PrettyLevel::Normal, mpq_class(7, 2), Const::F_Sub)), " -");
  EXPECT_EQ(text(pPrintPrec(PrettyLevel::Normal, mpq_class(0), RefineOp::Trace)), "[T=");
}

TEST(Leaves, LabelledNodesPrintAsTheirPayload) {
  support::runOnLargeStack([] {
    const std::unique_ptr<testing::Parsed> p = testing::parseText("x = {1, 2}\n");
    ASSERT_NE(p->module(), nullptr);
    // A reference into the tree that p owns, so p has to outlive every use of it.
    const LDecl& parsed = p->module()->moduleDecls.front();
    EXPECT_EQ(text(pPrint(parsed)), "x = { 1, 2 }");
    // The same payload under a fresh label, then with no label at all: neither may alter the text.
    EXPECT_EQ(text(pPrint(labeled(parsed.unLabel()))), "x = { 1, 2 }");
    EXPECT_EQ(text(pPrint(parsed.unLabel())), "x = { 1, 2 }");
  });
}

// The flag picks the arrow or the colon for a generator. A guard has neither, so its text is the
// same in both forms.
TEST(Leaves, GeneratorsInBothForms) {
  const LCompGen gen = labeled(CompGen{Generator{labeled(Pattern{VarPat{labeled(Ident{PlainIdent{"x"}})}}),
                                                 labeled(Exp{Var{labeled(Ident{PlainIdent{"S"}})}})}});
  const LCompGen guard = labeled(CompGen{Guard{labeled(Exp{CTrue{}})}});
  EXPECT_EQ(text(pPrintCompGen(false, gen)), "x <- S");
  EXPECT_EQ(text(pPrintCompGen(true, gen)), "x : S");
  EXPECT_EQ(text(pPrintCompGen(false, guard)), "true");
  EXPECT_EQ(text(pPrintCompGen(true, guard)), "true");
  EXPECT_EQ(text(separateGen(false, {gen, guard})), "x <- S, true");
  EXPECT_EQ(text(separateGen(true, {gen})), "x : S");
  // No generators give the empty document itself, not merely a document that renders as no
  // characters.
  EXPECT_TRUE(separateGen(true, {}).isEmpty());
}

}  // namespace
}  // namespace tarnik::pretty
