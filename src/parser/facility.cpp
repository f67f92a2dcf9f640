/*
 * Builds parse errors and the token input that parsers read. Error items live in shared,
 * reference-counted trees: the Error factories make leaves, concat joins trees without copying
 * text, and distinctTexts walks the result when texts are wanted. While an ErrorItemsOff lives, a
 * per-thread flag makes the factories and relabel return before adding items. TokenInput pairs the
 * complete token list with strictly ascending indices, checked at construction, and endIfTooDeep
 * turns a depth mark left by a run into a fatal error.
 */
#include "parser/facility.h"

#include <limits>
#include <string>
#include <unordered_set>

#include "lexer/token_filter.h"
#include "parser/optable.h"
#include "support/fatal.h"

namespace tarnik::parser {

namespace detail {

namespace {

struct OwnedLeaf : ItemNode {
  std::string buf;
};

// The text is viewed, not copied, so it and the token must outlive the node. The count starts at
// 1, which the adopting ItemSeq takes over.
const ItemNode* newLeaf(const lexer::Token* tok, std::string_view text) {
  auto* n = new ItemNode;
  n->tok = tok;
  n->text = text;
  return n;
}

const ItemNode* newOwnedLeaf(std::string text) {
  auto* n = new OwnedLeaf;
  n->buf = std::move(text);
  // Viewed only after the move: a short string keeps its characters inside buf itself, so a view
  // of the parameter would dangle.
  n->text = n->buf;
  n->ownsText = true;
  return n;
}

}  // namespace

ItemSeq ItemSeq::concat(const ItemSeq& a, const ItemSeq& b) {
  if (!a) return b;
  // An empty right side, or the very same sequence again: appending adds no
  // text that rendering would show (repeated texts are shown once).
  if (!b || a.n_ == b.n_) return a;
  auto* n = new ItemNode;
  n->left = a.n_;
  n->right = b.n_;
  // The new node holds its own reference to each side, as a and b still release theirs.
  retain(a.n_);
  retain(b.n_);
  return ItemSeq(n);
}

// Iterative, so that a long chain of concatenations cannot exhaust the stack.
void ItemSeq::destroy(const ItemNode* n) {
  std::vector<const ItemNode*> dead{n};
  while (!dead.empty()) {
    const ItemNode* d = dead.back();
    dead.pop_back();
    for (const ItemNode* c : {d->left, d->right}) {
      if (c && !c->immortal && --c->refs == 0) dead.push_back(c);
    }
    if (d->ownsText) {
      // ItemNode has no virtual destructor, so buf is freed only through the real type.
      delete static_cast<const OwnedLeaf*>(d);
    } else {
      delete d;
    }
  }
}

void manyWithoutProgress() {
  support::fatalError("parser: a repeated parser succeeded without consuming input");
}

void operatorChainWithoutProgress() {
  support::fatalError("parser: an operator and its operand succeeded without consuming input");
}

}  // namespace detail

namespace {
thread_local bool tItemsOff = false;
}  // namespace

// Saving the outer value lets guards nest: an inner one restores true, and items stay off until
// the outermost ends.
ErrorItemsOff::ErrorItemsOff() : outer_(tItemsOff) { tItemsOff = true; }
ErrorItemsOff::~ErrorItemsOff() { tItemsOff = outer_; }

std::int64_t takeNodeId(PState& u) {
  if (u.nodeIdSupply == std::numeric_limits<std::int64_t>::max()) support::fatalError("parser: node ids exhausted");
  return u.nodeIdSupply++;
}

Error Error::tokenUnexpected(Pos p, const lexer::Token* t) {
  Error e(p);
  if (tItemsOff) return e;
  e.tKind_ = t ? TKind::Token : TKind::EndOfInput;
  e.tTok_ = t;
  return e;
}

Error Error::unexpected(Pos p, const lexer::Token& t) {
  Error e(p);
  if (tItemsOff) return e;
  e.u_ = detail::ItemSeq(detail::newLeaf(&t, {}));
  return e;
}

Error Error::expected(Pos p, const ErrorText& label) {
  Error e(p);
  e.relabel(label);
  return e;
}

Error Error::message(Pos p, const ErrorText& msg) {
  Error e(p);
  if (tItemsOff) return e;
  e.m_ = detail::ItemSeq(msg.node());
  return e;
}

Error Error::message(Pos p, std::string msg) {
  Error e(p);
  if (tItemsOff) return e;
  e.m_ = detail::ItemSeq(detail::newOwnedLeaf(std::move(msg)));
  return e;
}

void Error::relabel(const ErrorText& label) {
  if (tItemsOff) return;
  if (label.text().empty()) {
    e_ = detail::ItemSeq();
    // An empty label renders as nothing, yet this flag keeps empty() false.
    hiddenExpected_ = true;
  } else {
    e_ = detail::ItemSeq(label.node());
    hiddenExpected_ = false;
  }
}

std::vector<std::string> Error::distinctTexts(ItemKind k) const {
  const detail::ItemSeq* seq = k == ItemKind::Unexpected ? &u_ : k == ItemKind::Expected ? &e_ : k == ItemKind::Message ? &m_ : nullptr;
  std::vector<std::string> out;
  if (!seq || !*seq) return out;
  // In order, left before right. A subtree met a second time only repeats
  // texts already collected, so it is skipped.
  std::unordered_set<const detail::ItemNode*> visited;
  std::unordered_set<std::string> seen;
  std::vector<const detail::ItemNode*> todo{seq->get()};
  while (!todo.empty()) {
    const detail::ItemNode* n = todo.back();
    todo.pop_back();
    if (!visited.insert(n).second) continue;
    if (n->left) {
      // The right side is pushed first so that the left is popped first.
      todo.push_back(n->right);
      todo.push_back(n->left);
      continue;
    }
    std::string text;
    if (n->tok) {
      text.reserve(n->tok->tokenString.size() + 2);
      text.append(1, '\'').append(n->tok->tokenString).append(1, '\'');
    } else {
      text = n->text;
    }
    if (text.empty() || !seen.insert(text).second) continue;
    out.push_back(std::move(text));
  }
  return out;
}

namespace {
// Pos::tokenIndex is a signed 32-bit value, so each index must fit one.
void checkIndexRange(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    support::fatalError("parser: token list too long");
}
}  // namespace

TokenInput::TokenInput(std::span<const lexer::Token> all, std::vector<std::uint32_t> keep)
    : all_(all), ownKeep_(std::move(keep)), keep_(ownKeep_) {
  checkIndexRange(all_.size());
  for (std::size_t i = 0; i < keep_.size(); ++i) {
    // Duplicates fail too: {0, 2, 2} stops at the third entry.
    if (keep_[i] >= all_.size() || (i > 0 && keep_[i] <= keep_[i - 1]))
      support::fatalError("parser: token indices out of order");
  }
}

TokenInput TokenInput::sameTokensAs(const TokenInput& other) {
  TokenInput in(other.all_, {});
  // Borrows the other input's indices, while nesting depth and memo tables stay separate.
  in.keep_ = other.keep_;
  return in;
}

TokenInput TokenInput::filtered(const lexer::TokenVector& all) {
  checkIndexRange(all.size());
  return TokenInput(all, lexer::keptTokenIndices(all));
}

TokenInput TokenInput::unfiltered(std::span<const lexer::Token> all) {
  // Checked before the indices are narrowed to 32 bits below.
  checkIndexRange(all.size());
  std::vector<std::uint32_t> keep(all.size());
  for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = static_cast<std::uint32_t>(i);
  return TokenInput(all, std::move(keep));
}

void TokenInput::endIfTooDeep() const {
  if (!tooDeep_) return;
  tooDeep_ = false;
  // While the mark was set atEnd() was true everywhere, so entries memoized then may reflect a
  // false end of input.
  grammarMemo.reset();
  support::fatalError("parser: input nested too deeply");
}

}  // namespace tarnik::parser
