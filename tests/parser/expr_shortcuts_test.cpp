// The grammar's shortcuts (memo tables, gated operator tables, the single
// reading of a range's first element, dispatch on the next token) against
// the grammar read as written, on many inputs: every tree, id, location,
// state and error must agree.
#include <cstdint>
#include <string>
#include <vector>

#include "parser/expr_support.h"

namespace tarnik::expr_test {
namespace {

// A small deterministic generator (no dependence on the library's engines).
struct Rng {
  std::uint64_t x;
  std::uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Token sequences over the expression grammar's symbols, well formed or not.
TEST(ExprShortcuts, RandomTokenSequences) {
  static const char* const vocab[] = {
      "a", "b", "1", "(", ")", "{", "}", "<", ">", ",", ".", "..", "|", "<-", "->", "?", "!", ":", "[]", ";",
      "&", "+", "-", "==", "not", "and", "or", "#", "if", "then", "else", "let", "within", "=", "\\", "@",
      "CHAOS", "STOP", "[[", "]]", "{|", "|}", "[|", "|]", "|>", "[", "]", "||", "<->", "^", "|||", "f(", "true"};
  Rng rng{0x9E3779B97F4A7C15ull};
  for (int i = 0; i < 4000; ++i) {
    std::string src;
    const std::size_t n = 1 + rng.below(9);
    for (std::size_t k = 0; k < n; ++k) src += std::string(k ? " " : "") + vocab[rng.below(std::size(vocab))];
    expectSameAsWritten(parser::parseExp, src);
    if (::testing::Test::HasFailure()) return;
  }
}

// Expressions built from the grammar, so that the larger forms appear.
std::string genExp(Rng& r, int depth);
std::string genAtom(Rng& r, int depth) {
  if (depth <= 0) {
    static const char* const leaves[] = {"a", "b", "x", "1", "0x1F", "STOP", "SKIP", "true", "Events", "- 2"};
    return leaves[r.below(std::size(leaves))];
  }
  switch (r.below(17)) {
    case 0: return "(" + genExp(r, depth - 1) + ")";
    case 1: return "(" + genExp(r, depth - 1) + ", " + genExp(r, depth - 1) + ")";
    case 2: return "f(" + genExp(r, depth - 1) + ")";
    case 3: return "g(" + genExp(r, depth - 1) + ")(" + genExp(r, depth - 1) + ")";
    case 4: return "{ " + genExp(r, depth - 1) + ", " + genExp(r, depth - 1) + "}";
    case 5: return "{ " + genExp(r, depth - 1) + " .. " + genExp(r, depth - 1) + "}";
    case 6: return "<" + genExp(r, depth - 1) + ">";
    case 7: return "<" + genExp(r, depth - 1) + " | x <- " + genAtom(r, depth - 1) + ", " + genExp(r, depth - 1) + ">";
    case 8: return "{| " + genExp(r, depth - 1) + " |}";
    case 9: return "if " + genExp(r, depth - 1) + " then " + genExp(r, depth - 1) + " else " + genExp(r, depth - 1);
    case 10: return "let x = " + genExp(r, depth - 1) + " within " + genExp(r, depth - 1);
    case 11: return "\\ x @ " + genExp(r, depth - 1);
    case 12: return "- " + genAtom(r, depth - 1);
    case 13: return "#" + genAtom(r, depth - 1);
    case 14: return "c?x!" + genAtom(r, depth - 1) + " -> " + genAtom(r, depth - 1);
    case 15: return "<" + genExp(r, depth - 1) + ".." + ">";
    default: return genAtom(r, 0);
  }
}
std::string genExp(Rng& r, int depth) {
  static const char* const ops[] = {" + ", " - ", " * ", " > ", " < ", " == ", " and ", " or ", " ^ ", ".",
                                    " [] ", " ; ", " & ", " ||| ", " |~| ", " \\ ", " [> ", " /\\ "};
  std::string e = genAtom(r, depth);
  const std::size_t n = r.below(3);
  for (std::size_t k = 0; k < n; ++k) e += ops[r.below(std::size(ops))] + genAtom(r, depth - 1);
  return e;
}

TEST(ExprShortcuts, RandomExpressions) {
  Rng rng{12345};
  for (int i = 0; i < 1500; ++i) {
    const std::string src = genExp(rng, 1 + static_cast<int>(rng.below(3)));
    expectSameAsWritten(parser::parseExp, src);
    // A broken copy: the same text cut short at a blank.
    const std::size_t cut = src.rfind(' ', rng.below(src.size() + 1));
    if (cut != std::string::npos) expectSameAsWritten(parser::parseExp, src.substr(0, cut));
    if (::testing::Test::HasFailure()) return;
  }
}

// The other entry points, and the location-free parse.
TEST(ExprShortcuts, OtherEntryPoints) {
  const char* const rows[] = {"a + 1 . b == c", "a [] b . c", "<1, 2> - 1", "x > 0 & P", "f(1,)", "{x | x <- S, x > 0}",
                              "not a and b", "c?x -> P", "(f)(1)", "#s ^ t", "<a > b> - 1", ")", ""};
  for (const char* src : rows) {
    expectSameAsWritten(parser::parseExp_noProc, src);
    expectSameAsWritten(parser::parseDotExp_noPrefix, src);
    expectSameAsWritten(parser::parseCoreExp, src);
    expectSameAsWritten(parser::parseExp, src, /*forget=*/true);
  }
}

}  // namespace
}  // namespace tarnik::expr_test
