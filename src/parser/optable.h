// Expression parsers built from operator tables.
//
// A table is a list of precedence levels, tightest first; each level lists
// infix (with associativity), prefix and postfix operators. An operator
// parser does not yield a pure combining function but an action: a parser
// run in the current state once the operands are read, so building an
// operator node can draw its node id from the state. The order in which the
// builder runs operator parsers, operands and actions therefore fixes the
// order of node ids:
//   operand with prefix p and postfix q: p, operand, q, p's action, q's action
//   left chain  x0 o1 x1 o2 x2: x0 o1 x1 act1 o2 x2 act2
//   right chain x0 o1 x1 o2 x2: x0 o1 x1 o2 x2 act2 act1
//   non-assoc   x0 o x1:        x0 o x1 act
// A level takes at most one prefix and one postfix per operand. Mixing
// associativities inside a level ends the chain before the offending
// operator and leaves "ambiguous use of a <kind> associative operator" in
// the hint. After the first operand the operator alternatives are labelled
// "operator"; the prefix and postfix choices carry the empty label.
//
// Ambiguity checks run operator parsers speculatively, from the very state
// the real run starts from. Parsers are pure functions of the state, so the
// builder runs each operator choice at most once per state and lets checks
// and real run share the reply (OperatorRuns::Shared). The outcome is the
// same as running them again (OperatorRuns::Repeated, kept as the reference).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "parser/facility.h"

namespace tarnik::parser {

enum class Assoc : std::uint8_t { AssocNone, AssocLeft, AssocRight };

// Combining actions: given the operands, a parser (normally consuming
// nothing) whose value is the combined expression.
template <class V>
using BinaryAction = std::function<Reply<V>(const St&, V, V)>;
template <class V>
using UnaryAction = std::function<Reply<V>(const St&, V)>;

template <class V>
struct Infix {
  AnyParser<BinaryAction<V>> op;
  Assoc assoc;
};
template <class V>
struct Prefix {
  AnyParser<UnaryAction<V>> op;
};
template <class V>
struct Postfix {
  AnyParser<UnaryAction<V>> op;
};

template <class V>
using OperatorEntry = std::variant<Infix<V>, Prefix<V>, Postfix<V>>;
// Levels, the first binding tightest; within a level, operators of one
// kind are tried in table order.
template <class V>
using OperatorTable = std::vector<std::vector<OperatorEntry<V>>>;

template <class V>
OperatorEntry<V> infixM(AnyParser<BinaryAction<V>> op, Assoc a) {
  return Infix<V>{std::move(op), a};
}
template <class V>
OperatorEntry<V> prefixM(AnyParser<UnaryAction<V>> op) {
  return Prefix<V>{std::move(op)};
}
template <class V>
OperatorEntry<V> postfixM(AnyParser<UnaryAction<V>> op) {
  return Postfix<V>{std::move(op)};
}

enum class OperatorRuns : std::uint8_t {
  Shared,    // each operator choice runs once per state
  Repeated,  // every check runs its choice again (reference behaviour)
};

namespace detail {

[[noreturn]] void operatorChainWithoutProgress();

inline constexpr ErrorText kOperatorLabel{"operator"};
inline constexpr ErrorText kAffixLabel{""};

// Takes the reply of a prefix or postfix choice into q, its error already
// under the empty label: a failure without consuming means "no operator" and
// leaves only its error; false when it failed after consuming (q then holds
// the failure).
template <class UA>
bool takeAffix(Reply<UA> r, Seq& q, std::optional<UA>& out) {
  if (!r.ok && !r.consumed) {
    q.take(Reply<Unit>{false, true, Unit{}, q.state(), std::move(r.err)});
    return true;
  }
  auto v = q.take(std::move(r));
  if (!v) return false;
  out = std::move(*v);
  return true;
}
// Indexed by the kinds below.
inline constexpr std::array<ErrorText, 3> kAmbiguous{
    ErrorText{"ambiguous use of a right associative operator"},
    ErrorText{"ambiguous use of a left associative operator"},
    ErrorText{"ambiguous use of a non associative operator"}};

enum Kind : int { kRight = 0, kLeft = 1, kNon = 2 };

template <class V>
class ExprBuilder {
 public:
  using BA = BinaryAction<V>;
  using UA = UnaryAction<V>;

  struct Level {
    std::array<std::vector<AnyParser<BA>>, 3> infix;  // by Kind
    std::vector<AnyParser<UA>> prefix, postfix;
  };

  ExprBuilder(const OperatorTable<V>& table, AnyParser<V> term, OperatorRuns runs)
      : term_(std::move(term)), shared_(runs == OperatorRuns::Shared) {
    for (const auto& entries : table) {
      Level lv;
      for (const auto& e : entries) {
        if (const auto* in = std::get_if<Infix<V>>(&e)) {
          const int k = in->assoc == Assoc::AssocRight ? kRight : in->assoc == Assoc::AssocLeft ? kLeft : kNon;
          lv.infix[k].push_back(in->op);
        } else if (const auto* pre = std::get_if<Prefix<V>>(&e)) {
          lv.prefix.push_back(pre->op);
        } else {
          lv.postfix.push_back(std::get<Postfix<V>>(e).op);
        }
      }
      levels_.push_back(std::move(lv));
    }
  }

  std::size_t levelCount() const { return levels_.size(); }

  // The parser of the first k levels over the term.
  Reply<V> expr(std::size_t k, const St& s) const {
    if (k == 0) return term_(s);
    return level(k - 1, s);
  }

 private:
  // The replies of the three infix choices at one state, each computed once
  // when shared. A real run takes the action out of its slot; checks read
  // only the outcome and the error, so they may come before or after it.
  struct Memo {
    const ExprBuilder* b;
    const Level* lv;
    St s;
    std::array<std::optional<Reply<BA>>, 3> slot;

    Reply<BA>& get(int k) {
      if (!slot[k] || !b->shared_) slot[k] = runChoice(lv->infix[k], s);
      return *slot[k];
    }

    // The ambiguity check of kind k: the choice under the backtracking
    // combinator, followed by a failure with the kind's message. It never
    // consumes and never succeeds; this is its error.
    Error check(int k) {
      const Reply<BA>& r = get(k);
      Error e = r.err;
      if (r.ok) e.absorb(Error::message(r.st.pos, kAmbiguous[k]));
      if (r.consumed) e.pos = s.pos;
      return e;
    }

    // The checks of the kinds other than k, merged into e. Kinds without
    // operators fail with no items, so their checks add nothing.
    void checkOthers(Error& e, int k) {
      for (int j = 0; j < 3; ++j) {
        if (j == k || (b->shared_ && lv->infix[j].empty())) continue;
        e.absorb(check(j));
      }
    }
  };

  // A reply's outcome without its value, to feed a sequence.
  static Reply<Unit> outcome(const Reply<BA>& r) { return Reply<Unit>{r.consumed, r.ok, Unit{}, r.st, r.err}; }

  // x for an action: moved once the alternative is committed (consumed), so
  // that no later alternative needs it; copied otherwise.
  static V hand(V& x, bool committed) { return committed ? std::move(x) : V(x); }

  // The prefix or postfix choice under the empty label, or the identity
  // (nullopt) when it fails without consuming. False when it failed after
  // consuming (the sequence then holds the failure).
  bool affix(const std::vector<AnyParser<UA>>& ops, Seq& q, std::optional<UA>& out) const {
    if (ops.empty() && shared_) {
      // The empty choice under the empty label: one hidden expected item.
      q.note(Error::expected(q.state().pos, kAffixLabel));
      return true;
    }
    Reply<UA> r = runChoice(ops, q.state());
    if (!r.consumed && (!r.ok || !r.err.empty())) r.err.relabel(kAffixLabel);
    return takeAffix(std::move(r), q, out);
  }

  // One operand of level k: prefix, the tighter levels, postfix, then the
  // prefix's action and the postfix's action.
  Reply<V> operand(std::size_t k, const St& s) const {
    const Level& lv = levels_[k];
    if (shared_ && lv.prefix.empty() && lv.postfix.empty()) {
      // Both choices empty: the tighter levels' operand, with the hidden
      // expected items of the two empty choices in its error, as the
      // sequence below would give.
      Reply<V> x = expr(k, s);
      if (!x.consumed) x.err.pos = s.pos;
      if (x.ok || !x.consumed) x.err.absorb(Error::expected(s.pos, kAffixLabel));
      return x;
    }
    Seq q(s);
    std::optional<UA> pre, post;
    if (!affix(lv.prefix, q, pre)) return q.fail<V>();
    auto x = q.take(expr(k, q.state()));
    if (!x) return q.fail<V>();
    if (!affix(lv.postfix, q, post)) return q.fail<V>();
    if (pre) {
      x = q.take((*pre)(q.state(), std::move(*x)));
      if (!x) return q.fail<V>();
    }
    if (post) {
      x = q.take((*post)(q.state(), std::move(*x)));
      if (!x) return q.fail<V>();
    }
    return q.ok(std::move(*x));
  }

  // operand, then the operator alternatives labelled "operator". (An
  // operand that consumed nothing has its error at s, so the sequence is
  // written out by hand.)
  Reply<V> level(std::size_t k, const St& s) const {
    Reply<V> x = operand(k, s);
    if (!x.ok) return x;
    Reply<V> a = alternatives(k, x.st, *x.value);
    if (a.consumed) return a;
    if (!a.ok || !a.err.empty()) a.err.relabel(kOperatorLabel);
    x.err.absorb(a.err);
    a.err = std::move(x.err);
    a.consumed = x.consumed;
    return a;
  }

  // right chain <|> left chain <|> non-associative step <|> x
  Reply<V> alternatives(std::size_t k, const St& s, V& x) const {
    const Level& lv = levels_[k];
    if (shared_ && lv.infix[kRight].empty() && lv.infix[kNon].empty()) {
      // Only left-associative operators, if any. When none follows, the
      // right chain and the non-associative step add nothing but the left
      // choice's own error (through the left check), so the outcome is x
      // with that error.
      if (lv.infix[kLeft].empty()) return okEmpty(s, std::move(x));
      Reply<BA> r = runChoice(lv.infix[kLeft], s);
      if (!r.ok && !r.consumed) {
        r.err.pos = s.pos;
        return Reply<V>{false, true, std::move(x), s, std::move(r.err)};
      }
      Memo m{this, &lv, s, {}};
      m.slot[kLeft] = std::move(r);
      return allAlternatives(k, s, x, m);
    }
    Memo m{this, &lv, s, {}};
    return allAlternatives(k, s, x, m);
  }

  Reply<V> allAlternatives(std::size_t k, const St& s, V& x, Memo& m) const {
    Reply<V> a = rightChain(k, s, x, m);
    if (a.consumed || a.ok) return a;
    Reply<V> b = detail::afterEmptyFailure(std::move(a.err), leftChain(k, s, x, m));
    if (b.consumed || b.ok) return b;
    Reply<V> c = detail::afterEmptyFailure(std::move(b.err), nonAssocStep(k, s, x, m));
    if (c.consumed || c.ok) return c;
    return Reply<V>{false, true, std::move(x), s, std::move(c.err)};
  }

  // op, operand z, (right chain from z <|> z), then op's action on (x, that);
  // when op fails without consuming: the left and non-associative checks.
  Reply<V> rightChain(std::size_t k, const St& s, V& x, Memo& m) const {
    Reply<V> block = rightBlock(k, s, x, m);
    if (block.ok || block.consumed) return block;
    m.checkOthers(block.err, kRight);
    return block;
  }

  Reply<V> rightBlock(std::size_t k, const St& s, V& x, Memo& m) const {
    Reply<BA>& r = m.get(kRight);
    if (!r.ok) return Reply<V>{r.consumed, false, std::nullopt, s, r.err};
    BA f = std::move(*r.value);
    Seq b(s);
    b.take(outcome(r));
    auto z = b.take(operand(k, b.state()));
    if (!z) return b.fail<V>();
    if (!b.consumed()) operatorChainWithoutProgress();
    Memo mz{this, m.lv, b.state(), {}};
    Reply<V> rest = rightChain(k, b.state(), *z, mz);
    if (!rest.consumed && !rest.ok) rest = Reply<V>{false, true, std::move(*z), b.state(), std::move(rest.err)};
    auto y = b.take(std::move(rest));
    if (!y) return b.fail<V>();
    auto v = b.take(f(b.state(), hand(x, true), std::move(*y)));
    if (!v) return b.fail<V>();
    return b.ok(std::move(*v));
  }

  // op, operand y, op's action on (x, y) at once, then the chain goes on
  // from the result; when op fails without consuming: the right and
  // non-associative checks. Written as a loop.
  Reply<V> leftChain(std::size_t k, const St& s, V& x, Memo& m) const {
    // The first link; a failure here is the chain's failure.
    std::optional<V> cur;
    Seq b(s);
    {
      Seq c(s);
      Reply<V> first = leftLink(k, s, x, m, c);
      if (!first.ok) {
        if (!first.consumed) m.checkOthers(first.err, kLeft);
        return first;
      }
      cur = b.take(std::move(first));
    }
    for (;;) {
      const St at = b.state();
      Memo mc{this, m.lv, at, {}};
      Seq c(at);
      Reply<V> next = leftLink(k, at, *cur, mc, c);
      if (!next.ok) {
        if (next.consumed) {
          b.take(std::move(next));
          return b.fail<V>();
        }
        mc.checkOthers(next.err, kLeft);
        b.note(next.err);
        return b.ok(std::move(*cur));
      }
      cur = b.take(std::move(next));
    }
  }

  // One link of a left chain from `at` in the fresh sequence c: op, operand,
  // action. Fails as the link's sequence failed; a link that succeeds
  // without consuming would repeat forever and is a fatal error.
  Reply<V> leftLink(std::size_t k, const St& at, V& x, Memo& m, Seq& c) const {
    Reply<BA>& r = m.get(kLeft);
    if (!r.ok) return Reply<V>{r.consumed, false, std::nullopt, at, r.err};
    BA f = std::move(*r.value);
    c.take(outcome(r));
    auto y = c.take(operand(k, c.state()));
    if (!y) return c.fail<V>();
    auto v = c.take(f(c.state(), hand(x, c.consumed()), std::move(*y)));
    if (!v) return c.fail<V>();
    if (!c.consumed()) operatorChainWithoutProgress();
    return c.ok(std::move(*v));
  }

  // op, operand y, then the three checks and last op's action on (x, y).
  Reply<V> nonAssocStep(std::size_t k, const St& s, V& x, Memo& m) const {
    Reply<BA>& r = m.get(kNon);
    if (!r.ok) return Reply<V>{r.consumed, false, std::nullopt, s, r.err};
    BA f = std::move(*r.value);
    Seq b(s);
    b.take(outcome(r));
    auto y = b.take(operand(k, b.state()));
    if (!y) return b.fail<V>();
    Memo my{this, m.lv, b.state(), {}};
    Error e = my.check(kRight);
    my.checkOthers(e, kRight);
    auto v = b.take(detail::afterEmptyFailure(std::move(e), f(b.state(), hand(x, b.consumed()), std::move(*y))));
    if (!v) return b.fail<V>();
    return b.ok(std::move(*v));
  }

  std::vector<Level> levels_;
  AnyParser<V> term_;
  bool shared_;
};

}  // namespace detail

// The parser of one expression over `term` (the smallest operands): level 1
// over the term, each further level over the one before. An empty table
// gives the term itself. Built once; the result may be run any number of
// times and shared.
template <class V>
AnyParser<V> buildExpressionParser(const OperatorTable<V>& table, AnyParser<V> term,
                                   OperatorRuns runs = OperatorRuns::Shared) {
  if (table.empty()) return term;
  auto b = std::make_shared<const detail::ExprBuilder<V>>(table, std::move(term), runs);
  return [b](const St& s) { return b->expr(b->levelCount(), s); };
}

}  // namespace tarnik::parser
