// Parsing in pieces gives the whole parse's module, or declines.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lexer/lexer.h"
#include "parser/module.h"
#include "parser/parser.h"
#include "parser/pieces.h"
#include "support/big_stack.h"
#include "support/text_file.h"

namespace tarnik::parser {
namespace {

namespace fs = std::filesystem;
using Module = syntax::Module<syntax::FromParser>;

// The result of one input parsed both ways. Entry i of inPieces belongs to entry i of the piece
// counts passed in, and nullopt there means that the parser in pieces declined.
struct Outcome {
  std::optional<Module> whole;                      // nullopt: the whole parse fails
  std::optional<ParseError> wholeError;             // then its error
  std::vector<std::optional<Module>> inPieces;      // per piece count asked for
};

const std::vector<std::size_t> kPieceCounts{2, 3, 5, 8};

// Runs the whole parse once, then one parse in pieces per requested count, all from the same
// tokens and start state. An empty pieceCounts leaves just the whole parse.
Outcome parseBothWays(const lexer::TokenVector& tokens, const PState& start,
                      const std::vector<std::size_t>& pieceCounts = kPieceCounts) {
  return support::withLargeStack([&] {
    Outcome o;
    {
      // The inner scope destroys this input and the parse result before the pieces run; each later
      // attempt builds its own input, so no reading position carries over.
      const TokenInput in = TokenInput::filtered(tokens);
      auto r = wrapParseError(tokens, runParser([&](const St& s) { return parseModule(s, tokens); }, in, start));
      if (auto* m = std::get_if<Module>(&r)) o.whole = std::move(*m);
      if (auto* e = std::get_if<ParseError>(&r)) o.wholeError = std::move(*e);
    }
    for (std::size_t k : pieceCounts) {
      const TokenInput in = TokenInput::filtered(tokens);
      o.inPieces.push_back(parseModuleInPieces(in, start, tokens, k));
    }
    return o;
  });
}

// Returns a copy of the token vector, but the texts stay owned by r, so r must outlive the copy. A
// lexical error in r makes std::get throw.
lexer::TokenVector tokensOf(const lexer::LexResult& r) { return std::get<lexer::TokenList>(r).tokens; }

// Checks every piece count of one input: a module in pieces only where the
// whole parse gives one, and then the very same. Counts the modules made.
std::size_t expectAgreement(const std::string& what, const lexer::TokenVector& tokens, const PState& start) {
  // Relies on the default piece counts, which is why inPieces can be indexed alongside
  // kPieceCounts below.
  const Outcome o = parseBothWays(tokens, start);
  std::size_t made = 0;
  for (std::size_t i = 0; i < kPieceCounts.size(); ++i) {
    // Declining is a permitted answer, so it is neither a failure nor counted.
    if (!o.inPieces[i]) continue;
    ++made;
    if (!o.whole) {
      ADD_FAILURE() << what << ": " << kPieceCounts[i] << " pieces give a module, the whole parse fails";
    } else if (!(*o.inPieces[i] == *o.whole)) {
      ADD_FAILURE() << what << ": " << kPieceCounts[i] << " pieces give another module than the whole parse";
    }
  }
  return made;
}

struct Row {
  const char* name;
  const char* text;
  bool piecesExpected;  // whether some piece count should be used
};

const Row kRows[] = {
    {"declarations of every kind",
     "channel a, b : {0..3}\n"
     "datatype T = X | Y.{0..1}\n"
     "P = a?x -> b!x -> P [] STOP\n"
     "f(x) = if x > 0 then <x> ^ f(x - 1) else <>\n"
     "Q = [] i : {0..3} @ a.i -> (P [| {| b |} |] SKIP)\n"
     "g(<x> ^ s) = x + g(s)\n"
     "S = {x | x <- {0..9}, x % 2 == 0}\n"
     "assert P [T= Q\n"
     "R = let h(y) = y * 2 within a!h(1) -> R\n"
     "nametype N = {0..2}\n",
     true},
    {"greater-than signs across the cuts",
     "s1 = <1, 2> ^ <x | x <- <3>, x > 2>\n"
     "t1 = <a > b>\n"
     "u1 = if 2 > 1 then <<1>> else <>\n"
     "v1 = <x | x <- s1, x > 0, x < 9>\n"
     "w1 = a > b\n",
     true},
    {"local declarations at the start of a line (every cut falls inside them)",
     "P = let\n"
     "x0 = 0\nx1 = 1\nx2 = 2\nx3 = 3\nx4 = 4\nx5 = 5\nx6 = 6\nx7 = 7\nx8 = 8\nx9 = 9\n"
     "y0 = 0\ny1 = 1\ny2 = 2\ny3 = 3\ny4 = 4\ny5 = 5\ny6 = 6\ny7 = 7\ny8 = 8\ny9 = 9\n"
     "within x0 + y9\n"
     "Q = P\n",
     false},
    {"a syntax error in a later declaration",
     "P = a -> P\n"
     "Q = b -> Q\n"
     "R = c -> \n"
     "S = d -> S\n",
     false},
    {"a declaration running on after a newline",
     "P = a -> P\n"
     "Q = (b\n"
     "-> Q)\n"
     "R = c -> R\n",
     true},
};

TEST(ParseInPieces, AgreesWithTheWholeParse) {
  for (const Row& row : kRows) {
    const lexer::LexResult lexed = lexer::lexPlain(row.text);
    ASSERT_TRUE(std::holds_alternative<lexer::TokenList>(lexed)) << row.name;
    const lexer::TokenVector tokens = tokensOf(lexed);
    const std::size_t made = expectAgreement(row.name, tokens, initialPState);
    // A true row needs a module from at least one of the four counts; a false row needs all four
    // to decline.
    if (row.piecesExpected) {
      EXPECT_GT(made, 0u) << row.name << ": no piece count was used";
    } else {
      EXPECT_EQ(made, 0u) << row.name << ": pieces must decline";
    }
    // The count is dropped here: without locations just the agreement is checked, not whether
    // pieces were used.
    expectAgreement(std::string(row.name) + " (without locations)", tokens, initialPStateNoSrcLoc);
  }
}

// The entry point cuts only large inputs, and then gives the whole parse's
// result either way: a module, or the whole parse's syntax error.
TEST(ParseInPieces, LargeInputsThroughTheEntryPoint) {
  std::string good;
  // Lines take 75 to 81 bytes as the number grows: P0 to P999 fill 78780 bytes, and 2264 more
  // lines of 81 bytes pass the 262144 limit, giving 3264 declarations in 262164 bytes.
  for (int i = 0; good.size() < (std::size_t{1} << 18); ++i) {
    const std::string k = std::to_string(i);
    good += "P" + k + " = a?x:{0..3} -> (b!x -> P" + k + " [] <1> ^ <y | y <- <x>, y > 0> == <> & STOP)\n";
  }
  std::string bad = good;
  // The offset ignores line starts: 262164 * 3 / 4 = 196623 lies inside the declaration of P2454,
  // right after its "==", so the error sits deep in the input with many good declarations on both
  // sides.
  bad.insert(bad.size() * 3 / 4, "Broken = (\n");
  for (const std::string* text : {&good, &bad}) {
    SCOPED_TRACE(text == &good ? "good" : "bad");
    const lexer::LexResult lexed = lexer::lexPlain(*text);
    const lexer::TokenVector tokens = tokensOf(lexed);
    // Without this the entry point might not cut at all, and the comparison below would prove
    // nothing about pieces.
    ASSERT_GT(pieceCountFor(TokenInput::filtered(tokens).size()), 1u);
    const Outcome o = parseBothWays(tokens, initialPState, {});
    const ParseResult viaEntry = support::withLargeStack([&] { return parse("large.csp", tokens); });
    ASSERT_EQ(o.whole.has_value(), text == &good);
    if (o.whole) {
      ASSERT_TRUE(std::holds_alternative<Module>(viaEntry));
      EXPECT_TRUE(std::get<Module>(viaEntry) == *o.whole);
    } else {
      ASSERT_TRUE(std::holds_alternative<ParseError>(viaEntry));
      EXPECT_EQ(std::get<ParseError>(viaEntry), *o.wholeError);
    }
  }
}

TEST(ParseInPieces, EveryCorpusFileAgrees) {
  const std::string corpus = TARNIK_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // Copied into a string because a later setlocale call may overwrite the buffer it returns.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  std::size_t files = 0, cut = 0;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    // Declared outside the try block so that the texts live until the end of the iteration, past
    // the comparison.
    std::optional<lexer::LexResult> lexed;  // owns the token texts
    try {
      lexed = lexer::lexInclude(path, support::readTextFile(path));
    } catch (const support::IoError&) {
      // Unreadable files, like those with lexical errors below, are left out of both totals. Files
      // that lex but fail to parse still count in files.
      continue;
    }
    if (!std::holds_alternative<lexer::TokenList>(*lexed)) continue;
    ++files;
    // A file counts as cut once, however many piece counts succeed. The final check is strict: 10
    // files need 6 cut, and a corpus with no usable file fails, as 0 is not greater than 0.
    if (expectAgreement(path, std::get<lexer::TokenList>(*lexed).tokens, initialPState) > 0) ++cut;
  }
  std::setlocale(LC_ALL, previous.c_str());
  // Most specifications are lists of declarations at the start of lines.
  EXPECT_GT(cut * 2, files) << cut << " of " << files << " files were cut";
}

}  // namespace
}  // namespace tarnik::parser
