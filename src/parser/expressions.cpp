// The expression spine: entry points, the dotted tuple, both operator tables
// with their entries, the process term and the prefix.
#include "parser/expressions.h"

#include <initializer_list>
#include <utility>

#include "parser/expr_memo.h"
#include "parser/expr_optable.h"
#include "parser/labeling.h"
#include "parser/primitives.h"
#include "parser/patterns.h"
#include "parser/processes.h"

namespace tarnik::parser {

using lexer::PrimToken;
using lexer::Token;
using syntax::Const;
using syntax::Exp;
using syntax::LBuiltIn;
using syntax::LCommField;
using syntax::SrcLoc;

namespace {

constexpr ErrorText kExpressionLabel{"expression"};
constexpr ErrorText kProcTermLabel{"parseProcReplicatedExp"};
constexpr ErrorText kRhsOfPrefixLabel{"rhs of prefix operation"};
constexpr ErrorText kCommFieldLabel{"communication field"};

using Action2 = BinaryAction<LExp>;
using Action1 = UnaryAction<LExp>;

ExpOperatorEntry infixLeft(AnyParser<Action2> op) { return Infix<LExp>{std::move(op), Assoc::AssocLeft}; }

// The built parsers are made once, on first use. Building runs no parser, so
// the productions they reach may call back into them freely. Each table has
// two readers: the gated parser, and the operator-table builder itself,
// which is the reference when the shortcuts are off.
struct TableParsers {
  AnyParser<LExp> gated;
  AnyParser<LExp> asWritten;
  TableParsers(const GatedTable& t, ExpParser term)
      : gated(buildGatedExpressionParser(t, AnyParser<LExp>(term))),
        asWritten(buildExpressionParser(ungated(t), AnyParser<LExp>(term), OperatorRuns::Repeated)) {}
  Reply<LExp> operator()(const St& s) const { return shortcutsOn(s) ? gated(s) : asWritten(s); }
};

const GatedTable& gatedValueTable();
const GatedTable& gatedProcTable();
const GatedTable& gatedFullTable();

const TableParsers& procOpParser() {
  static const TableParsers p(gatedProcTable(), parseProcReplicatedExp);
  return p;
}
const TableParsers& valueOpParser() {
  static const TableParsers p(gatedValueTable(), parseCoreExp);
  return p;
}
const TableParsers& fullOpParser() {
  static const TableParsers p(gatedFullTable(), parseCoreExp);
  return p;
}

bool nextIs(const St& s, PrimToken c) { return !s.atEnd() && s.next().tokenClass == c; }

// The error of a token primitive that does not match the next token.
Error nextUnexpected(const St& s) { return Error::tokenUnexpected(s.pos, s.atEnd() ? nullptr : &s.next()); }

// A node the parser labels by hand once both operands are known.
template <class T>
Reply<LExp> combined(const St& s, SrcLoc loc, T payload) {
  return labelHere(s, locUnlessForgotten(std::move(loc), s.u), Exp{std::move(payload)});
}

// An entry parser's success: the operator reply's outcome with an action.
template <class A, class R>
Reply<A> yieldAction(const R& r, A action) {
  return Reply<A>{r.consumed, true, std::move(action), r.st, r.err};
}

}  // namespace

// --- Entry points ------------------------------------------------------------

Reply<LExp> parseDotTuple(const St& s, ExpParser element) {
  // element ("." element)*, as sepBy1 reads it; the list is made only when a
  // dot follows.
  const Token& start = peekToken(s);
  Reply<LExp> first = element(s);
  if (first.ok && first.consumed && !nextIs(first.st, PrimToken::T_dot)) {
    // The common case, one element: the dot's mismatch joins its hint.
    first.err.absorb(nextUnexpected(first.st));
    return first;
  }
  Seq q(s);
  auto head = q.take(std::move(first));
  if (!head) return q.fail<LExp>();
  auto rest = q(many(then(tokenOfClass(PrimToken::T_dot), element)));
  if (!rest) return q.fail<LExp>();
  if (rest->empty()) return q.ok(std::move(*head));
  std::vector<LExp> elems;
  elems.reserve(rest->size() + 1);
  elems.push_back(std::move(*head));
  for (LExp& e : *rest) elems.push_back(std::move(e));
  PState u = q.state().u;
  SrcLoc loc = spanFrom(start, u);
  const std::int64_t id = takeNodeId(u);
  q.setUser(u);
  return q.ok(LExp{syntax::mkNodeId(id), std::move(loc), Exp{syntax::DotTuple{std::move(elems)}}});
}

Reply<LExp> parseProcOpExp(const St& s) { return procOpParser()(s); }

Reply<LExp> parseValueOpExp(const St& s) { return valueOpParser()(s); }

Reply<LExp> parseExp(const St& s) {
  DepthGuard depth(s);
  Reply<LExp> r = parseDotTuple(s, parseProcOpExp);
  // The label, as `label` applies it.
  if (!r.consumed && (!r.ok || !r.err.empty())) r.err.relabel(kExpressionLabel);
  return r;
}

Reply<LExp> parseExp_noProc(const St& s) { return parseDotTuple(s, parseValueOpExp); }

Reply<LExp> parseExp_noPrefix(const St& s) {
  DepthGuard depth(s);
  return fullOpParser()(s);
}

Reply<LExp> parseDotExp_noPrefix(const St& s) { return parseDotTuple(s, parseExp_noPrefix); }

Reply<std::vector<LExp>> parseExpList(const St& s) { return sepBy1(parseExp, tokenOfClass(PrimToken::T_comma))(s); }

// --- Operator entries --------------------------------------------------------------

Reply<LBuiltIn> parseBuiltInOp(const St& s, PrimToken cls, Const k) {
  return mkLabeledNodeWith([k](Unit&&) { return syntax::BuiltIn{k}; }, tokenOfClass(cls))(s);
}

ExpOperatorEntry mkFun2Operator(PrimToken cls, Const k) {
  return infixLeft([cls, k](const St& s) -> Reply<Action2> {
    Reply<LBuiltIn> op = parseBuiltInOp(s, cls, k);
    if (!op.ok) return op.failureAs<Action2>();
    // Always NoLocation, also while locations are recorded.
    Action2 f = [node = *op.value](const St& t, LExp l, LExp r) {
      return labelHere(t, SrcLoc{}, Exp{syntax::Fun2{node, std::move(l), std::move(r)}});
    };
    return yieldAction(op, std::move(f));
  });
}

namespace {
// "or" and "and": no node for the token; the node spans its operands.
template <class Node>
Reply<Action2> parseBoolOp(const St& s, PrimToken cls) {
  Reply<Unit> r = tokenOfClass(cls)(s);
  if (!r.ok) return r.failureAs<Action2>();
  Action2 f = [](const St& t, LExp l, LExp rhs) {
    SrcLoc loc = t.u.forgetSrcLoc ? SrcLoc{} : syntax::srcLocFromTo(l.srcLoc(), rhs.srcLoc());
    return combined(t, std::move(loc), Node{std::move(l), std::move(rhs)});
  };
  return yieldAction(r, std::move(f));
}
}  // namespace

Reply<Action2> parseOrOp(const St& s) { return parseBoolOp<syntax::OrExp>(s, PrimToken::T_or); }

Reply<Action2> parseAndOp(const St& s) { return parseBoolOp<syntax::AndExp>(s, PrimToken::T_and); }

Reply<Action1> parseNotOp(const St& s) {
  Reply<Unit> r = tokenOfClass(PrimToken::T_not)(s);
  if (!r.ok) return r.failureAs<Action1>();
  Action1 f = [loc = syntax::mkTokPos(*r.st.u.lastTok)](const St& t, LExp e) {
    return combined(t, loc, syntax::NotExp{std::move(e)});
  };
  return yieldAction(r, std::move(f));
}

Reply<Action1> parseLenOp(const St& s) {
  Reply<LBuiltIn> op = parseBuiltInOp(s, PrimToken::T_hash, Const::F_Len2);
  if (!op.ok) return op.failureAs<Action1>();
  // Located at the first token of the operand, not at the "#".
  Action1 f = [node = *op.value, loc = syntax::mkTokPos(peekToken(op.st))](const St& t, LExp e) {
    return combined(t, loc, syntax::Fun1{node, std::move(e)});
  };
  return yieldAction(op, std::move(f));
}

// --- The tables --------------------------------------------------------------------

namespace {

GatedEntry fun2(PrimToken cls, Const k) { return GatedEntry{mkFun2Operator(cls, k), {cls}}; }
GatedEntry infixOn(AnyParser<Action2> op, TokenClassSet first) { return GatedEntry{infixLeft(std::move(op)), first}; }

const GatedTable& gatedValueTable() {
  static const GatedTable table = [] {
    using P = PrimToken;
    using K = Const;
    GatedTable t;
    t.push_back({{Postfix<LExp>{parseCallPostfix}, {P::T_openParen}}});
    t.push_back({{Postfix<LExp>{parseRenamingPostfix}, {P::T_openBrackBrack}}});
    t.push_back({fun2(P::T_hat, K::F_Concat), {Prefix<LExp>{parseLenOp}, {P::T_hash}}});
    t.push_back({fun2(P::T_times, K::F_Mult), fun2(P::T_slash, K::F_Div), fun2(P::T_percent, K::F_Mod)});
    t.push_back({fun2(P::T_plus, K::F_Add), fun2(P::T_minus, K::F_Sub)});
    t.push_back({fun2(P::T_eq, K::F_Eq), fun2(P::T_neq, K::F_NEq), fun2(P::T_ge, K::F_GE), fun2(P::T_le, K::F_LE),
                 fun2(P::T_lt, K::F_LT), infixOn(parseGtOp, {P::T_gt})});
    t.push_back({{Prefix<LExp>{parseNotOp}, {P::T_not}}});
    t.push_back({infixOn(parseAndOp, {P::T_and})});
    t.push_back({infixOn(parseOrOp, {P::T_or})});
    return t;
  }();
  return table;
}

const GatedTable& gatedProcTable() {
  static const GatedTable table = [] {
    using P = PrimToken;
    using K = Const;
    GatedTable t;
    t.push_back({infixOn(parseProcAParallelOp, {P::T_openBrack})});
    t.push_back({infixOn(parseProcLinkParallelOp, {P::T_openBrack})});
    t.push_back({infixOn(parseProcSharingOp, {P::T_openOxBrack})});
    t.push_back({fun2(P::T_backslash, K::F_Hiding)});
    t.push_back({fun2(P::T_amp, K::F_Guard)});
    t.push_back({fun2(P::T_semicolon, K::F_Sequential)});
    t.push_back({fun2(P::T_triangle, K::F_Interrupt)});
    t.push_back({fun2(P::T_box, K::F_ExtChoice)});
    t.push_back({fun2(P::T_rhd, K::F_Timeout)});
    t.push_back({fun2(P::T_sqcap, K::F_IntChoice)});
    t.push_back({infixOn(parseProcExceptionOp, {P::T_openOxBrack})});
    t.push_back({fun2(P::T_interleave, K::F_Interleave)});
    return t;
  }();
  return table;
}

const GatedTable& gatedFullTable() {
  static const GatedTable table = [] {
    GatedTable t = gatedValueTable();
    const GatedTable& p = gatedProcTable();
    t.insert(t.end(), p.begin(), p.end());
    return t;
  }();
  return table;
}

}  // namespace

const ExpOperatorTable& valueOpTable() {
  static const ExpOperatorTable table = ungated(gatedValueTable());
  return table;
}

const ExpOperatorTable& procOpTable() {
  static const ExpOperatorTable table = ungated(gatedProcTable());
  return table;
}

const ExpOperatorTable& fullOpTable() {
  static const ExpOperatorTable table = ungated(gatedFullTable());
  return table;
}

// --- Process term --------------------------------------------------------------

namespace {
Reply<LExp> procTermAsWritten(const St& s) {
  static const auto p = label(kProcTermLabel, choice(parseProcRepSequence, parseProcRepInternalChoice,
                                                     parseProcRepExternalChoice, parseProcRepInterleave,
                                                     parseProcRepAParallel, parseProcRepLinkParallel,
                                                     parseProcRepSharing, parsePrefixExp));
  return p(s);
}
}  // namespace

Reply<LExp> parseProcReplicatedExp(const St& s) {
  // Each replicated form begins with its own token and the prefix with none
  // of those, so the next token names the only alternative that can consume;
  // the others fail without consuming and their errors are dropped once it
  // consumes. Only when it does not, the alternatives are tried in order, so
  // that the error carries all of their messages.
  if (!shortcutsOn(s)) return procTermAsWritten(s);
  ExpParser candidate = parsePrefixExp;
  if (!s.atEnd()) {
    switch (s.next().tokenClass) {
      case PrimToken::T_semicolon: candidate = parseProcRepSequence; break;
      case PrimToken::T_sqcap: candidate = parseProcRepInternalChoice; break;
      case PrimToken::T_box: candidate = parseProcRepExternalChoice; break;
      case PrimToken::T_interleave: candidate = parseProcRepInterleave; break;
      case PrimToken::T_parallel: candidate = parseProcRepAParallel; break;
      case PrimToken::T_openBrack: candidate = parseProcRepLinkParallel; break;
      case PrimToken::T_openOxBrack: candidate = parseProcRepSharing; break;
      default: break;
    }
  }
  Reply<LExp> r = candidate(s);
  if (r.consumed) return r;
  if (candidate == parsePrefixExp && !r.ok) {
    // The replicated forms, tried before the prefix, each fail at their
    // opening token, which is not the next one: their errors name the next
    // token. Then comes the prefix's error, all under the label.
    Error e = nextUnexpected(s);
    e.absorb(r.err);
    e.relabel(kProcTermLabel);
    return Reply<LExp>{false, false, std::nullopt, s, std::move(e)};
  }
  return procTermAsWritten(s);
}

// --- Prefix --------------------------------------------------------------------------

namespace {

Reply<LCommField> parseInComm(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<syntax::CommField> {
    Seq q(t);
    if (!q(tokenOfClass(PrimToken::T_questionmark))) return q.fail<syntax::CommField>();
    auto pat = q(parsePattern);
    if (!pat) return q.fail<syntax::CommField>();
    auto set = q(optionMaybe(then(tokenOfClass(PrimToken::T_colon), parseExp_noProc)));
    if (!set) return q.fail<syntax::CommField>();
    if (*set) return q.ok(syntax::CommField{syntax::InCommGuarded{std::move(*pat), std::move(**set)}});
    return q.ok(syntax::CommField{syntax::InComm{std::move(*pat)}});
  })(s);
}

Reply<LCommField> parseOutComm(const St& s) {
  return mkLabeledNode(map(then(tokenOfClass(PrimToken::T_exclamation), parseExp_noProc),
                           [](LExp&& e) { return syntax::CommField{syntax::OutComm{std::move(e)}}; }))(s);
}

bool nextIsOneOf(const St& s, std::initializer_list<PrimToken> cs) {
  if (s.atEnd()) return false;
  for (PrimToken c : cs)
    if (s.next().tokenClass == c) return true;
  return false;
}

struct PrefixTail {
  std::vector<LCommField> fields;
  LExp proc;
};

// commField* "->" procTerm
Reply<PrefixTail> parsePrefixTail(const St& s) {
  Seq q(s);
  auto fields = q(many(parseCommField));
  if (!fields) return q.fail<PrefixTail>();
  if (!q(tokenOfClass(PrimToken::T_rightarrow))) return q.fail<PrefixTail>();
  auto proc = q(label(kRhsOfPrefixLabel, parseProcReplicatedExp));
  if (!proc) return q.fail<PrefixTail>();
  return q.ok(PrefixTail{std::move(*fields), std::move(*proc)});
}

}  // namespace

Reply<LCommField> parseCommField(const St& s) { return label(kCommFieldLabel, alt(parseInComm, parseOutComm))(s); }

Reply<LExp> parsePrefixExp(const St& s) {
  DepthGuard depth(s);
  const Token& start = peekToken(s);
  Reply<LExp> head = parseExp_noProc(s);
  if (head.ok && head.consumed && shortcutsOn(s) &&
      !nextIsOneOf(head.st, {PrimToken::T_questionmark, PrimToken::T_exclamation, PrimToken::T_rightarrow})) {
    // No field and no arrow can follow: the tail fails at once on the next
    // token, under the label of the fields, and leaves that in the hint; the
    // head is the result.
    Error tail = nextUnexpected(head.st);
    tail.relabel(kCommFieldLabel);
    head.err.absorb(tail);
    return head;
  }
  Seq q(s);
  auto h = q.take(std::move(head));
  if (!h) return q.fail<LExp>();
  auto tail = q(optionMaybe(parsePrefixTail));
  if (!tail) return q.fail<LExp>();
  // Without fields and arrow the head is the term itself, with no node.
  if (!*tail) return q.ok(std::move(*h));
  // Labelled by hand, as mkLabeledNode would: the plain head above must stay
  // unlabelled, so the production is not wrapped as a whole.
  PState u = q.state().u;
  SrcLoc loc = spanFrom(start, u);
  const std::int64_t id = takeNodeId(u);
  q.setUser(u);
  return q.ok(LExp{syntax::mkNodeId(id), std::move(loc),
                   Exp{syntax::PrefixExp{std::move(*h), std::move((*tail)->fields), std::move((*tail)->proc)}}});
}

}  // namespace tarnik::parser
