/*
 * Computes free names and four normalising rewrites for tree values, each as a small callback
 * handed to the shared walk engine. Free names come from three read-only walks and a set
 * difference. The rewrites take the value by const reference and work on a copy, so the caller's
 * tree stays as it was.
 */
#include "syntax/tree_utils.h"

#include "syntax/walk.h"

namespace tarnik::syntax {

namespace {

template <class V>
FreeNames freeNamesOf(const V& v) {
  // Uses first, then bindings, so that an unrenamed identifier is reported
  // in that order; a key entered twice keeps the last entry.
  FreeNames used;
  visitPreOrder<Exp>(v, [&](const Exp& e) {
    if (auto* var = std::get_if<Var>(&e.alt)) {
      const UniqueIdent& u = unUIdent(var->ident.unLabel());
      used.insert_or_assign(u.uniqueIdentId, u);
    }
  });
  FreeNames bound;
  visitPreOrder<Pattern>(v, [&](const Pattern& p) {
    if (auto* var = std::get_if<VarPat>(&p.alt)) {
      const UniqueIdent& u = unUIdent(var->ident.unLabel());
      bound.insert_or_assign(u.uniqueIdentId, u);
    }
  });
  visitPreOrder<Decl>(v, [&](const Decl& d) {
    if (auto* fun = std::get_if<FunBind>(&d.alt)) {
      const UniqueIdent& u = unUIdent(fun->name.unLabel());
      bound.insert_or_assign(u.uniqueIdentId, u);
    }
  });
  // Scope plays no part: a binding anywhere in v removes its id, even from uses outside that
  // binding. With uses {1, 2} and bindings {2, 3}, only 1 remains.
  std::erase_if(used, [&](const auto& entry) { return bound.contains(entry.first); });
  return used;
}

template <class V>
V unUniqueIdentOf(const V& v) {
  return rewriteBottomUp<Ident>(v, [](const Ident& i) -> std::optional<Ident> {
    auto* u = std::get_if<UIdent>(&i.alt);
    if (!u) support::fatalError("unUniqueIdent : did not expect and 'Ident' in the AST");
    return Ident{PlainIdent{u->uniqueIdent->newName}};
  });
}

template <class V>
V setNodeIdsZeroOf(const V& v) {
  return rewriteBottomUp<NodeId>(v, [](const NodeId& n) -> std::optional<NodeId> {
    // Returning nullopt for an id already 0 lets unchanged subtrees stay shared instead of being
    // copied.
    if (n.unNodeId == 0) return std::nullopt;
    return NodeId{0};
  });
}

template <class V>
V removeParensOf(const V& v) {
  return rewriteBottomUp<LExp>(v, [](const LExp& e) -> std::optional<LExp> {
    // Children come first, so for Parens(Parens(x)) the inner pair is already x here. The label of
    // the Parens goes with it; a bare Exp root that is a Parens has no label and stays.
    if (auto* p = std::get_if<Parens>(&e.unLabel().alt)) return p->inner;
    return std::nullopt;
  });
}

template <class V>
V removeSourceLocationsOf(const V& v) {
  return rewriteBottomUp<SrcLoc>(v, [](const SrcLoc& l) -> std::optional<SrcLoc> {
    if (std::holds_alternative<NoLocation>(l.alt)) return std::nullopt;
    return SrcLoc{NoLocation{}};
  });
}

}  // namespace

#define TK_DEFINE_TREE_UTILS(T)                                            \
  FreeNames computeFreeNames(const T& v) { return freeNamesOf(v); }        \
  T unUniqueIdent(const T& v) { return unUniqueIdentOf(v); }               \
  T setNodeIdsZero(const T& v) { return setNodeIdsZeroOf(v); }             \
  T removeParens(const T& v) { return removeParensOf(v); }                 \
  T removeSourceLocations(const T& v) { return removeSourceLocationsOf(v); }
// Each type listed must also be in TK_WALK_ROOT_TYPES, which supplies the engine overloads.
TK_TREE_UTIL_TYPES(TK_DEFINE_TREE_UTILS)
#undef TK_DEFINE_TREE_UTILS

}  // namespace tarnik::syntax
