// The parser of an expression operator table whose levels hold only
// left-associative infix operators besides prefix and postfix ones (every
// table of the expression grammar), with the first tokens of each operator
// known.
//
// It behaves as buildExpressionParser (parser/optable.h) over the same table:
// the same operator parsers, operands and actions run in the same order from
// the same states, so values, node ids, consumption and states are the same;
// errors carry the same items, up to repeats that rendering drops. What it
// saves is the work of the levels where nothing happens: an operator whose
// first tokens do not include the next token is known to fail without
// consuming with that token as the unexpected item (the contract of a gated
// entry), so it is not run, and a stretch of such levels around an operand
// is passed in one step. Without the gates every one of the 21 levels would
// run all its operator parsers around every operand.
#pragma once

#include <bitset>
#include <initializer_list>
#include <vector>

#include "lexer/token.h"
#include "parser/facility.h"
#include "parser/optable.h"
#include "syntax/ast.h"

namespace tarnik::parser {

class TokenClassSet {
 public:
  TokenClassSet() = default;
  TokenClassSet(std::initializer_list<lexer::PrimToken> cs) {
    for (lexer::PrimToken c : cs) bits_.set(static_cast<std::size_t>(c));
  }
  // Whether the next token of s is of a class in the set (never at the end).
  bool admitsNext(const St& s) const { return !s.atEnd() && contains(s.next().tokenClass); }
  bool contains(lexer::PrimToken c) const { return bits_.test(static_cast<std::size_t>(c)); }
  TokenClassSet& operator|=(const TokenClassSet& o) {
    bits_ |= o.bits_;
    return *this;
  }

 private:
  std::bitset<lexer::kPrimTokenCount> bits_;
};

// An operator entry with the token classes its parser can consume first. On
// any other next token, or at the end of the input, the parser must fail
// without consuming, its error naming the next token as unexpected and
// nothing else (as a token primitive's mismatch does).
struct GatedEntry {
  OperatorEntry<syntax::LExp> entry;
  TokenClassSet first;
};
using GatedTable = std::vector<std::vector<GatedEntry>>;

// The table without its gates, for buildExpressionParser.
OperatorTable<syntax::LExp> ungated(const GatedTable& t);

// The parser of one expression over `term`; built once, shared freely. A
// level with a right- or non-associative entry is a fatal error.
AnyParser<syntax::LExp> buildGatedExpressionParser(const GatedTable& table, AnyParser<syntax::LExp> term);

}  // namespace tarnik::parser
