// Giving nodes their identity: the next id of PState::nodeIdSupply and the
// span from the node's first token to its last (NoLocation when the parse
// forgets locations). A node takes its id when its production finishes, so
// ids follow completion order: children before parents, earlier siblings
// first. Failed alternatives take their ids with them.
#pragma once

#include <utility>

#include "lexer/token.h"
#include "parser/facility.h"
#include "parser/primitives.h"
#include "syntax/ast.h"
#include "syntax/srcloc.h"

namespace tarnik::parser {

// TokSpan(first, lastTok of u), or NoLocation when u forgets locations.
inline syntax::SrcLoc spanFrom(const lexer::Token& first, const PState& u) {
  if (u.forgetSrcLoc) return syntax::SrcLoc{};
  return syntax::mkTokSpan(first, *u.lastTok);
}

// `loc`, or NoLocation when u forgets locations.
inline syntax::SrcLoc locUnlessForgotten(syntax::SrcLoc loc, const PState& u) {
  if (u.forgetSrcLoc) return syntax::SrcLoc{};
  return loc;
}

// For nodes labelled by hand (operator actions and the like): a node with
// the next id and location `loc`, as a success that consumes nothing.
template <class T>
Reply<syntax::Labeled<T>> labelHere(const St& s, syntax::SrcLoc loc, T payload) {
  St t = s;
  const std::int64_t id = takeNodeId(t.u);
  Pos p = t.pos;
  return Reply<syntax::Labeled<T>>{
      false, true, syntax::Labeled<T>{syntax::mkNodeId(id), std::move(loc), std::move(payload)}, std::move(t), Error(p)};
}

// p's value f(x) labelled with the next id after p and the span of the
// tokens p read: TokSpan(next token when p started, lastTok after p). A
// production that consumed nothing gets TokSpan(next, previous). A failure
// passes unchanged; one without consuming is positioned where p started.
template <class F, class P>
auto mkLabeledNodeWith(F f, P p) {
  using X = ParserValue<P>;
  using T = std::invoke_result_t<const F&, X&&>;
  return [f = std::move(f), p = std::move(p)](const St& s) -> Reply<syntax::Labeled<T>> {
    const lexer::Token& first = peekToken(s);
    Reply<X> r = p(s);
    if (!r.ok) {
      if (!r.consumed) r.err.pos = s.pos;
      return std::move(r).template failureAs<syntax::Labeled<T>>();
    }
    St t = std::move(r.st);
    syntax::SrcLoc loc = spanFrom(first, t.u);
    const std::int64_t id = takeNodeId(t.u);
    return Reply<syntax::Labeled<T>>{r.consumed, true,
                                     syntax::Labeled<T>{syntax::mkNodeId(id), std::move(loc), f(std::move(*r.value))},
                                     std::move(t), std::move(r.err)};
  };
}

// mkLabeledNodeWith with the identity: p's own value labelled.
template <class P>
auto mkLabeledNode(P p) {
  return mkLabeledNodeWith([](ParserValue<P>&& x) { return std::move(x); }, std::move(p));
}

}  // namespace tarnik::parser
