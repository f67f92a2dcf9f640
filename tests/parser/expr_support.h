// Helpers of the expression tests: one production over a snippet, with the
// grammar's shortcuts (memo tables, gated operator tables, dispatch on the
// next token) or read as written, and the comparison of the two readings.
#pragma once

#include <memory>
#include <initializer_list>
#include <string>

#include "parser/expr_memo.h"
#include "parser/expressions.h"
#include "parser/grammar_support.h"

namespace tarnik::expr_test {

using grammar_test::dump;
using grammar_test::dumpLoc;
using grammar_test::errorLine;
using grammar_test::lexText;
using parser::Reply;

template <class T>
struct ExprRun {
  lexer::TokenList tokens;
  std::unique_ptr<parser::TokenInput> input;
  Reply<T> reply;

  bool ok() const { return reply.ok; }
  // The filtered tokens the production consumed.
  std::size_t used() const { return reply.ok ? reply.st.idx : 0; }
  std::string error() const { return errorLine(parser::toParseError(tokens.tokens, reply.err)); }
  // The tree with ids and locations (and what is left unread), or the error
  // with "+" when the failure consumed input.
  std::string outcome() const {
    if (!reply.ok) return std::string(reply.consumed ? "FAIL+ " : "FAIL ") + error();
    std::string s = dumpLoc(*reply.value);
    if (used() != input->size()) s += " rest " + std::to_string(input->size() - used());
    return s;
  }
  // The hint a success leaves, as the report would show it.
  std::string hint() const { return errorLine(parser::toParseError(tokens.tokens, reply.err)); }
};

struct Options {
  bool forgetSrcLoc = false;
  bool shortcuts = true;
};

template <class P>
auto runExpr(const P& p, const std::string& src, Options o = {}) {
  using T = parser::ParserValue<P>;
  ExprRun<T> r;
  r.tokens = lexText(src);
  r.input = std::make_unique<parser::TokenInput>(parser::TokenInput::filtered(r.tokens.tokens));
  parser::setExpressionShortcuts(*r.input, o.shortcuts);
  r.reply = p(parser::startState(*r.input, o.forgetSrcLoc ? parser::initialPStateNoSrcLoc : parser::initialPState));
  return r;
}

// parseExp over a snippet: its outcome.
inline std::string expOutcome(const std::string& src, Options o = {}) { return runExpr(parser::parseExp, src, o).outcome(); }

// The shortcuts and the reading as written agree on everything a caller can
// see: success, consumption, the value (ids and locations included), the
// state after it (position, lastTok, counters) and the rendered error or hint
// with its position.
template <class P>
void expectSameAsWritten(const P& p, const std::string& src, bool forget = false) {
  auto fast = runExpr(p, src, {forget, true});
  auto slow = runExpr(p, src, {forget, false});
  ASSERT_EQ(fast.reply.ok, slow.reply.ok) << src;
  EXPECT_EQ(fast.reply.consumed, slow.reply.consumed) << src;
  EXPECT_EQ(fast.error(), slow.error()) << src;
  if (fast.reply.ok && slow.reply.ok) {
    EXPECT_TRUE(*fast.reply.value == *slow.reply.value) << src << "\n" << dumpLoc(*fast.reply.value) << "\n"
                                                       << dumpLoc(*slow.reply.value);
    EXPECT_EQ(fast.reply.st.idx, slow.reply.st.idx) << src;
    EXPECT_TRUE(fast.reply.st.pos == slow.reply.st.pos) << src;
    EXPECT_TRUE(*fast.reply.st.u.lastTok == *slow.reply.st.u.lastTok) << src;
    EXPECT_EQ(fast.reply.st.u.gtCounter, slow.reply.st.u.gtCounter) << src;
    EXPECT_EQ(fast.reply.st.u.gtLimit, slow.reply.st.u.gtLimit) << src;
    EXPECT_EQ(fast.reply.st.u.nodeIdSupply, slow.reply.st.u.nodeIdSupply) << src;
    EXPECT_EQ(fast.reply.err.empty(), slow.reply.err.empty()) << src;
  }
}

// One table row: a snippet and its outcome.
struct Row {
  const char* src;
  const char* outcome;
};

// Reads each row's snippet with p, checks its outcome, and checks that the
// shortcuts agree with the reading as written.
template <class P>
void checkRows(const P& p, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(runExpr(p, row.src).outcome(), row.outcome) << row.src;
    expectSameAsWritten(p, row.src);
  }
}

inline void checkRows(std::initializer_list<Row> rows) { checkRows(parser::parseExp, rows); }

}  // namespace tarnik::expr_test
