#include "lexer/token_filter.h"

#include <array>
#include <initializer_list>
#include <span>

#include "support/big_stack.h"

namespace tarnik::lexer {

namespace {

using enum PrimToken;

using ClassSet = std::array<bool, kPrimTokenCount>;

constexpr ClassSet classSet(std::initializer_list<PrimToken> a, std::initializer_list<PrimToken> b = {}) {
  ClassSet s{};
  for (PrimToken c : a) s[primTokenIndex(c)] = true;
  for (PrimToken c : b) s[primTokenIndex(c)] = true;
  return s;
}

// Operators and keywords after which, or before which, an expression goes on.
constexpr std::initializer_list<PrimToken> kBinaryOperators{
    T_is, T_hat, T_hash, T_times, T_slash, T_percent, T_plus, T_minus, T_eq, T_neq,
    T_ge, T_le, T_not, T_amp, T_semicolon, T_comma, T_triangle, T_box, T_rhd, T_exp,
    T_sqcap, T_interleave, T_backslash, T_parallel, T_mid, T_at, T_atat, T_rightarrow,
    T_leftarrow, T_leftrightarrow, T_dot, T_dotdot, T_exclamation, T_questionmark,
    T_colon, T_openBrack, T_closeBrack, T_openOxBrack, T_closeOxBrack, T_openPBrace,
    T_openBrackBrack, T_if, T_then, T_else, T_let, T_and, T_or, T_Refine, T_trace,
    T_failure, T_failureDivergence, T_refusalTesting, T_refusalTestingDiv,
    T_revivalTesting, T_revivalTestingDiv, T_tauPriorityOp, T_model_check, T_within,
    T_LTL, T_CTL};

constexpr ClassSet kConsumeNLBeforeToken = classSet(
    {T_closeParen, T_gt, T_closeBrace, T_closeBrackBrack, T_closeSpecialBrack, T_closePBrace},
    kBinaryOperators);
constexpr ClassSet kConsumeNLAfterToken = classSet({T_openParen, T_openBrace, T_lt}, kBinaryOperators);
constexpr ClassSet kIgnored = classSet({T_WhiteSpace, L_LComment, L_BComment, L_Pragma});

bool in(const ClassSet& s, const Token& t) { return s[primTokenIndex(t.tokenClass)]; }
bool isNewline(const Token& t) { return t.tokenClass == L_Newline; }

// One pass with one token of lookahead: `held` is the token under
// consideration, compared with each next one; it goes to `emit` once no
// rule can drop it any more. `tokens` is the list, or a part of it that a
// token starting afresh (see below) follows (`last` false).
template <typename Keep, typename Emit>
void soak(std::span<const Token> tokens, Keep keep, Emit emit, bool last = true) {
  const Token* held = nullptr;
  for (const Token& y : tokens) {
    if (!keep(y)) continue;
    if (held == nullptr) {
      held = &y;
    } else if (isNewline(*held) && isNewline(y)) {
      // the first newline of a run survives
    } else if (isNewline(*held) && in(kConsumeNLBeforeToken, y)) {
      held = &y;
    } else if (!isNewline(*held) && in(kConsumeNLAfterToken, *held) && isNewline(y)) {
      // newline after an operator or opening bracket
    } else {
      emit(*held);
      held = &y;
    }
  }
  if (held != nullptr && (!last || !isNewline(*held))) emit(*held);
}

template <typename Keep>
TokenVector soakCopies(const TokenVector& tokens, Keep keep) {
  TokenVector out;
  out.reserve(tokens.size());
  soak(tokens, keep, [&out](const Token& t) { out.push_back(t); });
  return out;
}

bool notIgnored(const Token& t) { return !in(kIgnored, t); }

}  // namespace

TokenVector soakNewlines(const TokenVector& tokens) {
  return soakCopies(tokens, [](const Token&) { return true; });
}

TokenVector removeIgnoredToken(const TokenVector& tokens) { return soakCopies(tokens, notIgnored); }

namespace {

// A kept token that is no newline and before which no newline is dropped:
// whatever the token held when it comes, that token is given out and this
// one is held. So a list cut before such a token soaks as its parts do,
// each on its own.
bool startsAfresh(const Token& t) { return notIgnored(t) && !isNewline(t) && !in(kConsumeNLBeforeToken, t); }

void keptIndicesOf(std::span<const Token> part, const Token* base, bool last, std::vector<std::uint32_t>& out) {
  soak(part, notIgnored, [&out, base](const Token& t) { out.push_back(static_cast<std::uint32_t>(&t - base)); }, last);
}

}  // namespace

std::vector<std::uint32_t> keptTokenIndices(const TokenVector& tokens) {
  // A long list is soaked in parts on several threads, cut before tokens
  // that start afresh.
  const support::Parts cut(tokens.size(), std::size_t{1} << 16,
                           [&tokens](std::size_t at) { return startsAfresh(tokens[at]); });
  std::vector<std::vector<std::uint32_t>> parts(cut.count());
  cut.run([&](std::size_t k, std::size_t from, std::size_t to) {
    parts[k].reserve((to - from) / 2);
    keptIndicesOf(std::span(tokens).subspan(from, to - from), tokens.data(), k + 1 == parts.size(), parts[k]);
  });
  if (parts.size() == 1) return std::move(parts[0]);
  std::size_t total = 0;
  for (const std::vector<std::uint32_t>& p : parts) total += p.size();
  std::vector<std::uint32_t> out;
  out.reserve(total);
  for (const std::vector<std::uint32_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool tokenIsComment(const Token& t) {
  return t.tokenClass == L_LComment || t.tokenClass == L_BComment || t.tokenClass == L_Pragma;
}

}  // namespace tarnik::lexer
