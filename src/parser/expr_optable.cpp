#include "parser/expr_optable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "support/fatal.h"

namespace tarnik::parser {

using syntax::LExp;

namespace {

using BA = BinaryAction<LExp>;
using UA = UnaryAction<LExp>;

// The error of an operator choice that cannot start at s: every operator's
// mismatch of the next token (one item, repeated), or no item at all when
// the choice is empty.
Error mismatch(const St& s, bool anyOperator) {
  if (!anyOperator) return Error(s.pos);
  return Error::tokenUnexpected(s.pos, s.atEnd() ? nullptr : &s.next());
}

template <class T>
Reply<T> failed(const St& s, Error e) {
  return Reply<T>{false, false, std::nullopt, s, std::move(e)};
}

// The steps below follow the builder of parser/optable.h step by step, with
// its right-associative and non-associative parts left out: in a level
// without such operators their choices are empty and their checks add no
// item.
class Engine {
 public:
  Engine(const GatedTable& table, AnyParser<LExp> term) : term_(std::move(term)) {
    for (const auto& entries : table) {
      Level lv;
      for (const GatedEntry& g : entries) {
        if (const auto* in = std::get_if<Infix<LExp>>(&g.entry)) {
          if (in->assoc != Assoc::AssocLeft) support::fatalError("parser: a gated operator table holds a level that is not left-associative");
          lv.infix.push_back(in->op);
          lv.infixFirst |= g.first;
        } else if (const auto* pre = std::get_if<Prefix<LExp>>(&g.entry)) {
          lv.prefix.push_back(pre->op);
          lv.prefixFirst |= g.first;
        } else {
          lv.postfix.push_back(std::get<Postfix<LExp>>(g.entry).op);
          lv.postfixFirst |= g.first;
        }
      }
      levels_.push_back(std::move(lv));
    }
    tabulate();
  }

  std::size_t levelCount() const { return levels_.size(); }

  // The expression of the first k levels over the term.
  Reply<LExp> parse(std::size_t k, const St& s) const {
    if (k == 0) return term_(s);
    // The operands of levels k-1, k-2, ... all begin at s. Those whose prefix
    // operators cannot start there take none; the first one that can is read
    // whole, and the levels above it wrap its result.
    const std::size_t lo = descent_[k][classOf(s)];
    return wrap(lo, k, s, lo == 0 ? term_(s) : level(lo - 1, s));
  }

 private:
  struct Level {
    std::vector<AnyParser<BA>> infix;
    std::vector<AnyParser<UA>> prefix, postfix;
    TokenClassSet infixFirst, prefixFirst, postfixFirst;
  };

  // The next token's class, or one past the last class at the end.
  static constexpr std::size_t kEnd = lexer::kPrimTokenCount;
  static std::size_t classOf(const St& s) { return s.atEnd() ? kEnd : static_cast<std::size_t>(s.next().tokenClass); }
  using PerClass = std::array<std::uint8_t, kEnd + 1>;

  // The gates as tables, so that passing levels costs one look-up:
  //   descent_[k][c]  for an operand of the first k levels at a token of
  //                   class c: one past the highest level whose prefix
  //                   operators can start there (0: none can);
  //   active_[j][c]   the first level from j on whose postfix or infix
  //                   operators can start at c (the level count: none);
  //   counts of the levels before j with prefix, with postfix or infix,
  //   and with infix operators.
  void tabulate() {
    const std::size_t n = levels_.size();
    if (n > 255) support::fatalError("parser: a gated operator table has too many levels");
    auto admits = [](const TokenClassSet& t, std::size_t c) { return c != kEnd && t.contains(static_cast<lexer::PrimToken>(c)); };
    descent_.assign(n + 1, PerClass{});
    active_.assign(n + 1, PerClass{});
    for (std::size_t c = 0; c <= kEnd; ++c) {
      for (std::size_t k = 0; k <= n; ++k) {
        std::size_t lo = k;
        while (lo > 0 && !admits(levels_[lo - 1].prefixFirst, c)) --lo;
        descent_[k][c] = static_cast<std::uint8_t>(lo);
      }
      active_[n][c] = static_cast<std::uint8_t>(n);
      for (std::size_t j = n; j-- > 0;) {
        const bool here = admits(levels_[j].postfixFirst, c) || admits(levels_[j].infixFirst, c);
        active_[j][c] = here ? static_cast<std::uint8_t>(j) : active_[j + 1][c];
      }
    }
    withPrefix_.assign(n + 1, 0);
    withOperator_.assign(n + 1, 0);
    withInfix_.assign(n + 1, 0);
    for (std::size_t j = 0; j < n; ++j) {
      withPrefix_[j + 1] = withPrefix_[j] + (levels_[j].prefix.empty() ? 0 : 1);
      withOperator_[j + 1] = withOperator_[j] + (levels_[j].postfix.empty() && levels_[j].infix.empty() ? 0 : 1);
      withInfix_[j + 1] = withInfix_[j] + (levels_[j].infix.empty() ? 0 : 1);
    }
  }

  // The prefix or postfix choice under the empty label, or none when it
  // fails without consuming; false when it failed after consuming (q then
  // holds the failure).
  static bool affix(const std::vector<AnyParser<UA>>& ops, const TokenClassSet& first, Seq& q, std::optional<UA>& out) {
    Reply<UA> r = first.admitsNext(q.state()) ? runChoice(ops, q.state()) : failed<UA>(q.state(), mismatch(q.state(), !ops.empty()));
    if (!r.consumed && (!r.ok || !r.err.empty())) r.err = r.err.labelled(detail::kAffixLabel);
    return detail::takeAffix(std::move(r), q, out);
  }

  // One operand of level k: prefix, the tighter levels, postfix, then the
  // prefix's action and the postfix's.
  Reply<LExp> operand(std::size_t k, const St& s) const {
    const Level& lv = levels_[k];
    Seq q(s);
    std::optional<UA> pre, post;
    if (!affix(lv.prefix, lv.prefixFirst, q, pre)) return q.fail<LExp>();
    auto x = q.take(parse(k, q.state()));
    if (!x) return q.fail<LExp>();
    return finishOperand(k, q, std::move(*x), std::move(pre));
  }

  Reply<LExp> finishOperand(std::size_t k, Seq& q, LExp x, std::optional<UA> pre) const {
    const Level& lv = levels_[k];
    std::optional<UA> post;
    if (!affix(lv.postfix, lv.postfixFirst, q, post)) return q.fail<LExp>();
    std::optional<LExp> v(std::move(x));
    if (pre) {
      v = q.take((*pre)(q.state(), std::move(*v)));
      if (!v) return q.fail<LExp>();
    }
    if (post) {
      v = q.take((*post)(q.state(), std::move(*v)));
      if (!v) return q.fail<LExp>();
    }
    return q.ok(std::move(*v));
  }

  // Level k from s: an operand, then under the label "operator" the chain of
  // the level's operators, or the operand alone.
  Reply<LExp> level(std::size_t k, const St& s) const { return chainAfter(k, s, operand(k, s)); }

  Reply<LExp> chainAfter(std::size_t k, const St& s, Reply<LExp> operandReply) const {
    Seq q(s);
    auto x = q.take(std::move(operandReply));
    if (!x) return q.fail<LExp>();
    Reply<LExp> a = alternatives(k, q.state(), *x);
    if (!a.consumed && (!a.ok || !a.err.empty())) a.err = a.err.labelled(detail::kOperatorLabel);
    auto v = q.take(std::move(a));
    if (!v) return q.fail<LExp>();
    return q.ok(std::move(*v));
  }

  // Level k around `inner`, the reply of the tighter levels from s, whose
  // prefix operators could not start at s.
  Reply<LExp> levelAround(std::size_t k, const St& s, Reply<LExp> inner) const {
    const Level& lv = levels_[k];
    Seq q(s);
    q.take(Reply<Unit>{false, true, Unit{}, s, mismatch(s, !lv.prefix.empty()).labelled(detail::kAffixLabel)});
    auto x = q.take(std::move(inner));
    if (!x) return chainAfter(k, s, q.fail<LExp>());
    return chainAfter(k, s, finishOperand(k, q, std::move(*x), std::nullopt));
  }

  // Levels lo..k-1 around r, the reply of the first lo levels from s.
  Reply<LExp> wrap(std::size_t lo, std::size_t k, const St& s, Reply<LExp> r) const {
    std::size_t j = lo;
    if (!r.ok && !r.consumed && j < k) {
      // Each level's operand puts its prefix's mismatch (under the empty
      // label) before the failure, the outermost first.
      Error e = mismatch(s, withPrefix_[k] > withPrefix_[j]);
      e.relabel(detail::kAffixLabel);
      e.absorb(r.err);
      return failed<LExp>(s, std::move(e));
    }
    while (j < k) {
      if (!r.ok && r.consumed) return r;  // every level passes it on unchanged
      if (!r.ok || !r.consumed) {
        r = levelAround(j, s, std::move(r));
        ++j;
        continue;
      }
      const std::size_t until = std::min<std::size_t>(active_[j][classOf(r.st)], k);
      if (until == j) {
        r = levelAround(j, s, std::move(r));
        ++j;
        continue;
      }
      // A stretch of levels where no operator can follow the operand: each
      // drops its prefix's mismatch (the operand consumed) and adds its
      // postfix's (under the empty label) and its operators' (under
      // "operator"), all naming the next token. One merge gives the same items.
      if (withOperator_[until] > withOperator_[j]) r.err.absorb(mismatch(r.st, true));
      r.err.absorb(Error::expected(r.st.pos, detail::kAffixLabel));
      if (withInfix_[until] > withInfix_[j]) r.err.absorb(Error::expected(r.st.pos, detail::kOperatorLabel));
      j = until;
    }
    return r;
  }

  // After the operand x at s: the left chain, or x alone.
  Reply<LExp> alternatives(std::size_t k, const St& s, LExp& x) const {
    const Level& lv = levels_[k];
    if (!lv.infixFirst.admitsNext(s)) return Reply<LExp>{false, true, std::move(x), s, mismatch(s, !lv.infix.empty())};
    Reply<BA> r = runChoice(lv.infix, s);
    // The right chain fails without consuming, carrying the check of the
    // left-associative operators.
    Error check = r.ok ? merge(r.err, Error::message(r.st.pos, detail::kAmbiguous[detail::kLeft])) : r.err;
    if (r.consumed) check.pos = s.pos;
    Error acc = merge(Error(s.pos), check);
    Reply<LExp> b = leftChain(k, s, x, std::move(r));
    if (b.consumed) return b;
    b.err = merge(acc, b.err);
    if (b.ok) return b;
    return Reply<LExp>{false, true, std::move(x), s, merge(b.err, Error(s.pos))};
  }

  // op, operand, op's action at once, then again from the result.
  Reply<LExp> leftChain(std::size_t k, const St& s, LExp& x, Reply<BA> first) const {
    const Level& lv = levels_[k];
    std::optional<LExp> cur;
    Seq b(s);
    {
      Seq c(s);
      Reply<LExp> link = leftLink(k, s, x, std::move(first), c);
      if (!link.ok) {
        if (link.consumed) return link;
        return failed<LExp>(s, std::move(link.err));
      }
      cur = b.take(std::move(link));
    }
    for (;;) {
      const St at = b.state();
      Reply<BA> r = lv.infixFirst.admitsNext(at) ? runChoice(lv.infix, at) : failed<BA>(at, mismatch(at, true));
      Seq c(at);
      Reply<LExp> next = leftLink(k, at, *cur, std::move(r), c);
      if (!next.ok) {
        if (next.consumed) {
          b.take(std::move(next));
          return b.fail<LExp>();
        }
        b.take(Reply<Unit>{false, true, Unit{}, at, std::move(next.err)});
        return b.ok(std::move(*cur));
      }
      cur = b.take(std::move(next));
    }
  }

  Reply<LExp> leftLink(std::size_t k, const St& at, LExp& x, Reply<BA> r, Seq& c) const {
    if (!r.ok) return Reply<LExp>{r.consumed, false, std::nullopt, at, std::move(r.err)};
    BA f = std::move(*r.value);
    c.take(Reply<Unit>{r.consumed, true, Unit{}, r.st, r.err});
    auto y = c.take(operand(k, c.state()));
    if (!y) return c.fail<LExp>();
    auto v = c.take(f(c.state(), c.consumed() ? std::move(x) : LExp(x), std::move(*y)));
    if (!v) return c.fail<LExp>();
    if (!c.consumed()) detail::operatorChainWithoutProgress();
    return c.ok(std::move(*v));
  }

  std::vector<Level> levels_;
  std::vector<PerClass> descent_, active_;
  std::vector<int> withPrefix_, withOperator_, withInfix_;
  AnyParser<LExp> term_;
};

}  // namespace

OperatorTable<LExp> ungated(const GatedTable& t) {
  OperatorTable<LExp> out;
  for (const auto& entries : t) {
    std::vector<OperatorEntry<LExp>> level;
    for (const GatedEntry& g : entries) level.push_back(g.entry);
    out.push_back(std::move(level));
  }
  return out;
}

AnyParser<LExp> buildGatedExpressionParser(const GatedTable& table, AnyParser<LExp> term) {
  auto e = std::make_shared<const Engine>(table, std::move(term));
  return [e](const St& s) { return e->parse(e->levelCount(), s); };
}

}  // namespace tarnik::parser
