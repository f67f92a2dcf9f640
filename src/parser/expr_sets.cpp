// Sets, closure sets, ranges, comprehensions, sequences and the
// greater-than rule that decides which ">" closes a sequence.
#include <utility>

#include "parser/expr_memo.h"
#include "parser/expressions.h"
#include "parser/labeling.h"
#include "parser/patterns.h"
#include "parser/primitives.h"
#include "syntax/walk.h"

namespace tarnik::parser {

using lexer::PrimToken;
using lexer::Token;
using syntax::Exp;
using syntax::LCompGen;
using syntax::Range;
using syntax::SrcLoc;

namespace {

constexpr ErrorText kGtNotFollowed{"Gt token not followed by an expression"};
constexpr ErrorText kGtBelongsToSequence{"(Gt token belongs to sequence expression)"};

bool nextIs(const St& s, PrimToken c) { return !s.atEnd() && s.next().tokenClass == c; }

// range, tried as written: closed, else open, else the enumeration; the
// first element is read by each form again.
Reply<Range> rangeAsWritten(const St& s) {
  auto closed = [](const St& t) -> Reply<Range> {
    Seq q(t);
    auto from = q(parseDotExp_noPrefix);
    if (!from) return q.fail<Range>();
    if (!q(tokenOfClass(PrimToken::T_dotdot))) return q.fail<Range>();
    auto to = q(parseDotExp_noPrefix);
    if (!to) return q.fail<Range>();
    return q.ok(Range{syntax::RangeClosed{std::move(*from), std::move(*to)}});
  };
  auto open = [](const St& t) -> Reply<Range> {
    Seq q(t);
    auto from = q(parseDotExp_noPrefix);
    if (!from) return q.fail<Range>();
    if (!q(tokenOfClass(PrimToken::T_dotdot))) return q.fail<Range>();
    return q.ok(Range{syntax::RangeOpen{std::move(*from)}});
  };
  auto enumeration = map(sepBy(parseDotExp_noPrefix, tokenOfClass(PrimToken::T_comma)),
                         [](std::vector<LExp>&& xs) { return Range{syntax::RangeEnum{std::move(xs)}}; });
  return choice(attempt(closed), attempt(open), enumeration)(s);
}

}  // namespace

Reply<Range> parseRange(const St& s) {
  // The three forms all begin with the same element, read from the same
  // state, so it is read once and the form chosen on what follows:
  //  - it fails after consuming: the closed and open forms backtrack, and
  //    the enumeration fails with that very failure;
  //  - it fails without consuming: all three fail on it (each merging its
  //    error), and the enumeration takes the empty list with those errors;
  //  - ".." follows and a second element is read: the closed range;
  //  - ".." follows but no second element: the closed form backtracks and
  //    the open one succeeds after the "..", dropping the closed form's error;
  //  - anything else follows: both range forms backtrack at that token, and
  //    the enumeration goes on after its first element.
  // Each case is the result of the forms as written, with the same values,
  // node ids, states and errors. An element that succeeds without consuming
  // never occurs; if it did, the forms would be read as written.
  if (!shortcutsOn(s)) return rangeAsWritten(s);
  Reply<LExp> first = parseDotExp_noPrefix(s);
  if (!first.ok) {
    if (first.consumed) return first.failureAs<Range>();
    const Error each = merge(Error(s.pos), first.err);
    return Reply<Range>{false, true, Range{syntax::RangeEnum{}}, s, merge(merge(each, each), each)};
  }
  if (!first.consumed) return rangeAsWritten(s);
  const bool ranged = nextIs(first.st, PrimToken::T_dotdot);
  Seq q(s);
  LExp from = std::move(*q.take(std::move(first)));
  if (ranged) {
    q(tokenOfClass(PrimToken::T_dotdot));
    Reply<LExp> to = parseDotExp_noPrefix(q.state());
    if (!to.ok) return q.ok(Range{syntax::RangeOpen{std::move(from)}});
    auto upper = q.take(std::move(to));
    return q.ok(Range{syntax::RangeClosed{std::move(from), std::move(*upper)}});
  }
  auto rest = q(many(then(tokenOfClass(PrimToken::T_comma), parseDotExp_noPrefix)));
  if (!rest) return q.fail<Range>();
  std::vector<LExp> elems;
  elems.reserve(rest->size() + 1);
  elems.push_back(std::move(from));
  for (LExp& e : *rest) elems.push_back(std::move(e));
  return q.ok(Range{syntax::RangeEnum{std::move(elems)}});
}

Reply<RangeWithComprehension> parseRangeWithComprehension(const St& s) {
  Seq q(s);
  auto range = q(mkLabeledNode(parseRange));
  if (!range) return q.fail<RangeWithComprehension>();
  auto comp = q(optionMaybe(parseComprehension));
  if (!comp) return q.fail<RangeWithComprehension>();
  return q.ok(RangeWithComprehension{std::move(*range), std::move(*comp)});
}

Reply<LExp> parseSetExp(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_openBrace))) return q.fail<Exp>();
    auto contents = q(parseRangeWithComprehension);
    if (!contents) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_closeBrace))) return q.fail<Exp>();
    return q.ok(Exp{syntax::SetExp{std::move(contents->range), std::move(contents->comprehension)}});
  })(s);
}

Reply<LExp> parseClosure(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_openPBrace))) return q.fail<Exp>();
    auto elems = q(sepBy(parseExp, tokenOfClass(PrimToken::T_comma)));
    if (!elems) return q.fail<Exp>();
    auto comp = q(optionMaybe(parseComprehension));
    if (!comp) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_closePBrace))) return q.fail<Exp>();
    if (*comp) return q.ok(Exp{syntax::ClosureComprehension{std::pair{std::move(*elems), std::move(**comp)}}});
    return q.ok(Exp{syntax::Closure{std::move(*elems)}});
  })(s);
}

// --- Comprehensions -------------------------------------------------------------

Reply<std::vector<LCompGen>> parseComprehension(const St& s) {
  return then(tokenOfClass(PrimToken::T_mid), sepBy(parseCompItem, tokenOfClass(PrimToken::T_comma)))(s);
}

Reply<LCompGen> parseGuard(const St& s) {
  return mkLabeledNode(map(parseDotExp_noPrefix, [](LExp&& e) { return syntax::CompGen{syntax::Guard{std::move(e)}}; }))(s);
}

Reply<LCompGen> parseCompItem(const St& s) {
  auto generator = mkLabeledNode([](const St& t) -> Reply<syntax::CompGen> {
    Seq q(t);
    auto pat = q(parsePattern);
    if (!pat) return q.fail<syntax::CompGen>();
    if (!q(tokenOfClass(PrimToken::T_leftarrow))) return q.fail<syntax::CompGen>();
    auto from = q(parseDotExp_noPrefix);
    if (!from) return q.fail<syntax::CompGen>();
    return q.ok(syntax::CompGen{syntax::Generator{std::move(*pat), std::move(*from)}});
  });
  return alt(attempt(std::move(generator)), parseGuard)(s);
}

// --- Sequences and ">" ------------------------------------------------------------

namespace {

Reply<LExp> sequenceAsWritten(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_lt))) return q.fail<Exp>();
    const St afterLt = q.state();
    Reply<RangeWithComprehension> first = parseRangeWithComprehension(afterLt);
    const bool closes = first.ok && nextIs(first.st, PrimToken::T_gt);
    if (!first.ok || closes) {
      auto contents = q.take(std::move(first));
      if (!contents) return q.fail<Exp>();
      q(tokenOfClass(PrimToken::T_gt));
      return q.ok(Exp{syntax::ListExp{std::move(contents->range), std::move(contents->comprehension)}});
    }
    // The closing ">" was taken as an operator: read the contents again from
    // just after "<", with the counter as it was there and a bound under
    // which fewer ">" become operators than the first reading took.
    St again = afterLt;
    again.u.gtLimit = first.st.u.gtCounter;
    auto contents = q.take(parseRangeWithComprehension(again));
    if (!contents) return q.fail<Exp>();
    PState restored = q.state().u;
    restored.gtLimit = afterLt.u.gtLimit;
    q.setUser(restored);
    if (!q(tokenOfClass(PrimToken::T_gt))) return q.fail<Exp>();
    return q.ok(Exp{syntax::ListExp{std::move(contents->range), std::move(contents->comprehension)}});
  })(s);
}

}  // namespace

Reply<LExp> parseSequence(const St& s) {
  // A sequence that is read twice reads every sequence inside it twice, so
  // nested ones cost twice per level. A sequence's reading depends on the
  // position and the ">" headroom (expr_memo.h) and otherwise only on the
  // node id supply and the counter, by offset: every node of it is made by
  // the reading, every ">" it takes raises the counter once, and it leaves
  // the bound as it found it. So a reading is kept, and reused from an
  // equal position and headroom with its ids and count moved by the
  // difference.
  ExprMemo& memo = exprMemo(s);
  if (!memo.enabled || !nextIs(s, PrimToken::T_lt)) return sequenceAsWritten(s);
  const MemoKey key = memoKey(s);
  if (auto it = memo.sequences.find(key); it != memo.sequences.end()) {
    Reply<LExp> r = it->second.reply;
    if (!r.ok) return r;
    const std::int64_t ids = s.u.nodeIdSupply - it->second.nodeIdSupply;
    if (ids != 0) {
      r.value = syntax::rewriteBottomUp<syntax::NodeId>(std::move(*r.value), [ids](const syntax::NodeId& n) {
        return std::optional<syntax::NodeId>(syntax::NodeId{n.unNodeId + ids});
      });
    }
    r.st.u.nodeIdSupply += ids;
    r.st.u.gtCounter += s.u.gtCounter - it->second.gtCounter;
    r.st.u.gtLimit = s.u.gtLimit;
    return r;
  }
  Reply<LExp> r = sequenceAsWritten(s);
  memo.sequences.emplace(key, SequenceReading{s.u.nodeIdSupply, s.u.gtCounter, r});
  return r;
}

namespace {

// gtCheck, as written: from the state right after a ">", with the counter
// raised, an expression must follow (looked ahead, then put back), and the
// bound of a second reading must leave room for this ">".
Reply<Unit> gtCheckAsWritten(const St& counted) {
  Reply<LExp> next = lookAhead(parseExp)(counted);
  if (!next.ok) {
    if (next.consumed) return next.failureAs<Unit>();
    return Reply<Unit>{false, false, std::nullopt, counted, merge(next.err, Error::message(counted.pos, kGtNotFollowed))};
  }
  const PState& u = counted.u;
  if (u.gtLimit && !(u.gtCounter < *u.gtLimit))
    return Reply<Unit>{false, false, std::nullopt, counted, merge(next.err, Error::message(counted.pos, kGtBelongsToSequence))};
  return Reply<Unit>{false, true, Unit{}, counted, std::move(next.err)};
}

Reply<Unit> gtCheck(const St& afterGt) {
  // Read naively every ">" re-reads the rest of the expression, and the
  // re-readings nest: a guarded choice of twenty branches would take hours.
  // The outcome depends only on the position and the ">" headroom
  // (expr_memo.h); the look-ahead puts the state back whatever it built, and
  // on success the state is the one after the ">" with the counter raised,
  // which the caller supplies again. So the outcome is kept per parse.
  St counted = afterGt;
  counted.u.gtCounter += 1;
  ExprMemo& memo = exprMemo(afterGt);
  if (!memo.enabled) return gtCheckAsWritten(counted);
  const MemoKey key = memoKey(afterGt);
  if (auto it = memo.gtCheck.find(key); it != memo.gtCheck.end()) {
    const MemoOutcome& o = it->second;
    return Reply<Unit>{o.consumed, o.ok, o.ok ? std::optional<Unit>(Unit{}) : std::nullopt, counted, o.err};
  }
  Reply<Unit> r = gtCheckAsWritten(counted);
  memo.gtCheck.emplace(key, MemoOutcome{r.consumed, r.ok, r.err});
  return r;
}

bool holdsTokens(const SrcLoc& l) {
  return std::holds_alternative<syntax::TokSpan>(l.alt) || std::holds_alternative<syntax::TokPos>(l.alt);
}

// The comparison spans from its left operand's first token to its right
// operand's last, where both have tokens; otherwise the joined location.
SrcLoc gtLocation(const LExp& a, const LExp& b, const PState& u) {
  if (u.forgetSrcLoc) return SrcLoc{};
  if (holdsTokens(a.srcLoc()) && holdsTokens(b.srcLoc()))
    return syntax::mkTokSpan(syntax::getStartToken(a.srcLoc()), syntax::getEndToken(b.srcLoc()));
  return syntax::srcLocFromTo(a.srcLoc(), b.srcLoc());
}

}  // namespace

Reply<BinaryAction<LExp>> parseGtOp(const St& s) {
  using Action = BinaryAction<LExp>;
  const Token& start = peekToken(s);
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_gt))) return q.fail<Action>();
  if (!q.take(gtCheck(q.state()))) {
    // Backtracks as a whole: the ">" stays for the enclosing production.
    Reply<Action> r = q.fail<Action>();
    r.consumed = false;
    r.err.pos = s.pos;
    return r;
  }
  PState u = q.state().u;
  SrcLoc loc = spanFrom(start, u);
  const std::int64_t id = takeNodeId(u);
  q.setUser(u);
  syntax::LBuiltIn op{syntax::mkNodeId(id), std::move(loc), syntax::BuiltIn{syntax::Const::F_GT}};
  Action f = [op = std::move(op)](const St& t, LExp a, LExp b) {
    SrcLoc l = gtLocation(a, b, t.u);
    return labelHere(t, std::move(l), Exp{syntax::Fun2{op, std::move(a), std::move(b)}});
  };
  return q.ok(std::move(f));
}

}  // namespace tarnik::parser
