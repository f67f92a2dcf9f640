// Integer literals, identifiers and the built-in name CHAOS.
#include <string>
#include <vector>

#include "parser/expr_memo.h"
#include "parser/grammar_support.h"
#include "parser/literals.h"
#include "support/fatal.h"

namespace tarnik::grammar_test {
namespace {

// A leading zero does not make a literal octal: "010" is 10, while "0o17" is 1*8 + 7 = 15. The
// minus sign may stand apart from its digits and combines with a prefix, so "-0x10" is -16.
TEST(GrammarLiterals, IntegerLiteralValues) {
  // Values are compared as decimal text because some fit no 64-bit integer: 9223372036854775808 is
  // 2^63, one past the signed maximum.
  const std::pair<const char*, const char*> rows[] = {
      {"0", "0"},        {"007", "7"},      {"010", "10"},     {"0x1F", "31"},   {"0X1f", "31"},
      {"0o17", "15"},    {"0O17", "15"},    {"- 4", "-4"},     {"-0x10", "-16"},
      {"340282366920938463463374607431768211456", "340282366920938463463374607431768211456"},
      {"999999999999999999", "999999999999999999"},    {"000000000000000001", "1"},
      {"9223372036854775808", "9223372036854775808"},  {"0000000000000000000042", "42"},
  };
  for (const auto& [src, value] : rows) {
    auto r = runOn(parser::parseIntegerLiteral, src);
    ASSERT_TRUE(r.ok()) << src;
    EXPECT_EQ(r.reply.value->get_str(), value) << src;
    // Tokens left over fail the row even when the value is right.
    EXPECT_EQ(r.used(), r.input->size()) << src;
  }
}

// Called directly on text, without a scanner: a prefix with no digits and a decimal with a stray
// letter both throw instead of giving a parse error.
TEST(GrammarLiterals, ReadIntegerTextRejectsWhatTheScannerNeverMakes) {
  EXPECT_THROW(parser::readIntegerText("0x"), support::FatalError);
  EXPECT_THROW(parser::readIntegerText("12a"), support::FatalError);
}

// The error column holds the message lines joined by "|", then line:column and a token. After
// consumption that is the last token taken, so "- x" reports '-'; with nothing consumed it is the
// token with id 1, the space in "x y".
struct ErrorRow {
  const char* src;
  const char* error;
  bool consumed;
};

TEST(GrammarLiterals, Errors) {
  const ErrorRow integer[] = {
      // Without "-" both alternatives fail without consuming; their items merge.
      {"x y", "|unexpected 'x' @1:2 ' '", false},
      // After "-" an integer is required.
      {"- x", "|unexpected 'x' @1:1 '-'", true},
      {"-", "|unexpected end of input @1:1 '-'", true},
  };
  for (const ErrorRow& row : integer) {
    auto r = runOn(parser::parseIntegerLiteral, row.src);
    ASSERT_FALSE(r.ok()) << row.src;
    EXPECT_EQ(r.error(), row.error) << row.src;
    EXPECT_EQ(r.reply.consumed, row.consumed) << row.src;
  }
  const ErrorRow ident[] = {
      // A keyword is never an identifier.
      {"channel x", "|unexpected 'channel'|expecting identifier @1:8 ' '", false},
      {"", "|unexpected end of input|expecting identifier @0:0 ''", false},
  };
  for (const ErrorRow& row : ident) {
    auto r = runOn(parser::parseLabeledIdent, row.src);
    ASSERT_FALSE(r.ok()) << row.src;
    EXPECT_EQ(r.error(), row.error) << row.src;
    EXPECT_EQ(r.reply.consumed, row.consumed) << row.src;
  }
}

// The identifier takes its id before the node around it, hence #0 inside #1.
TEST(GrammarLiterals, VarExpLabelsIdentThenVar) {
  EXPECT_EQ(runOn(parser::parseVarExp, "x").treeLoc(), R"(Var(Ident("x")#0@0-0)#1@0-0)");
  EXPECT_EQ(runOn(parser::parseVarExp, "x'").tree(), R"(Var(Ident("x'")#0)#1)");
  // The Var itself carries no label of its own.
  EXPECT_EQ(runOn(parser::parseVar, "x").tree(), R"(Var(Ident("x")#0))");
}

// Identifiers of one spelling share one text, however often the table
// grows; different spellings never do.
TEST(GrammarLiterals, IdentifiersOfOneSpellingShareTheirText) {
  parser::SpellingTable table;
  std::vector<std::string> names = {"", "a", "ab", "ba", "a'", "\xCE\xBB"};
  for (int i = 0; i < 5000; ++i) names.push_back("name_" + std::to_string(i));
  std::vector<syntax::Box<std::string>> first;
  // Keeping the first boxes lets the second pass, which starts after the last insertion, compare
  // nodes across all growth of the table.
  for (const std::string& n : names) first.push_back(table.spelling(n));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The argument is a fresh string, so sharing can only come from the table's lookup by content.
    const syntax::Box<std::string> again = table.spelling(std::string(names[i]));
    EXPECT_EQ(*again, names[i]);
    EXPECT_TRUE(again.sharesNodeWith(first[i])) << names[i];
    if (i > 0) {
      EXPECT_FALSE(again.sharesNodeWith(first[i - 1])) << names[i];
    }
  }

  const ModuleRun run = parseText("P = x + y + x\n");
  ASSERT_TRUE(run.ok()) << run.error();
  // Pre-order follows the source here, so indexes 1 and 3 are the two occurrences of x; the size
  // check guards the indexing below.
  const auto idents = syntax::collectPreOrder<syntax::Ident>(run.module());
  ASSERT_EQ(idents.size(), 4u);  // P, x, y, x
  auto text = [](const syntax::Ident& i) { return std::get<syntax::PlainIdent>(i.alt).unIdent; };
  EXPECT_TRUE(text(idents[1]).sharesNodeWith(text(idents[3])));
  EXPECT_FALSE(text(idents[1]).sharesNodeWith(text(idents[2])));
}

// Unlike the integer parser, this one takes the token before judging it, so a rejected name is
// itself the reported position.
TEST(GrammarLiterals, BuiltInName) {
  auto chaos = runOn(parser::parseBuiltInName, "CHAOS");
  ASSERT_TRUE(chaos.ok());
  EXPECT_EQ(*chaos.reply.value, syntax::Const::F_CHAOS);
  // Any other token is consumed and rejected.
  auto other = runOn(parser::parseBuiltInName, "STOP");
  EXPECT_FALSE(other.ok());
  EXPECT_TRUE(other.reply.consumed);
  EXPECT_EQ(other.error(), "|not a built-in function @1:1 'STOP'");
}

// Every row fails, but only a real built-in name is consumed. Any other token is left unread and
// adds just the item "not a built-in function", which also turns up merged into pattern and
// declaration errors.
TEST(GrammarLiterals, BuiltInNotAllowed) {
  const ErrorRow rows[] = {
      {"CHAOS", "|can not use built-in 'F_CHAOS' here @1:1 'CHAOS'", true},
      {"x y", "|not a built-in function @1:2 ' '", false},
      {"", "|unexpected end of input @0:0 ''", false},
  };
  for (const ErrorRow& row : rows) {
    auto r = runOn(parser::builtInNotAllowed, row.src);
    ASSERT_FALSE(r.ok()) << row.src;
    EXPECT_EQ(r.error(), row.error) << row.src;
    EXPECT_EQ(r.reply.consumed, row.consumed) << row.src;
  }
}

}  // namespace
}  // namespace tarnik::grammar_test
