// The Prolog term printer: quoted atoms, variables, and terms written in
// pieces that come out as one line per fact.
#include "prolog/term_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fatal.h"

namespace tarnik::prolog {
namespace {

// An apostrophe, a backslash and whatever is not printable ASCII come out as a backslash, x, the
// code point in lower-case hex and a closing backslash. UTF-8 is decoded first, so the two bytes
// c3 a9 give the single escape for e9.
TEST(QuoteString, EscapesEverythingOutsidePrintableAscii) {
  const struct {
    std::string text;
    std::string quoted;
  } rows[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", "'it\\x27\\s'"},
      {"O'Brien", "'O\\x27\\Brien'"},
      {"a\\b", "'a\\x5c\\b'"},
      {"\n", "'\\xa\\'"},
      {"a\tb", "'a\\x9\\b'"},
      {std::string("\0", 1), "'\\x0\\'"},
      {"\x7f", "'\\x7f\\'"},
      {"\"`~ ", "'\"`~ '"},
      {"caf\xc3\xa9", "'caf\\xe9\\'"},
      {"\xe2\x82\xac", "'\\x20ac\\'"},
      {"\xf0\x9f\x98\x80", "'\\x1f600\\'"},
      // A byte that does not start valid UTF-8 stands for itself.
      {"\xff" "a", "'\\xff\\a'"},
  };
  for (const auto& row : rows) EXPECT_EQ(quoteString(row.text), row.quoted) << row.quoted;
}

// Each apostrophe becomes _quote, so two in a row give _quote_quote. The empty name has an error
// text of its own.
TEST(PlVar, ReplacesApostrophesAndRejectsLowerCaseNames) {
  EXPECT_EQ(plVar("_x"), "_x");
  EXPECT_EQ(plVar("Abc"), "Abc");
  EXPECT_EQ(plVar("_x''"), "_x_quote_quote");
  const struct {
    std::string name;
    std::string error;
  } bad[] = {{"", "plVar : empty Sting"}, {"abc", "lowercase var:abc"}, {"1x", "lowercase var:1x"}};
  for (const auto& row : bad) {
    try {
      plVar(row.name);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << row.name << " was accepted";
    } catch (const support::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), row.error);
    }
  }
}

TEST(TermWriter, WritesCommasParenthesesAndOneLinePerFact) {
  support::Doc doc;
  {
    TermWriter w(doc);
    w.beginFact();
    w.open("parseResult");
    w.atom("ok");
    w.atom("");
    w.integer(0);
    w.integer(-3);
    // Too large for 64 bits, hence the mpz_class argument.
    w.integer(mpz_class("-123456789012345678901234567890"));
    w.close();
    w.endFact();
    // The line feed stands between two facts; the last fact ends at its full stop.
    w.beginFact();
    w.open("f");
    w.openList();
    w.openList();
    w.integer(1);
    w.variable("_x'");
    w.closeList();
    // An empty list is still an element, with a comma on either side.
    w.openList();
    w.closeList();
    w.wildCard();
    w.closeList();
    w.open("g");
    w.atom("h");
    w.close();
    w.close();
    w.endFact();
  }
  EXPECT_EQ(support::render(doc),
            "'parseResult'('ok','',0,-3,-123456789012345678901234567890).\n"
            "'f'([[1,_x_quote],[],_],'g'('h')).");
}

TEST(TermWriter, AFactFarLongerThanALineStaysOnOne) {
  support::Doc doc;
  {
    TermWriter w(doc);
    w.beginFact();
    w.openList();
    for (int i = 0; i < 100000; ++i) w.atom("element");
    w.closeList();
    w.endFact();
  }
  const std::string text = support::render(doc);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Two brackets, ten characters per element (seven letters, two quotes, a comma), less the comma
  // the last element lacks, plus the full stop: 1000002.
  EXPECT_EQ(text.size(), 2 + 100000 * 10 - 1 + 1);
}

}  // namespace
}  // namespace tarnik::prolog
