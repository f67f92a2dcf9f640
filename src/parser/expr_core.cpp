// Core expressions: the operands of the operator tables. Parenthesised
// expressions and tuples, calls, keyword constants, integer literals,
// variables, let, if, lambda and negation; sets and sequences are in
// expr_sets.cpp.
#include <utility>

#include "parser/declarations.h"
#include "parser/expr_memo.h"
#include "parser/expressions.h"
#include "parser/labeling.h"
#include "parser/literals.h"
#include "parser/patterns.h"
#include "parser/primitives.h"

namespace tarnik::parser {

using lexer::PrimToken;
using syntax::Exp;
using syntax::LDecl;
using syntax::LPattern;

namespace {

constexpr ErrorText kCoreExpLabel{"core-expression"};

using Groups = std::vector<std::vector<LExp>>;

// keyword ::= the token of class C, giving the payload N
template <PrimToken C, class N>
Reply<LExp> parseKeywordExp(const St& s) {
  return mkLabeledNodeWith([](Unit&&) { return Exp{N{}}; }, tokenOfClass(C))(s);
}

// The last core alternative: CHAOS is consumed and rejected, any other token
// fails without consuming with "not a built-in function".
Reply<LExp> rejectBuiltIn(const St& s) { return builtInNotAllowed(s).failureAs<LExp>(); }

Reply<LExp> coreExpAsWritten(const St& s) {
  static const auto p =
      label(kCoreExpLabel,
            choice(parseParenExp, parseFunCall, parseKeywordExp<PrimToken::T_STOP, syntax::Stop>,
                   parseKeywordExp<PrimToken::T_SKIP, syntax::Skip>, parseKeywordExp<PrimToken::T_true, syntax::CTrue>,
                   parseKeywordExp<PrimToken::T_false, syntax::CFalse>,
                   parseKeywordExp<PrimToken::T_Events, syntax::Events>,
                   parseKeywordExp<PrimToken::T_Bool, syntax::BoolSet>, parseKeywordExp<PrimToken::T_Int, syntax::IntSet>,
                   parseIfThenElse, parseLet, parseIntExp, parseNegExp, parseVarExp, parseLambda, parseClosure,
                   parseSequence, parseSetExp, rejectBuiltIn));
  return p(s);
}

Reply<LExp> callOrVar(const St& s) {
  // Without a "(" after the name the call fails, gives the name back and
  // the variable takes it; the call's error is then dropped.
  if (shortcutsOn(s) && (s.idx + 1 >= s.in->size() || s.in->token(s.idx + 1).tokenClass != PrimToken::T_openParen))
    return parseVarExp(s);
  return alt(parseFunCall, parseVarExp)(s);
}
Reply<LExp> callOrRejectedBuiltIn(const St& s) { return alt(parseFunCall, rejectBuiltIn)(s); }
Reply<LExp> literalOrNegation(const St& s) { return alt(parseIntExp, parseNegExp)(s); }

// The alternatives of parseCoreExp that can consume the next token, in their
// order; null when none can.
ExpParser coreCandidate(const St& s) {
  if (s.atEnd()) return nullptr;
  switch (s.next().tokenClass) {
    case PrimToken::T_openParen: return parseParenExp;
    case PrimToken::L_Ident: return callOrVar;
    case PrimToken::T_CHAOS: return callOrRejectedBuiltIn;
    case PrimToken::T_STOP: return parseKeywordExp<PrimToken::T_STOP, syntax::Stop>;
    case PrimToken::T_SKIP: return parseKeywordExp<PrimToken::T_SKIP, syntax::Skip>;
    case PrimToken::T_true: return parseKeywordExp<PrimToken::T_true, syntax::CTrue>;
    case PrimToken::T_false: return parseKeywordExp<PrimToken::T_false, syntax::CFalse>;
    case PrimToken::T_Events: return parseKeywordExp<PrimToken::T_Events, syntax::Events>;
    case PrimToken::T_Bool: return parseKeywordExp<PrimToken::T_Bool, syntax::BoolSet>;
    case PrimToken::T_Int: return parseKeywordExp<PrimToken::T_Int, syntax::IntSet>;
    case PrimToken::T_if: return parseIfThenElse;
    case PrimToken::T_let: return parseLet;
    case PrimToken::L_Integer: return parseIntExp;
    case PrimToken::T_minus: return literalOrNegation;
    case PrimToken::T_backslash: return parseLambda;
    case PrimToken::T_openPBrace: return parseClosure;
    case PrimToken::T_lt: return parseSequence;
    case PrimToken::T_openBrace: return parseSetExp;
    default: return nullptr;
  }
}

}  // namespace

Reply<LExp> parseCoreExp(const St& s) {
  DepthGuard depth(s);
  if (!shortcutsOn(s)) return coreExpAsWritten(s);
  // Every alternative begins with a token of its own, except that a call and
  // a variable (or the rejected CHAOS) both begin with their name and an
  // integer literal and a negation both with "-". The next token therefore
  // picks the alternatives that can consume, in their order; every other
  // one fails at that token without consuming, and its error is dropped as
  // soon as one consumes. When none consumes, the whole choice is run as
  // written, so that the error holds the messages of all nineteen.
  if (ExpParser candidate = coreCandidate(s)) {
    Reply<LExp> r = candidate(s);
    if (r.consumed) return r;
    return coreExpAsWritten(s);
  }
  // No alternative can start here: each fails at the next token. Their
  // merged error names that token (or the end of the input); the call and
  // the rejection of CHAOS add "not a built-in function" when a token is
  // left (the call consumes it as a would-be built-in and backtracks), and
  // the label replaces every expectation.
  Error e = Error::tokenUnexpected(s.pos, s.atEnd() ? nullptr : &s.next());
  e.absorb(builtInNotAllowed(s).err);
  e.relabel(kCoreExpLabel);
  return Reply<LExp>{false, false, std::nullopt, s, std::move(e)};
}

Reply<LExp> parseParenExp(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_openParen))) return q.fail<Exp>();
    auto items = q(option(std::vector<LExp>{}, parseExpList));
    if (!items) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_closeParen))) return q.fail<Exp>();
    if (items->size() == 1) return q.ok(Exp{syntax::Parens{std::move(items->front())}});
    return q.ok(Exp{syntax::TupleExp{std::move(*items)}});
  })(s);
}

Reply<LExp> parseIntExp(const St& s) {
  return attempt(mkLabeledNodeWith([](mpz_class&& v) { return Exp{syntax::IntExp{std::move(v)}}; },
                                   parseIntegerLiteral))(s);
}

// --- let, if, lambda, negation --------------------------------------------------

Reply<std::vector<LDecl>> parseLocalDecls(const St& s) {
  return sepBy(parseBinding, tokenOfClass(PrimToken::L_Newline))(s);
}

Reply<LExp> parseLet(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_let))) return q.fail<Exp>();
    auto decls = q(parseLocalDecls);
    if (!decls) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_within))) return q.fail<Exp>();
    auto body = q(parseExp);
    if (!body) return q.fail<Exp>();
    return q.ok(Exp{syntax::Let{std::move(*decls), std::move(*body)}});
  })(s);
}

Reply<LExp> parseIfThenElse(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_if))) return q.fail<Exp>();
    auto cond = q(parseExp);
    if (!cond) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_then))) return q.fail<Exp>();
    auto yes = q(parseExp);
    if (!yes) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_else))) return q.fail<Exp>();
    auto no = q(parseExp);
    if (!no) return q.fail<Exp>();
    return q.ok(Exp{syntax::Ifte{std::move(*cond), std::move(*yes), std::move(*no)}});
  })(s);
}

Reply<LExp> parseLambda(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_backslash))) return q.fail<Exp>();
    auto params = q(sepBy1(parsePattern, tokenOfClass(PrimToken::T_comma)));
    if (!params) return q.fail<Exp>();
    if (!q(tokenOfClass(PrimToken::T_at))) return q.fail<Exp>();
    auto body = q(parseExp);
    if (!body) return q.fail<Exp>();
    return q.ok(Exp{syntax::Lambda{std::move(*params), std::move(*body)}});
  })(s);
}

Reply<LExp> parseNegExp(const St& s) {
  return mkLabeledNode(map(then(tokenOfClass(PrimToken::T_minus), parseExp),
                           [](LExp&& e) { return Exp{syntax::NegExp{std::move(e)}}; }))(s);
}

// --- Calls ---------------------------------------------------------------------------

namespace {

// Matches "=" and fails at once, with no message of its own: a group
// followed by "=" is the parameter list of a function clause.
Reply<Unit> rejectIsToken(const St& s) {
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_is))) return q.fail<Unit>();
  q.take(Reply<Unit>{false, false, std::nullopt, q.state(), Error(q.state().pos)});
  return q.fail<Unit>();
}

Reply<std::vector<LExp>> callArgsAsWritten(const St& s) {
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_openParen))) return q.fail<std::vector<LExp>>();
  auto args = q(sepBy(parseExp, tokenOfClass(PrimToken::T_comma)));
  if (!args) return q.fail<std::vector<LExp>>();
  if (!q(tokenOfClass(PrimToken::T_closeParen))) return q.fail<std::vector<LExp>>();
  if (!q(alt(rejectIsToken, pure(Unit{})))) return q.fail<std::vector<LExp>>();
  return q.ok(std::move(*args));
}

Reply<LExp> parseIdentCall(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    auto fun = q(parseVarExp);
    if (!fun) return q.fail<Exp>();
    auto groups = q(many1(parseCallArgs));
    if (!groups) return q.fail<Exp>();
    return q.ok(Exp{syntax::CallFunction{std::move(*fun), std::move(*groups)}});
  })(s);
}

Reply<LExp> parseBuiltInCall(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Exp> {
    Seq q(t);
    auto fun = q(mkLabeledNodeWith([](syntax::Const&& k) { return syntax::BuiltIn{k}; }, parseBuiltInName));
    if (!fun) return q.fail<Exp>();
    auto groups = q(many1(parseCallArgs));
    if (!groups) return q.fail<Exp>();
    return q.ok(Exp{syntax::CallBuiltIn{std::move(*fun), std::move(*groups)}});
  })(s);
}

}  // namespace

Reply<std::vector<LExp>> parseCallArgs(const St& s) {
  // A group that fails is given back whole, and the same group is then read
  // again: by the variable's postfix after the call alternative backtracked,
  // and by every enclosing group that does the same, which doubles the work
  // per level of nesting. Its failure (always without consuming, positioned
  // before the "(") depends only on the position and the ">" headroom (see
  // expr_memo.h), so it is kept and reused. Successes are not kept: their
  // nodes carry ids and locations of the state they were read in.
  ExprMemo& memo = exprMemo(s);
  // Without a "(" the group fails at once on the next token; nothing to keep.
  if (memo.enabled && (s.atEnd() || s.next().tokenClass != PrimToken::T_openParen))
    return Reply<std::vector<LExp>>{false, false, std::nullopt, s, unexpectedNext<Unit>(s).err};
  const MemoKey key = memoKey(s);
  if (memo.enabled) {
    if (auto it = memo.callArgsFailure.find(key); it != memo.callArgsFailure.end())
      return Reply<std::vector<LExp>>{false, false, std::nullopt, s, it->second};
  }
  Reply<std::vector<LExp>> r = attempt(callArgsAsWritten)(s);
  if (!r.ok && memo.enabled) memo.callArgsFailure.emplace(key, r.err);
  return r;
}

Reply<LExp> parseFunCall(const St& s) { return attempt(alt(parseIdentCall, parseBuiltInCall))(s); }

Reply<UnaryAction<LExp>> parseCallPostfix(const St& s) {
  Reply<Groups> g = many1(parseCallArgs)(s);
  if (!g.ok) return g.failureAs<UnaryAction<LExp>>();
  // Located at the token after the last group (tokenSentinel at the end of
  // the input), not at the call's own tokens.
  syntax::SrcLoc loc = locUnlessForgotten(syntax::mkTokPos(peekToken(g.st)), g.st.u);
  UnaryAction<LExp> f = [groups = std::move(*g.value), loc = std::move(loc)](const St& t, LExp e) {
    return labelHere(t, loc, Exp{syntax::CallFunction{std::move(e), groups}});
  };
  return Reply<UnaryAction<LExp>>{g.consumed, true, std::move(f), std::move(g.st), std::move(g.err)};
}

}  // namespace tarnik::parser
