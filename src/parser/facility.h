// The parser-combinator facility every production runs on.
//
// A parser is any callable `Reply<T>(const St&)`. A run ends in one of four
// outcomes: success or failure, after consuming tokens or without. A success
// carries its value, the new state and an error hint (what would be reported
// if the parse cannot continue there); a failure carries its error. The
// state is a plain value (token index, position, PState), so backtracking is
// a copy and a failed alternative leaves nothing behind.
//
// Rules the combinators keep (they fix which alternative wins and the text
// of every syntax error):
//  - sequence: the next step runs from the state the last one left; a step
//    that consumes replaces the collected error, one that consumes nothing
//    merges its error into it;
//  - merge keeps the first error's position and appends the second's items;
//  - alternative: the second runs only when the first failed without
//    consuming, from the same start state; two empty outcomes merge;
//  - labels replace the expected items of an outcome that consumed nothing.
//
// Error items are cheap until rendered: a kind and a pointer to a static
// text or a token; merging is O(1). Texts are formatted only when a
// ParseError is made (parser/parse_error.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lexer/token.h"
#include "parser/pstate.h"
#include "syntax/node_arena.h"

namespace tarnik::parser {

// The value of a parser that yields nothing.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// Where a parse stands. Before any token is matched: line 1, column 1. After
// a token is matched: line -1 and column = its tokenId. `tokenIndex` names
// that token by its index in the complete (unfiltered, spliced) token list,
// or -1 before any match; token ids restart in every included file, the
// index does not.
struct Pos {
  std::int32_t line = 1;
  std::int32_t col = 1;
  std::int32_t tokenIndex = -1;
  bool operator==(const Pos&) const = default;
};

// The four kinds of error item, in rank order.
enum class ItemKind : std::uint8_t { TokenUnexpected, Unexpected, Expected, Message };

namespace detail {
// A persistent, reference-counted sequence of error items: a leaf holding
// one item, or the concatenation of two sequences. Single-threaded counts;
// immortal nodes (static texts) are never counted or freed.
struct ItemNode {
  const ItemNode* left = nullptr;  // set (with right) for a concatenation
  const ItemNode* right = nullptr;
  const lexer::Token* tok = nullptr;  // leaf naming a token: 'text'
  std::string_view text;              // leaf text otherwise
  mutable std::uint32_t refs = 1;
  bool immortal = false;
  bool ownsText = false;
};

class ItemSeq {
 public:
  ItemSeq() = default;
  explicit ItemSeq(const ItemNode* adopted) : n_(adopted) {}
  ItemSeq(const ItemSeq& o) : n_(o.n_) { retain(n_); }
  ItemSeq(ItemSeq&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
  ItemSeq& operator=(const ItemSeq& o) {
    retain(o.n_);
    release(n_);
    n_ = o.n_;
    return *this;
  }
  ItemSeq& operator=(ItemSeq&& o) noexcept {
    if (this != &o) {
      release(n_);
      n_ = std::exchange(o.n_, nullptr);
    }
    return *this;
  }
  ~ItemSeq() { release(n_); }

  const ItemNode* get() const { return n_; }
  explicit operator bool() const { return n_ != nullptr; }

  static ItemSeq concat(const ItemSeq& a, const ItemSeq& b);

 private:
  static void retain(const ItemNode* n) {
    if (n && !n->immortal) ++n->refs;
  }
  static void release(const ItemNode* n) {
    if (n && !n->immortal && --n->refs == 0) destroy(n);
  }
  static void destroy(const ItemNode* n);

  const ItemNode* n_ = nullptr;
};
}  // namespace detail

// A text used as a label or message, made once and shared by every error
// that carries it. Declare as a static: `static const ErrorText kExp{"expression"};`.
class ErrorText {
 public:
  constexpr explicit ErrorText(std::string_view text) : node_{nullptr, nullptr, nullptr, text, 1, true, false} {}
  ErrorText(const ErrorText&) = delete;
  ErrorText& operator=(const ErrorText&) = delete;

  std::string_view text() const { return node_.text; }
  const detail::ItemNode* node() const { return &node_; }

 private:
  detail::ItemNode node_;
};

// An error value: a position and items of the four kinds. Items of one kind
// keep their order; across kinds only the rank order is ever observed (the
// rendering sorts by rank), so they are stored per kind. Only the first
// token-unexpected item is ever shown, so only that one is kept.
class Error {
 public:
  Pos pos;

  Error() = default;
  explicit Error(Pos p) : pos(p) {}

  // A token-unexpected item naming `t`, or the end of the input when t is null.
  static Error tokenUnexpected(Pos p, const lexer::Token* t);
  static Error unexpected(Pos p, const lexer::Token& t);
  static Error expected(Pos p, const ErrorText& label);
  static Error message(Pos p, const ErrorText& msg);
  static Error message(Pos p, std::string msg);

  // True when the error has no item at all (an item with empty text counts).
  bool empty() const { return tKind_ == TKind::None && !hiddenExpected_ && !u_ && !e_ && !m_; }

  // The same items at another position.
  Error at(Pos p) const {
    Error e = *this;
    e.pos = p;
    return e;
  }

  // Every expected item removed and `label` put in their place.
  Error labelled(const ErrorText& label) const {
    Error e = *this;
    e.relabel(label);
    return e;
  }
  void relabel(const ErrorText& label);

  // Appends b's items, keeping this position (merge in place).
  void absorb(const Error& b) {
    if (tKind_ == TKind::None) {
      tKind_ = b.tKind_;
      tTok_ = b.tTok_;
    }
    hiddenExpected_ = hiddenExpected_ || b.hiddenExpected_;
    append(u_, b.u_);
    append(e_, b.e_);
    append(m_, b.m_);
  }

  // Keeps a's position, a's items then b's.
  friend Error merge(const Error& a, const Error& b) {
    Error e = a;
    e.absorb(b);
    return e;
  }

  // Reading for rendering. The first token-unexpected item: has one, and
  // which token (null: the end of the input).
  bool hasTokenUnexpected() const { return tKind_ != TKind::None; }
  const lexer::Token* tokenUnexpectedToken() const { return tTok_; }
  // The non-empty texts of the items of one kind (not TokenUnexpected), in
  // order, each text once (first occurrence).
  std::vector<std::string> distinctTexts(ItemKind k) const;

 private:
  static void append(detail::ItemSeq& a, const detail::ItemSeq& b) {
    // The very same sequence again adds no text that rendering would show
    // (repeated texts are shown once).
    if (!b || a.get() == b.get()) return;
    a = a ? detail::ItemSeq::concat(a, b) : b;
  }

  enum class TKind : std::uint8_t { None, EndOfInput, Token };
  TKind tKind_ = TKind::None;
  // An expected item with empty text: counts as an item, renders as nothing.
  bool hiddenExpected_ = false;
  const lexer::Token* tTok_ = nullptr;
  detail::ItemSeq u_, e_, m_;
};

// While one lives on a thread, errors made there carry their position but
// no items. What a parse consumes and returns never depends on its error
// items (they are only ever rendered), so a parse whose error will not be
// shown, such as one that is expected to succeed, can skip building them.
class ErrorItemsOff {
 public:
  ErrorItemsOff();
  ~ErrorItemsOff();
  ErrorItemsOff(const ErrorItemsOff&) = delete;
  ErrorItemsOff& operator=(const ErrorItemsOff&) = delete;

 private:
  bool outer_;
};

// The tokens one parse reads: the parser's (filtered) tokens, each with its
// index in the complete token list. Outlives every state and reply of the
// parse. Also holds the parse's nesting counter (see DepthGuard).
class TokenInput {
 public:
  // `keep`: ascending indices into `all` of the tokens the parser reads.
  TokenInput(std::span<const lexer::Token> all, std::vector<std::uint32_t> keep);
  // The tokens of `all` that the token filter keeps (lexer/token_filter.h).
  static TokenInput filtered(const lexer::TokenVector& all);
  // A parse over exactly `all` (nothing filtered).
  static TokenInput unfiltered(std::span<const lexer::Token> all);
  // A separate parse over the same tokens as `other`, which must outlive it.
  static TokenInput sameTokensAs(const TokenInput& other);

  TokenInput(const TokenInput&) = delete;
  TokenInput& operator=(const TokenInput&) = delete;
  TokenInput(TokenInput&&) = default;

  std::size_t size() const { return keep_.size(); }
  // No token at i: past the end, or the parse went too deep (DepthGuard).
  bool atEnd(std::uint32_t i) const { return i >= keep_.size() || tooDeep_; }
  const lexer::Token& token(std::size_t i) const { return all_[keep_[i]]; }
  std::uint32_t sourceIndex(std::size_t i) const { return keep_[i]; }
  std::span<const lexer::Token> all() const { return all_; }

  // Per-parse memo tables of grammar productions whose outcome depends only
  // on the position and a small key (parser/expr_memo.h); made on first use
  // and dropped with the input. Never part of a state, so backtracking
  // cannot undo an entry.
  mutable std::shared_ptr<void> grammarMemo;

  // Ends a parse that went too deep with a fatal error (and forgets the
  // memo tables its last readings filled); clears the mark.
  void endIfTooDeep() const;

 private:
  friend class DepthGuard;
  std::span<const lexer::Token> all_;
  std::vector<std::uint32_t> ownKeep_;
  std::span<const std::uint32_t> keep_;  // ownKeep_, or another input's
  mutable int depth_ = 0;
  mutable bool tooDeep_ = false;
};

// The state a parser runs from.
struct St {
  const TokenInput* in = nullptr;
  std::uint32_t idx = 0;  // next token of `in`
  Pos pos;
  PState u;

  bool atEnd() const { return in->atEnd(idx); }
  // Precondition: !atEnd().
  const lexer::Token& next() const { return in->token(idx); }
};

// The start state of a parse over `in`.
inline St startState(const TokenInput& in, const PState& u) { return St{&in, 0, Pos{}, u}; }

template <class T>
struct Reply {
  using value_type = T;
  bool consumed = false;
  bool ok = false;
  std::optional<T> value;  // set exactly when ok
  St st;                   // after a success: the new state; after a failure: unspecified
  Error err;               // a failure's error, a success's hint

  // This failure as a failure of another value type.
  template <class U>
  Reply<U> failureAs() const& {
    return Reply<U>{consumed, false, std::nullopt, st, err};
  }
  template <class U>
  Reply<U> failureAs() && {
    return Reply<U>{consumed, false, std::nullopt, st, std::move(err)};
  }
};

template <class P>
using ParserValue = typename std::invoke_result_t<const P&, const St&>::value_type;

// A type-erased parser, for tables and recursive rules that must be stored.
template <class T>
using AnyParser = std::function<Reply<T>(const St&)>;

// Success without consuming, state unchanged, empty hint.
template <class T>
Reply<T> okEmpty(const St& s, T v) {
  return Reply<T>{false, true, std::move(v), s, Error(s.pos)};
}
// Failure without consuming with one message item, at the current position.
template <class T>
Reply<T> failAt(const St& s, const ErrorText& msg) {
  return Reply<T>{false, false, std::nullopt, s, Error::message(s.pos, msg)};
}
template <class T>
Reply<T> failAt(const St& s, std::string msg) {
  return Reply<T>{false, false, std::nullopt, s, Error::message(s.pos, std::move(msg))};
}

// Runs the steps of a sequence one after another with the sequencing rule.
//
//   Seq q(s);
//   if (!q(tokenOfClass(T_openParen))) return q.fail<X>();
//   auto e = q(parseExp);             if (!e) return q.fail<X>();
//   if (!q(tokenOfClass(T_closeParen))) return q.fail<X>();
//   return q.ok(X{*e});
//
// After a step has failed, only fail() may be called; fail() and ok() end
// the sequence.
class Seq {
 public:
  explicit Seq(const St& s) : st_(s), err_(s.pos) {}

  // Runs p from the current state as the next step; its value on success.
  template <class P>
  std::optional<ParserValue<P>> operator()(const P& p) {
    return take(p(st_));
  }

  // Takes a reply computed from the current state as the next step.
  template <class T>
  std::optional<T> take(Reply<T> r) {
    if (r.consumed) {
      consumed_ = true;
      err_ = std::move(r.err);
    } else {
      err_.absorb(r.err);
    }
    if (!r.ok) return std::nullopt;
    st_ = std::move(r.st);
    return std::move(r.value);
  }

  const St& state() const { return st_; }
  // A step that succeeded without consuming or changing the state, with
  // hint e.
  void note(const Error& e) { err_.absorb(e); }
  // Replaces the user state (consumes nothing, adds no item).
  void setUser(const PState& u) { st_.u = u; }
  bool consumed() const { return consumed_; }

  // The sequence's failure (after a step failed).
  template <class T>
  Reply<T> fail() {
    return Reply<T>{consumed_, false, std::nullopt, st_, std::move(err_)};
  }
  // Ends the sequence with a failing step carrying one message item.
  template <class T>
  Reply<T> failWith(const ErrorText& msg) {
    take(failAt<Unit>(st_, msg));
    return fail<T>();
  }
  template <class T>
  Reply<T> failWith(std::string msg) {
    take(failAt<Unit>(st_, std::move(msg)));
    return fail<T>();
  }
  // The sequence's success with value v.
  template <class T>
  Reply<T> ok(T v) {
    return Reply<T>{consumed_, true, std::move(v), st_, std::move(err_)};
  }

 private:
  St st_;
  Error err_;
  bool consumed_ = false;
};

// --- Combinators. Each returns a parser (a lightweight callable). ---------

// Succeeds with v, consuming nothing.
template <class T>
auto pure(T v) {
  return [v = std::move(v)](const St& s) { return okEmpty<T>(s, v); };
}

// Fails without consuming with one message item.
template <class T>
auto fail(const ErrorText& msg) {
  return [&msg](const St& s) { return failAt<T>(s, msg); };
}
template <class T>
auto fail(const ErrorText&& msg) = delete;

// p, then q from p's state; q's value.
template <class P, class Q>
auto then(P p, Q q) {
  return [p = std::move(p), q = std::move(q)](const St& s) -> Reply<ParserValue<Q>> {
    Seq z(s);
    if (!z(p)) return z.fail<ParserValue<Q>>();
    auto v = z(q);
    if (!v) return z.fail<ParserValue<Q>>();
    return z.ok(std::move(*v));
  };
}

// p's value transformed by f.
template <class P, class F>
auto map(P p, F f) {
  using T = ParserValue<P>;
  using U = std::invoke_result_t<const F&, T&&>;
  return [p = std::move(p), f = std::move(f)](const St& s) -> Reply<U> {
    Reply<T> r = p(s);
    if (!r.ok) return std::move(r).template failureAs<U>();
    return Reply<U>{r.consumed, true, f(std::move(*r.value)), std::move(r.st), std::move(r.err)};
  };
}

namespace detail {
// The alternative rule: q's reply after p failed without consuming.
template <class T>
Reply<T> afterEmptyFailure(Error first, Reply<T> r) {
  if (!r.consumed) {
    first.absorb(r.err);
    r.err = std::move(first);
  }
  return r;
}
}  // namespace detail

// p, or q when p failed without consuming (q from the same start state).
template <class P, class Q>
auto alt(P p, Q q) {
  using T = ParserValue<P>;
  static_assert(std::is_same_v<T, ParserValue<Q>>, "alternatives must yield the same type");
  return [p = std::move(p), q = std::move(q)](const St& s) -> Reply<T> {
    Reply<T> r = p(s);
    if (r.ok || r.consumed) return r;
    return detail::afterEmptyFailure(std::move(r.err), q(s));
  };
}

// The alternatives in order; with none, a failure without items.
template <class P, class... Ps>
auto choice(P p, Ps... ps) {
  if constexpr (sizeof...(Ps) == 0) {
    return p;
  } else {
    return alt(std::move(p), choice(std::move(ps)...));
  }
}
template <class T>
Reply<T> runChoice(const std::vector<AnyParser<T>>& ps, const St& s) {
  if (ps.empty()) return Reply<T>{false, false, std::nullopt, s, Error(s.pos)};
  Reply<T> r = ps[0](s);
  for (std::size_t i = 1; i < ps.size() && !r.ok && !r.consumed; ++i) r = detail::afterEmptyFailure(std::move(r.err), ps[i](s));
  return r;
}
template <class T>
auto choiceOf(std::vector<AnyParser<T>> ps) {
  return [ps = std::move(ps)](const St& s) { return runChoice(ps, s); };
}

// p, but a failure after consuming becomes a failure without consuming,
// positioned where p started.
template <class P>
auto attempt(P p) {
  return [p = std::move(p)](const St& s) {
    auto r = p(s);
    if (!r.ok && r.consumed) {
      r.consumed = false;
      r.err.pos = s.pos;
    }
    return r;
  };
}

// p with its expected items replaced by `label` when it consumed nothing:
// always on a failure, on a success only when its hint has an item.
template <class P>
auto label(const ErrorText& text, P p) {
  return [&text, p = std::move(p)](const St& s) {
    auto r = p(s);
    if (!r.consumed && (!r.ok || !r.err.empty())) r.err.relabel(text);
    return r;
  };
}
template <class P>
auto label(const ErrorText&& text, P p) = delete;

// Runs p and puts input, position and user state back. A success consumes
// nothing and keeps p's hint items at the restored position; a failure
// passes unchanged.
template <class P>
auto lookAhead(P p) {
  return [p = std::move(p)](const St& s) {
    auto r = p(s);
    if (r.ok) {
      r.consumed = false;
      r.st = s;
      r.err.pos = s.pos;
    }
    return r;
  };
}

// p's value, or nothing when p failed without consuming.
template <class P>
auto optionMaybe(P p) {
  using T = ParserValue<P>;
  return [p = std::move(p)](const St& s) -> Reply<std::optional<T>> {
    Reply<T> r = p(s);
    if (r.ok) return Reply<std::optional<T>>{r.consumed, true, std::optional<T>(std::move(*r.value)), std::move(r.st), std::move(r.err)};
    if (r.consumed) return std::move(r).template failureAs<std::optional<T>>();
    return Reply<std::optional<T>>{false, true, std::optional<T>(), s, std::move(r.err)};
  };
}

// p's value, or v when p failed without consuming.
template <class P>
auto option(ParserValue<P> v, P p) {
  return alt(std::move(p), pure(std::move(v)));
}

// p for its effect, or nothing when p failed without consuming.
template <class P>
auto skipOptional(P p) {
  return alt(map(std::move(p), [](auto&&) { return Unit{}; }), pure(Unit{}));
}

namespace detail {
[[noreturn]] void manyWithoutProgress();

// The repetition loop; `add` receives each value.
template <class P, class Add>
Reply<Unit> repeat(const P& p, const St& s, Add&& add) {
  auto r = p(s);
  if (!r.consumed) {
    if (r.ok) manyWithoutProgress();
    return Reply<Unit>{false, true, Unit{}, s, std::move(r.err)};
  }
  St cur = s;
  for (;;) {
    if (!r.ok) return std::move(r).template failureAs<Unit>();  // failure after consuming
    add(std::move(*r.value));
    cur = std::move(r.st);
    r = p(cur);
    if (!r.consumed) {
      if (r.ok) manyWithoutProgress();
      return Reply<Unit>{true, true, Unit{}, std::move(cur), std::move(r.err)};
    }
  }
}
}  // namespace detail

// Zero or more p. Stops at the first attempt that fails without consuming,
// whose error becomes the hint; a failure after consuming fails the whole.
// A p that succeeds without consuming is a fatal error (it would loop).
template <class P>
auto many(P p) {
  using T = ParserValue<P>;
  return [p = std::move(p)](const St& s) -> Reply<std::vector<T>> {
    std::vector<T> xs;
    Reply<Unit> r = detail::repeat(p, s, [&xs](T&& x) { xs.push_back(std::move(x)); });
    if (!r.ok) return std::move(r).template failureAs<std::vector<T>>();
    return Reply<std::vector<T>>{r.consumed, true, std::move(xs), std::move(r.st), std::move(r.err)};
  };
}

// Zero or more p, values dropped.
template <class P>
auto skipMany(P p) {
  return [p = std::move(p)](const St& s) -> Reply<Unit> { return detail::repeat(p, s, [](auto&&) {}); };
}

// One or more p.
template <class P>
auto many1(P p) {
  using T = ParserValue<P>;
  return [p = std::move(p)](const St& s) -> Reply<std::vector<T>> {
    Seq q(s);
    auto x = q(p);
    if (!x) return q.fail<std::vector<T>>();
    std::vector<T> xs;
    xs.push_back(std::move(*x));
    if (!q.take(detail::repeat(p, q.state(), [&xs](T&& y) { xs.push_back(std::move(y)); })))
      return q.fail<std::vector<T>>();
    return q.ok(std::move(xs));
  };
}

// One or more p separated by sep; a separator must be followed by a p.
template <class P, class S>
auto sepBy1(P p, S sep) {
  using T = ParserValue<P>;
  return [p = std::move(p), sep = std::move(sep)](const St& s) -> Reply<std::vector<T>> {
    Seq q(s);
    auto x = q(p);
    if (!x) return q.fail<std::vector<T>>();
    std::vector<T> xs;
    xs.push_back(std::move(*x));
    auto sepThenItem = [&p, &sep](const St& t) -> Reply<T> {
      Seq z(t);
      if (!z(sep)) return z.fail<T>();
      auto y = z(p);
      if (!y) return z.fail<T>();
      return z.ok(std::move(*y));
    };
    if (!q.take(detail::repeat(sepThenItem, q.state(), [&xs](T&& y) { xs.push_back(std::move(y)); })))
      return q.fail<std::vector<T>>();
    return q.ok(std::move(xs));
  };
}

// Zero or more p separated by sep.
template <class P, class S>
auto sepBy(P p, S sep) {
  using T = ParserValue<P>;
  return alt(sepBy1(std::move(p), std::move(sep)), pure(std::vector<T>{}));
}

// open, p, close; p's value.
template <class O, class C, class P>
auto between(O open, C close, P p) {
  using T = ParserValue<P>;
  return [open = std::move(open), close = std::move(close), p = std::move(p)](const St& s) -> Reply<T> {
    Seq q(s);
    if (!q(open)) return q.fail<T>();
    auto v = q(p);
    if (!v) return q.fail<T>();
    if (!q(close)) return q.fail<T>();
    return q.ok(std::move(*v));
  };
}

// --- Running and nesting ---------------------------------------------------

// Runs p over `in` from the user state u. A parse nested deeper than
// kMaxNestingDepth ends here with a fatal error.
template <class P>
Reply<ParserValue<P>> runParser(const P& p, const TokenInput& in, const PState& u) {
  const syntax::NodeArenaScope nodes;
  Reply<ParserValue<P>> r = p(startState(in, u));
  in.endIfTooDeep();
  return r;
}

// The deepest nesting of guarded productions a parse accepts.
inline constexpr int kMaxNestingDepth = 20000;

// Counts one level of nesting for as long as it lives. Recursive productions
// (expressions, patterns, anything that can contain itself) hold one while
// they run. Past the bound no token is left for the rest of the parse: every
// production fails or ends at once, the recursion unwinds by ordinary
// returns, and runParser reports the fatal error from the top (an exception
// thrown from that deep would unwind a huge stack, which some tools cannot
// follow).
class DepthGuard {
 public:
  explicit DepthGuard(const St& s) : in_(s.in) {
    if (++in_->depth_ > kMaxNestingDepth) in_->tooDeep_ = true;
  }
  ~DepthGuard() { --in_->depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  const TokenInput* in_;
};

}  // namespace tarnik::parser
