/*
 * Pins down the layout rules of the document combinators by comparing rendered text, first against
 * literal strings and then between ways of building that must agree. Table rows fix what a single
 * composition prints; the law tests then combine a shared set of awkward documents to check
 * associativity, the empty unit and the in-place operations. The column tests go on to compare
 * documents kept in memory with the same ones streamed to a scratch file, including runs made on
 * several threads and runs that throw. Documents are mostly passed around as factories, because
 * composing or rendering may consume a value and each use needs a fresh one.
 */
#include "support/document.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/output_file.h"

namespace tarnik::support {
namespace {

// A zero-length text is not the empty document: beside `t("")` a nested x loses its indentation,
// while beside `Doc()` it keeps it.
Doc t(const char* s) { return text(s); }

// if b / then A / else B, the branches nested under the condition.
Doc ifte(const char* c, const char* a, const char* b) {
  // Only the difference between the nestings survives when this stands beside other text. After "P
  // = " the condition starts at column 4 and its own nesting of 2 is absorbed, so the branches
  // land at 4 + (4 - 2) = 6; after "P = (" they land at 7.
  return vcat({nest(2, text(std::string("if ") + c)), nest(4, text(std::string("then ") + a)),
               nest(4, text(std::string("else ") + b))});
}

// The separator a printer puts after every declaration of a `let` but the last.
Doc letSeparator() { return above(t(""), nest(4, t(""))); }

struct Example {
  const char* name;
  std::function<Doc()> doc;
  const char* rendering;
};

class DocumentExamples : public testing::TestWithParam<Example> {};

TEST_P(DocumentExamples, RendersExactly) { EXPECT_EQ(render(GetParam().doc()), GetParam().rendering); }

// Whether `above` starts a new line depends on where the upper document's last line ends. "a" ends
// at column 1, short of a nesting of 2, so "c" joins it as "a c"; "ab" ends at column 2 and "c"
// goes below. Widths are in code points: the Greek and arrow row is 8 bytes but 5 columns, hence
// the 5 blanks before z.
const Example kExamples[] = {
    {"NestBesideTextIsAbsorbed", [] { return besideSpace(t("P ="), nest(2, t("x"))); }, "P = x"},
    {"NestBesideEmptyStays", [] { return beside(Doc(), nest(2, t("x"))); }, "  x"},
    {"NestBesideZeroLengthTextIsAbsorbed", [] { return beside(t(""), nest(4, t("x"))); }, "x"},
    {"FurtherLinesRelativeToStartColumn", [] { return beside(t("ab"), nest(2, above(t("c"), t("d")))); },
     "abc\n  d"},
    {"NestOnLeftOperandIsKept",
     [] { return beside(nest(2, above(t("a"), t("bb"))), above(t("c"), t("d"))); }, "  a\n  bbc\n    d"},
    {"SpaceAfterMultiLine", [] { return besideSpace(above(t("a"), t("b")), t("c")); }, "a\nb c"},
    {"BranchesUnderCondition", [] { return besideSpace(t("P ="), ifte("b", "A", "B")); },
     "P = if b\n      then A\n      else B"},
    {"ParenthesisedIfte",
     [] { return besideSpace(t("P ="), besideSpace(parens(ifte("b", "A", "B")), besideSpace(t("[]"), t("Q")))); },
     "P = (if b\n       then A\n       else B) [] Q"},
    {"AboveSharesLineWhenItEndsBeforeNesting", [] { return above(t("a"), nest(2, t("c"))); }, "a c"},
    {"AboveStacksWhenLineReachesNesting", [] { return above(t("ab"), nest(2, t("c"))); }, "ab\n  c"},
    {"LetSeparatorIsFourBlanks", [] { return letSeparator(); }, "    "},
    {"LetSeparatorBesideDeclaration", [] { return beside(t("X = 1"), letSeparator()); }, "X = 1    "},
    {"Let",
     [] {
       // The declarations are nested 2 less than `let`, which begins at column 4 after "P = ", so
       // they move left to column 2, while `within` shares the nesting of `let` and lines up at
       // column 4. The separator leaves four trailing blanks after "X = 1".
       return besideSpace(t("P ="), vcat({nest(2, t("let")),
                                           vcat({beside(t("X = 1"), letSeparator()), t("Y = 2")}),
                                           nest(2, t("within X + Y"))}));
     },
     "P = let\n  X = 1    \n  Y = 2\n    within X + Y"},
    {"LetSeparatorJoinsLastLineOfMultiLineDeclaration",
     [] {
       // The branches sit at column 6 within the declaration and the enclosing `let` shifts them
       // by 2, giving 8. The separator's blanks must follow the last line, "else 2", not the
       // first.
       Doc decl = besideSpace(t("X ="), ifte("b", "1", "2"));
       return besideSpace(t("P ="), vcat({nest(2, t("let")), vcat({beside(std::move(decl), letSeparator()), t("Y = 3")}),
                                           nest(2, t("within X"))}));
     },
     "P = let\n  X = if b\n        then 1\n        else 2    \n  Y = 3\n    within X"},
    {"SpaceVanishesWithEmpty", [] { return besideSpace(besideSpace(t("{"), Doc()), t("}")); }, "{ }"},
    {"SpaceKeptBesideZeroLengthText", [] { return besideSpace(besideSpace(t("{"), t("")), t("}")); }, "{  }"},
    {"ZeroLengthTextInOperator", [] { return besideSpace(besideSpace(t("a"), besideSpace(t(""), t("-"))), t("b")); },
     "a  - b"},
    {"HsepDropsEmpty", [] { return hsep({Doc(), t("a"), Doc()}); }, "a"},
    {"HsepKeepsZeroLengthText", [] { return hsep({t(""), t("a")}); }, " a"},
    {"VcatDropsEmpty", [] { return vcat({Doc(), t("x")}); }, "x"},
    {"VcatKeepsZeroLengthTextAsLine", [] { return vcat({t(""), t("x")}); }, "\nx"},
    {"PunctuatedVerticalList",
     [] { return besideSpace(t("subtype S ="), vcat(punctuate(t(" |"), {t("A"), t("B.Int")}))); },
     "subtype S = A |\n            B.Int"},
    {"EmptyRendersAsNothing", [] { return Doc(); }, ""},
    {"ZeroLengthTextRendersAsNothing", [] { return t(""); }, ""},
    {"NestedSingleLine", [] { return nest(3, t("a")); }, "   a"},
    {"WidthCountsCodePoints", [] { return beside(t("\xce\xbb x \xe2\x86\x92"), above(t("y"), t("z"))); },
     "\xce\xbb x \xe2\x86\x92y\n     z"},
    {"BracketsAndBraces", [] { return hcat({brackets(t("a")), braces(hsep({t("b"), t("c")}))}); }, "[a]{b c}"},
    {"NegativeIndentationWritesNoBlanks", [] { return above(t("a"), nest(-3, t("b"))); }, "a\nb"},
};

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Layout, DocumentExamples, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

// Documents of several lines, nested and overlapping in different ways.
std::vector<std::function<Doc()>> mixedDocuments() {
  // The first and last entries also serve as starting documents for the list-appending check, so a
  // change of order changes what that check covers.
  return {
      [] { return t("a"); },
      [] { return t(""); },
      [] { return Doc(); },
      [] { return nest(3, above(t("bb"), nest(2, t("c")))); },
      [] { return above(nest(4, t("x")), t("yyyyyy")); },
      [] { return besideSpace(t("P ="), ifte("b", "A", "B")); },
      [] { return nest(1, above(t(""), nest(4, t("")))); },
  };
}

TEST(DocumentLaws, CompositionsAreAssociativeWithEmptyAsUnit) {
  using Op = Doc (*)(Doc, Doc);
  // One function pointer type fits all three operators, so the same loops put each through 7 * 7 *
  // 7 = 343 triples.
  const Op ops[] = {&beside, &besideSpace, &above};
  const auto docs = mixedDocuments();
  for (Op op : ops) {
    for (const auto& a : docs) {
      EXPECT_EQ(render(op(a(), Doc())), render(a()));
      EXPECT_EQ(render(op(Doc(), a())), render(a()));
      for (const auto& b : docs) {
        for (const auto& c : docs) {
          EXPECT_EQ(render(op(op(a(), b()), c())), render(op(a(), op(b(), c()))));
        }
      }
    }
  }
}

TEST(DocumentLaws, InPlaceOperationsAgreeWithTheirValueForms) {
  const auto docs = mixedDocuments();
  for (const auto& a : docs) {
    for (const auto& b : docs) {
      Doc x = a();
      EXPECT_EQ(render(std::move(x.appendBeside(b()))), render(beside(a(), b())));
      Doc y = a();
      EXPECT_EQ(render(std::move(y.appendBesideSpace(b()))), render(besideSpace(a(), b())));
      Doc z = a();
      EXPECT_EQ(render(std::move(z.appendAbove(b()))), render(above(a(), b())));
    }
  }
  // "a" ends before column 2, so "b" shares its line and the text is "a b" before the two appends
  // extend it. Each append returns the document itself, which is what lets the calls chain.
  Doc w = above(t("a"), nest(2, t("b")));
  EXPECT_EQ(render(std::move(w.append("c").append("d"))), "a bcd");
  // Appending a list at once, after an empty document or another, with
  // empty documents among the list, is appending each in turn.
  for (const auto& a : {std::function<Doc()>([] { return Doc(); }), docs.front(), docs.back()}) {
    Doc each = a();
    std::vector<Doc> list;
    for (const auto& b : docs) {
      each.appendAbove(b());
      list.push_back(b());
      // An empty document follows every entry here but not in `each`, so the renderings match only
      // if empties leave no line behind.
      list.emplace_back();
    }
    Doc all = a();
    EXPECT_EQ(render(std::move(all.appendAboveAll(std::move(list)))), render(std::move(each)));
  }
}

TEST(DocumentLaws, LongLinesAreNeverBroken) {
  const std::string longText(5000, 'x');
  Doc d = text(longText);
  d.append(" :- ").appendBeside(parens(hcat(punctuate(t(","), {t("a"), t("b")}))));
  EXPECT_EQ(render(std::move(d)), longText + " :- (a,b)");
}

// A writer growing one document fact by fact, and a term growing to the
// right, take time in proportion to their text.
// A column of documents, some kept apart as runs, renders in pieces that
// joined by line feeds are the rendering of all of them one above another
// (none of these starts with an indented line, which above may let share
// the line before); text added below runs goes below them, and empty
// documents vanish.
TEST(DocumentColumns, RenderAsTheirDocumentsAboveOneAnother) {
  const std::function<Doc()> docs[] = {
      [] { return t("a"); },
      [] { return above(t("b"), nest(2, t("c"))); },
      [] { return Doc(); },
      [] { return t(""); },
      [] { return beside(t("x"), above(t("y"), nest(-1, t("z")))); },
  };
  constexpr std::size_t n = std::size(docs);
  // Rotating the starting index puts each document, the empty and the zero-length one included, in
  // the first, second and third place in turn.
  for (std::size_t k = 0; k < n; ++k) {
    const auto& a = docs[k];
    const auto& b = docs[(k + 1) % n];
    const auto& c = docs[(k + 2) % n];
    DocColumn column(a());
    column.appendRuns({b(), Doc(), c()});
    column.appendAbove(t("below"));
    column.appendRuns({});
    // The empty list of runs just before must not open a new bottom: the expected text has " and
    // after" on the same line as "below".
    column.bottom().append(" and after");
    column.appendRuns({a()});
    const Doc whole = above(above(above(above(a(), b()), c()), t("below and after")), a());
    EXPECT_EQ(joinLines(renderEach(std::move(column))), render(whole)) << k;
  }
  // A column with nothing in it yields no pieces at all, rather than one empty piece.
  EXPECT_EQ(renderEach(DocColumn()), std::vector<std::string>{});
}

// A file of this test's own, gone with it.
class ScratchFile {
 public:
  // The process id keeps test processes running side by side apart. Within one process the path is
  // the same for each instance, so only one may be alive at a time.
  ScratchFile()
      : path_(std::filesystem::temp_directory_path() / ("document_test." + std::to_string(::getpid()) + ".out")) {}
  ~ScratchFile() {
    // The overload taking an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  std::string path() const { return path_.string(); }
  std::string read() const {
    // Binary mode keeps line feeds as written, so the comparison is exact.
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

// A column that sends its documents to a streamed output writes what the
// same column kept renders, also when its runs are made on several threads.
TEST(DocumentColumns, StreamedColumnWritesWhatAKeptOneRenders) {
  const std::function<Doc(std::size_t)> run = [](std::size_t k) {
    // Runs 3, 8, 13 and so on up to 38 are empty, so 8 of the 40 contribute nothing. The result
    // depends on k alone, so it does not matter which thread makes a run.
    if (k % 5 == 3) return Doc();
    return above(text("run " + std::to_string(k)), nest(2, text("line")));
  };
  constexpr std::size_t kRuns = 40;
  // Both columns go through this one sequence, which mixes single documents, made runs and ready
  // runs, so any difference in the text comes from streaming.
  const auto fill = [&](DocColumn& column) {
    column.appendAbove(t("top"));
    column.appendRunsMade(kRuns, 4, [&](std::size_t k, Doc& d) { d = run(k); });
    column.appendAbove(t("between"));
    column.bottom().append(" and after");
    column.appendRunsMade(1, 1, [&](std::size_t k, Doc& d) { d = run(k); });
    column.appendRuns({t("last")});
  };
  DocColumn kept;
  fill(kept);
  ScratchFile file;
  {
    StreamedOutput sink(file.path());
    DocColumn streamed(sink);
    fill(streamed);
    // The column is finished before the sink it writes to, and the scope closes both before the
    // file is read back.
    streamed.finish();
    sink.finish();
  }
  EXPECT_EQ(file.read(), joinLines(renderEach(std::move(kept))));
}

// The first failing run's failure comes out of the column, and the output
// given up holds what replaces it.
TEST(DocumentColumns, FailingRunOfAStreamedColumnIsRaised) {
  // Declared first so that it is destroyed last, after the column and the output that use its
  // path.
  ScratchFile file;
  StreamedOutput sink(file.path());
  DocColumn column(sink);
  column.appendAbove(t("top"));
  try {
    column.appendRunsMade(16, 4, [](std::size_t k, Doc& d) {
      // Two runs fail, so the expected "run 5" shows that the lowest index decides, not whichever
      // thread throws first.
      if (k == 5 || k == 9) throw std::runtime_error("run " + std::to_string(k));
      d = t("fine");
    });
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "run 5");
  }
  // "top" was appended before the failure, yet the file must hold nothing but the replacement.
  sink.replaceAll("failed");
  EXPECT_EQ(file.read(), "failed");
}

TEST(DocumentScale, GrowingInPlaceIsLinear) {
  const auto start = std::chrono::steady_clock::now();
  Doc file;
  for (int i = 0; i < 1'000'000; ++i) {
    Doc fact = text("'fact'(");
    fact.append(std::to_string(i)).append(").");
    file.appendAbove(std::move(fact));
  }
  Doc term;
  // Each step adds 4 + 1 + 1 = 6 characters, since the nesting of x is absorbed beside text; a
  // million steps give the 6,000,000 checked below.
  for (int i = 0; i < 1'000'000; ++i) term.append("'f'(").appendBeside(nest(2, t("x"))).append(")");
  const std::string facts = render(std::move(file));
  const std::string line = render(std::move(term));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Each of the first two facts is 10 characters, and the line feed between them makes 21.
  EXPECT_EQ(facts.substr(0, 21), "'fact'(0).\n'fact'(1).");
  EXPECT_EQ(line.size(), 6'000'000u);
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
}  // namespace tarnik::support
