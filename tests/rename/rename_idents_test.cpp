// Module text to its renamed identifiers: numbers, new names, kinds, Prolog
// modes and binding kinds, and which binding every use refers to.
#include <gtest/gtest.h>

#include "rename/rename_support.h"

namespace tarnik::rename_test {
namespace {

struct Row {
  const char* name;
  const char* src;
  const char* idents;
};

class Idents : public ::testing::TestWithParam<Row> {};

TEST_P(Idents, Renamed) { EXPECT_EQ(outcome(GetParam().src), GetParam().idents) << GetParam().src; }

const Row kRows[] = {
    {"empty module", "", ""},
    {"top-level names are numbered in declaration order, bodies after",
     "channel a, b\nf(x) = x\n",
     "a=0:a:Channel:G:L b=1:b:Channel:G:L f=2:f:Fun:G:L x=3:x:Var:V:N x=3"},
    {"a whole module",
     "channel c : {0..3}\nP = c?x -> c!x -> P\nQ = c?x -> Q\nf(n) = let m = n within m\n",
     "c=0:c:Channel:G:L P=1:P:Var:G:L c=0 x=4:x:Var:V:N c=0 x=4 P=1 Q=2:Q:Var:G:L c=0 x=5:x2:Var:V:N Q=2 "
     "f=3:f:Fun:G:L n=6:n:Var:V:N m=7:m:Var:G:L n=6 m=7"},
    {"a body uses a name declared after it", "P = Q\nQ = STOP\n", "P=0:P:Var:G:L Q=1 Q=1:Q:Var:G:L"},
};

INSTANTIATE_TEST_SUITE_P(Table, Idents, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
}  // namespace tarnik::rename_test
