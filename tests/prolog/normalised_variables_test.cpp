// Distinct names are distinct Prolog variables in both fact files. The full
// form's fresh names keep them apart; the normalised form writes names as
// written, where an apostrophe becomes _quote, so of two names of a module
// that would give one variable (x' and x_quote) the one that first stands
// later in the source gets the least number from 2 on that no other
// variable has. A module without such a pair keeps every name's variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_tarnik.h"

namespace tarnik::prolog {
namespace {

using tarnik::testing::TempDir;

struct Row {
  std::string what;
  std::string source;
  std::vector<std::string> normalised;  // the normalised fact file's lines
  std::vector<std::string> full;        // the full form's declaration facts
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fact file's lines that `option` gives for `source`.
std::vector<std::string> factLines(const std::string& source, const std::string& option) {
  TempDir dir;
  tarnik::testing::writeFile(dir.path() / "spec.csp", source);
  const auto r = tarnik::testing::runTarnik({"translate", "spec.csp", option, "out.pl"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  return linesOf(tarnik::testing::readFile(dir.path() / "out.pl"));
}

// The declaration facts among the lines of a full fact file.
std::vector<std::string> declarationFacts(const std::vector<std::string>& lines) {
  std::vector<std::string> facts;
  for (const std::string& l : lines) {
    if (!(l.starts_with(":-") || l.starts_with("'parserVersion") || l.starts_with("'parseResult'") ||
          l.starts_with("'symbol'")))
      facts.push_back(l);
  }
  return facts;
}

void check(const Row& row, const std::string& filler = "", std::size_t fillerFacts = 0) {
  SCOPED_TRACE(row.what);
  const std::vector<std::string> normalised = factLines(filler + row.source, "--prologOutNormalised");
  ASSERT_EQ(normalised.size(), fillerFacts + row.normalised.size());
  EXPECT_EQ(std::vector<std::string>(normalised.begin() + static_cast<std::ptrdiff_t>(fillerFacts), normalised.end()),
            row.normalised);
  if (filler.empty()) {
    EXPECT_EQ(declarationFacts(factLines(row.source, "--prologOut")), row.full);
  }
}

const Row kRows[] = {
    {"an apostrophe and _quote",
     "g(z', z_quote) = z' + z_quote\n",
     {"'agent'('g'(_z_quote,_z_quote2),'+'(_z_quote,_z_quote2),'no_loc_info_available')."},
     {"'agent'('g'(_z_quote,_z_quote2),'+'(_z_quote,_z_quote2),'no_loc_info_available')."}},
    {"the later name moves, whichever it is",
     "g(z_quote, z') = z' + z_quote\n",
     {"'agent'('g'(_z_quote,_z_quote2),'+'(_z_quote2,_z_quote),'no_loc_info_available')."},
     {"'agent'('g'(_z_quote,_z_quote2),'+'(_z_quote2,_z_quote),'no_loc_info_available')."}},
    {"a number that a name of the source has is passed over",
     "g(z', z_quote, z_quote2) = z' + z_quote + z_quote2\n",
     {"'agent'('g'(_z_quote,_z_quote3,_z_quote2),'+'('+'(_z_quote,_z_quote3),_z_quote2),'no_loc_info_available')."},
     {"'agent'('g'(_z_quote,_z_quote2,_z_quote22),'+'('+'(_z_quote,_z_quote2),_z_quote22),"
      "'no_loc_info_available')."}},
    {"a number after a name that ends in digits",
     "f(x'1, x_quote1, x_quote12) = 0\n",
     {"'agent'('f'(_x_quote1,_x_quote13,_x_quote12),'int'(0),'no_loc_info_available')."},
     {"'agent'('f'(_x_quote1,_x_quote12,_x_quote122),'int'(0),'src_span'(1,31,1,32,30,1))."}},
    {"four names of one variable",
     "f(a'', a'_quote, a_quote', a_quote_quote) = 0\n",
     {"'agent'('f'(_a_quote_quote,_a_quote_quote2,_a_quote_quote3,_a_quote_quote4),'int'(0),'no_loc_info_available')."},
     {"'agent'('f'(_a_quote_quote,_a_quote_quote2,_a_quote_quote3,_a_quote_quote4),'int'(0),"
      "'src_span'(1,45,1,46,44,1))."}},
    {"a nested binding",
     "f(x') = \\ x_quote @ x' + x_quote\n",
     {"'agent'('f'(_x_quote),'lambda'([_x_quote2],'+'(_x_quote,_x_quote2)),'no_loc_info_available')."},
     {"'agent'('f'(_x_quote),'lambda'([_x_quote2],'+'(_x_quote,_x_quote2)),'src_span'(1,9,1,33,8,24))."}},
    {"names of the module, in different declarations",
     "channel c : {0..1}\nf(x') = x'\nP = c?x_quote -> STOP\n",
     {"'channel'('c','type'('dotTupleType'(['setExp'('rangeClosed'('int'(0),'int'(1)))]))).",
      "'agent'('f'(_x_quote),_x_quote,'no_loc_info_available').",
      "'bindval'('P','prefix'('no_loc_info_available',['in'(_x_quote2)],'c','stop'('no_loc_info_available'),"
      "'no_loc_info_available'),'no_loc_info_available')."},
     {"'channel'('c','type'('dotTupleType'(['setExp'('rangeClosed'('int'(0),'int'(1)))]))).",
      "'agent'('f'(_x_quote),_x_quote,'src_span'(2,9,2,11,27,2)).",
      "'bindval'('P','prefix'('src_span'(3,5,3,6,34,1),['in'(_x_quote2)],'c','stop'('src_span'(3,18,3,22,47,4)),"
      "'src_span'(3,15,3,17,43,4)),'src_span'(3,1,3,22,30,21))."}},
    // Unchanged: no two variables meet.
    {"names without a partner",
     "f(x', y_quote, z_quote, z_quote2) = x'\n",
     {"'agent'('f'(_x_quote,_y_quote,_z_quote,_z_quote2),_x_quote,'no_loc_info_available')."},
     {"'agent'('f'(_x_quote,_y_quote,_z_quote,_z_quote2),_x_quote,'src_span'(1,37,1,39,36,2))."}},
    {"a name that is an atom meets no variable",
     "x' = 1\nf(x_quote) = x' + x_quote\n",
     {"'bindval'('x\\x27\\','int'(1),'no_loc_info_available').",
      "'agent'('f'(_x_quote),'+'('val_of'('x\\x27\\','no_loc_info_available'),_x_quote),'no_loc_info_available')."},
     {"'bindval'('x\\x27\\','int'(1),'src_span'(1,1,1,7,0,6)).",
      "'agent'('f'(_x_quote2),'+'('val_of'('x\\x27\\','src_span'(2,14,2,16,20,2)),_x_quote2),"
      "'no_loc_info_available')."}},
};

TEST(DistinctVariables, DistinctNamesAreDistinctVariables) {
  for (const Row& row : kRows) check(row);
}

// A long module's facts are made in runs on several threads, each of which
// writes the moved variables.
TEST(DistinctVariables, InALongModuleToo) {
  constexpr std::size_t kFiller = 12000;
  std::string filler;
  for (std::size_t i = 0; i < kFiller; ++i) filler += "P" + std::to_string(i) + " = STOP\n";
  for (const Row& row : kRows) check(row, filler, kFiller);
}

}  // namespace
}  // namespace tarnik::prolog
