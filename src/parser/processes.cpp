#include "parser/processes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "parser/expr_memo.h"
#include "parser/expressions.h"
#include "parser/labeling.h"
#include "parser/patterns.h"
#include "parser/primitives.h"
#include "syntax/walk.h"

namespace tarnik::parser {

using lexer::PrimToken;
using syntax::Exp;
using syntax::LCompGen;
using syntax::LCompGenList;
using syntax::LExp;
using syntax::LLink;
using syntax::LLinkList;
using syntax::SrcLoc;

namespace {

// An action that wraps both operands into one node at `loc`, with the next
// node id; it consumes nothing.
template <class MakeNode>
ExpAction combineAt(SrcLoc loc, MakeNode make) {
  return [loc = std::move(loc), make = std::move(make)](const St& s, LExp left, LExp right) {
    return labelHere(s, loc, Exp{make(std::move(left), std::move(right))});
  };
}

// ---------------------------------------------------------------------------
// The expression after an opening bracket
//
// Two operators of the process table open with the same bracket and read
// the same expression after it: sharing (level 2) and exception (level 10)
// both read "[|" exp, the alphabetised parallel (level 0) and the linked
// parallel (level 1) both read "[" dotExp. The tighter one fails at the
// closing token and gives the text back, the looser one reads it again, and
// an alphabet nested in an alphabet is then read twice per level: 2^depth.
//
// A production is a pure function of its state, and the readings differ
// at most in the node ids handed out between them (by the combining
// actions of the levels in between, as in P [] Q [| A |> R): no production
// decides anything on nodeIdSupply, and every node of the result was made
// by the reading itself, so the ids of a second reading are those of the
// first shifted by the difference. The reply is kept by token position and
// reused from an equal state, its ids shifted when the supply differs.

struct BracketReading {
  ExpParser parser = nullptr;
  St from;
  Reply<LExp> reply;
};
using BracketMemo = std::unordered_map<std::uint32_t, BracketReading>;

bool sameButNodeIds(const St& a, const St& b) {
  return a.in == b.in && a.idx == b.idx && a.pos == b.pos && a.u.lastTok == b.u.lastTok &&
         a.u.gtCounter == b.u.gtCounter && a.u.gtLimit == b.u.gtLimit && a.u.forgetSrcLoc == b.u.forgetSrcLoc;
}

Reply<LExp> shiftNodeIds(Reply<LExp> r, std::int64_t delta) {
  if (delta == 0 || !r.ok) return r;
  r.value = syntax::rewriteBottomUp<syntax::NodeId>(std::move(*r.value), [delta](const syntax::NodeId& n) {
    return std::optional<syntax::NodeId>(syntax::NodeId{n.unNodeId + delta});
  });
  r.st.u.nodeIdSupply += delta;
  return r;
}

Reply<LExp> readAfterBracket(const St& s, ExpParser p) {
  ExprMemo& m = exprMemo(s);
  if (!m.enabled) return p(s);
  if (!m.processes) m.processes = std::make_shared<BracketMemo>();
  BracketMemo& memo = *static_cast<BracketMemo*>(m.processes.get());
  if (auto it = memo.find(s.idx); it != memo.end() && it->second.parser == p && sameButNodeIds(it->second.from, s))
    return shiftNodeIds(it->second.reply, s.u.nodeIdSupply - it->second.from.u.nodeIdSupply);
  Reply<LExp> r = p(s);
  memo[s.idx] = BracketReading{p, s, r};
  return r;
}

Reply<LExp> expAfterBracket(const St& s) { return readAfterBracket(s, parseExp); }
Reply<LExp> dotExpAfterBracket(const St& s) { return readAfterBracket(s, parseDotExp_noPrefix); }

// ---------------------------------------------------------------------------
// Alphabetised parallel, sharing and exception

// aParallelOp ::= "[" dotExp "||" dotExp "]"
Reply<ExpAction> aParallelOp(const St& s) {
  const lexer::Token& first = peekToken(s);
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_openBrack))) return q.fail<ExpAction>();
  auto leftAlpha = q(dotExpAfterBracket);
  if (!leftAlpha) return q.fail<ExpAction>();
  if (!q(tokenOfClass(PrimToken::T_parallel))) return q.fail<ExpAction>();
  auto rightAlpha = q(parseDotExp_noPrefix);
  if (!rightAlpha) return q.fail<ExpAction>();
  if (!q(tokenOfClass(PrimToken::T_closeBrack))) return q.fail<ExpAction>();
  return q.ok(combineAt(spanFrom(first, q.state().u),
                        [a = std::move(*leftAlpha), b = std::move(*rightAlpha)](LExp l, LExp r) {
                          return syntax::ProcAParallel{a, b, std::move(l), std::move(r)};
                        }));
}

// sharingOp ::= "[|" exp "|]";  exceptionOp ::= "[|" exp "|>"
// The two differ only in the closing token and the node.
template <class Node>
Reply<ExpAction> alphabetOp(const St& s, PrimToken close) {
  const lexer::Token& first = peekToken(s);
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_openOxBrack))) return q.fail<ExpAction>();
  auto alpha = q(expAfterBracket);
  if (!alpha) return q.fail<ExpAction>();
  if (!q(tokenOfClass(close))) return q.fail<ExpAction>();
  return q.ok(combineAt(spanFrom(first, q.state().u), [a = std::move(*alpha)](LExp l, LExp r) {
    return Node{a, std::move(l), std::move(r)};
  }));
}

// ---------------------------------------------------------------------------
// Links

// link ::= dotExp "<->" dotExp
// The first link's left side is the text the alphabetised parallel has just
// read as its first alphabet, hence the bracket memo.
Reply<syntax::Link> linkBody(const St& s) {
  Seq q(s);
  auto left = q(dotExpAfterBracket);
  if (!left) return q.fail<syntax::Link>();
  if (!q(tokenOfClass(PrimToken::T_leftrightarrow))) return q.fail<syntax::Link>();
  auto right = q(parseDotExp_noPrefix);
  if (!right) return q.fail<syntax::Link>();
  return q.ok(syntax::Link{std::move(*left), std::move(*right)});
}

Reply<LLink> parseLink(const St& s) { return mkLabeledNode(linkBody)(s); }

// ---------------------------------------------------------------------------
// Replicators

// repGenerator ::= pattern (":" | "<-") dotExp
Reply<syntax::CompGen> repGenerator(const St& s) {
  Seq q(s);
  auto pat = q(parsePattern);
  if (!pat) return q.fail<syntax::CompGen>();
  if (!q(alt(tokenOfClass(PrimToken::T_colon), tokenOfClass(PrimToken::T_leftarrow)))) return q.fail<syntax::CompGen>();
  auto source = q(parseDotExp_noPrefix);
  if (!source) return q.fail<syntax::CompGen>();
  return q.ok(syntax::CompGen{syntax::Generator{std::move(*pat), std::move(*source)}});
}

// repItem ::= repGenerator | guard
// A generator that fails, even after reading its pattern and more, leaves
// no trace: the same tokens are read again as a guard.
Reply<LCompGen> repItem(const St& s) { return alt(attempt(mkLabeledNode(repGenerator)), parseGuard)(s); }

Reply<LCompGenList> labelledReplicator(const St& s) { return mkLabeledNode(parseReplicator)(s); }

// ---------------------------------------------------------------------------
// Replicated operators

// repOp ::= op replicator exp, for the four operators with nothing else
// between the operator and the replicator.
template <class Node>
Reply<LExp> repOp(const St& s, PrimToken op) {
  auto body = [op](const St& t) -> Reply<Exp> {
    Seq q(t);
    if (!q(tokenOfClass(op))) return q.fail<Exp>();
    auto gens = q(labelledReplicator);
    if (!gens) return q.fail<Exp>();
    auto proc = q(parseExp);
    if (!proc) return q.fail<Exp>();
    return q.ok(Exp{Node{std::move(*gens), std::move(*proc)}});
  };
  return mkLabeledNode(body)(s);
}

Reply<Exp> repAParallelBody(const St& s) {
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_parallel))) return q.fail<Exp>();
  auto gens = q(labelledReplicator);
  if (!gens) return q.fail<Exp>();
  if (!q(tokenOfClass(PrimToken::T_openBrack))) return q.fail<Exp>();
  auto alpha = q(parseExp);
  if (!alpha) return q.fail<Exp>();
  if (!q(tokenOfClass(PrimToken::T_closeBrack))) return q.fail<Exp>();
  auto proc = q(parseExp);
  if (!proc) return q.fail<Exp>();
  return q.ok(Exp{syntax::ProcRepAParallel{std::move(*gens), std::move(*alpha), std::move(*proc)}});
}

Reply<Exp> repLinkParallelBody(const St& s) {
  Seq q(s);
  auto links = q(mkLabeledNode(parseLinkList));
  if (!links) return q.fail<Exp>();
  auto gens = q(labelledReplicator);
  if (!gens) return q.fail<Exp>();
  auto proc = q(parseExp);
  if (!proc) return q.fail<Exp>();
  return q.ok(Exp{syntax::ProcRepLinkParallel{std::move(*gens), std::move(*links), std::move(*proc)}});
}

Reply<Exp> repSharingBody(const St& s) {
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_openOxBrack))) return q.fail<Exp>();
  auto alpha = q(parseExp);
  if (!alpha) return q.fail<Exp>();
  if (!q(tokenOfClass(PrimToken::T_closeOxBrack))) return q.fail<Exp>();
  auto gens = q(labelledReplicator);
  if (!gens) return q.fail<Exp>();
  auto proc = q(parseExp);
  if (!proc) return q.fail<Exp>();
  return q.ok(Exp{syntax::ProcRepSharing{std::move(*gens), std::move(*alpha), std::move(*proc)}});
}

// ---------------------------------------------------------------------------
// Renaming

// rename ::= dotExp "<-" dotExp
Reply<syntax::Rename> renameBody(const St& s) {
  Seq q(s);
  auto from = q(parseDotExp_noPrefix);
  if (!from) return q.fail<syntax::Rename>();
  if (!q(tokenOfClass(PrimToken::T_leftarrow))) return q.fail<syntax::Rename>();
  auto to = q(parseDotExp_noPrefix);
  if (!to) return q.fail<syntax::Rename>();
  return q.ok(syntax::Rename{std::move(*from), std::move(*to)});
}

// renamingBracket ::= "[[" [rename ("," rename)*] [comprehension] "]]"
// Yields the action that wraps an operand in this bracket's ProcRenaming.
Reply<ExpPostfixAction> renamingBracketBody(const St& s) {
  const lexer::Token& first = peekToken(s);
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_openBrackBrack))) return q.fail<ExpPostfixAction>();
  auto renames = q(sepBy(mkLabeledNode(renameBody), tokenOfClass(PrimToken::T_comma)));
  if (!renames) return q.fail<ExpPostfixAction>();
  auto gens = q(optionMaybe(mkLabeledNode(parseComprehension)));
  if (!gens) return q.fail<ExpPostfixAction>();
  if (!q(tokenOfClass(PrimToken::T_closeBrackBrack))) return q.fail<ExpPostfixAction>();
  ExpPostfixAction wrap = [loc = spanFrom(first, q.state().u), rs = std::move(*renames), gs = std::move(*gens)](
                              const St& t, LExp proc) {
    return labelHere(t, loc, Exp{syntax::ProcRenaming{rs, gs, std::move(proc)}});
  };
  return q.ok(std::move(wrap));
}

// A malformed bracket is not taken: it fails without consuming, before "[[".
Reply<ExpPostfixAction> parseRenamingBracket(const St& s) { return attempt(renamingBracketBody)(s); }

// The action that feeds the operand to the first bracket's action, and each
// result to the next one: the first bracket ends up innermost.
ExpPostfixAction chainActions(std::vector<ExpPostfixAction> actions) {
  return [actions = std::move(actions)](const St& s, LExp operand) -> Reply<LExp> {
    Seq q(s);
    LExp cur = std::move(operand);
    for (const auto& act : actions) {
      auto next = q.take(act(q.state(), std::move(cur)));
      if (!next) return q.fail<LExp>();
      cur = std::move(*next);
    }
    return q.ok(std::move(cur));
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// Public entries

Reply<ExpAction> parseProcAParallelOp(const St& s) { return attempt(aParallelOp)(s); }

Reply<ExpAction> parseProcSharingOp(const St& s) {
  return attempt([](const St& t) { return alphabetOp<syntax::ProcSharing>(t, PrimToken::T_closeOxBrack); })(s);
}

Reply<ExpAction> parseProcExceptionOp(const St& s) { return alphabetOp<syntax::ProcException>(s, PrimToken::T_exp); }

Reply<ExpAction> mkProcLinkParallel(const St& s, LLinkList links) {
  SrcLoc loc = locUnlessForgotten(syntax::mkTokPos(peekToken(s)), s.u);
  return okEmpty<ExpAction>(s, combineAt(std::move(loc), [links = std::move(links)](LExp l, LExp r) {
                              return syntax::ProcLinkParallel{links, std::move(l), std::move(r)};
                            }));
}

Reply<ExpAction> parseProcLinkParallelOp(const St& s) {
  return attempt([](const St& t) -> Reply<ExpAction> {
    Seq q(t);
    auto links = q(mkLabeledNode(parseLinkList));
    if (!links) return q.fail<ExpAction>();
    auto act = q.take(mkProcLinkParallel(q.state(), std::move(*links)));
    if (!act) return q.fail<ExpAction>();
    return q.ok(std::move(*act));
  })(s);
}

Reply<syntax::LinkList> parseLinkList(const St& s) {
  using syntax::LinkList;
  Seq q(s);
  if (!q(tokenOfClass(PrimToken::T_openBrack))) return q.fail<LinkList>();
  auto links = q(sepBy(parseLink, tokenOfClass(PrimToken::T_comma)));
  if (!links) return q.fail<LinkList>();
  auto gens = q(optionMaybe(parseComprehension));
  if (!gens) return q.fail<LinkList>();
  if (!q(tokenOfClass(PrimToken::T_closeBrack))) return q.fail<LinkList>();
  if (*gens) return q.ok(LinkList{syntax::LinkListComprehension{std::move(**gens), std::move(*links)}});
  return q.ok(LinkList{syntax::Links{std::move(*links)}});
}

Reply<std::vector<LCompGen>> parseReplicator(const St& s) {
  Seq q(s);
  auto items = q(sepBy(repItem, tokenOfClass(PrimToken::T_comma)));
  if (!items) return q.fail<std::vector<LCompGen>>();
  if (!q(tokenOfClass(PrimToken::T_at))) return q.fail<std::vector<LCompGen>>();
  return q.ok(std::move(*items));
}

Reply<LExp> parseProcRepSequence(const St& s) { return repOp<syntax::ProcRepSequence>(s, PrimToken::T_semicolon); }
Reply<LExp> parseProcRepInternalChoice(const St& s) {
  return repOp<syntax::ProcRepInternalChoice>(s, PrimToken::T_sqcap);
}
Reply<LExp> parseProcRepExternalChoice(const St& s) { return repOp<syntax::ProcRepExternalChoice>(s, PrimToken::T_box); }
Reply<LExp> parseProcRepInterleave(const St& s) {
  return repOp<syntax::ProcRepInterleave>(s, PrimToken::T_interleave);
}
Reply<LExp> parseProcRepAParallel(const St& s) { return mkLabeledNode(repAParallelBody)(s); }
Reply<LExp> parseProcRepLinkParallel(const St& s) { return mkLabeledNode(repLinkParallelBody)(s); }
Reply<LExp> parseProcRepSharing(const St& s) { return mkLabeledNode(repSharingBody)(s); }

Reply<ExpPostfixAction> parseRenamingPostfix(const St& s) {
  Reply<std::vector<ExpPostfixAction>> r = many1(parseRenamingBracket)(s);
  if (!r.ok) return r.template failureAs<ExpPostfixAction>();
  return Reply<ExpPostfixAction>{r.consumed, true, chainActions(std::move(*r.value)), std::move(r.st), std::move(r.err)};
}

}  // namespace tarnik::parser
