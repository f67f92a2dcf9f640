#include "syntax/walk.h"

#include <utility>

namespace tarnik::syntax::detail {

namespace {

// Rewrites a private copy in place and reports whether anything changed, so
// that untouched subtrees keep their shared nodes.
struct Rewriter {
  const RewriteVisit& visit;

  template <class V>
  bool go(V& v) {
    bool changed = false;
    // A location is a leaf: the tokens it refers to are not part of the tree.
    if constexpr (std::is_same_v<V, SrcLoc>) {
    } else if constexpr (IsBox<V>::value) {
      typename V::element_type copy = *v;
      if (go(copy)) {
        v = V(std::move(copy));
        changed = true;
      }
    } else if constexpr (IsLabeled<V>::value) {
      typename V::Node copy = v.node();
      changed = go(copy.nodeId);
      changed = go(copy.srcLoc) || changed;
      changed = go(copy.unLabel) || changed;
      if (changed) v = V(std::move(copy));
    } else if constexpr (SumType<V>) {
      auto one = [&](auto& a) { changed = go(a); };
      visitActive(v.alt, one);
    } else if constexpr (AltType<V>) {
      auto one = [&](auto& field) { changed = go(field) || changed; };
      eachOf(v.fields(), one);
    } else if constexpr (IsVector<V>::value) {
      for (auto& e : v) changed = go(e) || changed;
    } else if constexpr (IsOptional<V>::value) {
      if (v) changed = go(*v);
    } else if constexpr (IsPair<V>::value) {
      changed = go(v.first);
      changed = go(v.second) || changed;
    } else if constexpr (IsMap<V>::value) {
      for (auto& entry : v) changed = go(entry.second) || changed;
    }
    if (visit.target == typeTag<V>() && visit.fn(visit.ctx, &v)) changed = true;
    return changed;
  }
};

struct PreOrder {
  const PreOrderVisit& visit;

  template <class V>
  void go(const V& v) {
    if (visit.target == typeTag<V>()) visit.fn(visit.ctx, &v);
    // A location is a leaf: the tokens it refers to are not part of the tree.
    if constexpr (std::is_same_v<V, SrcLoc>) {
      return;
    } else if constexpr (IsBox<V>::value) {
      go(*v);
    } else if constexpr (IsLabeled<V>::value) {
      // The node keeps its id and location packed: they are visited as
      // copies, and an id that the visit changes is changed in the node
      // (only a fresh tree's ids are, see shiftFreshNodeIds). Both are
      // leaves, so they are read only for a walk that looks for them.
      if (visit.target == typeTag<NodeId>()) {
        const NodeId id = v.nodeId();
        go(id);
        if (id != v.nodeId()) v.changeFreshNodeId(id);
      }
      if (visit.target == typeTag<SrcLoc>()) go(v.srcLoc());
      go(v.unLabel());
    } else if constexpr (SumType<V>) {
      auto one = [&](const auto& a) { go(a); };
      visitActive(v.alt, one);
    } else if constexpr (AltType<V>) {
      auto one = [&](const auto& field) { go(field); };
      eachOf(v.fields(), one);
    } else if constexpr (IsVector<V>::value) {
      for (const auto& e : v) go(e);
    } else if constexpr (IsOptional<V>::value) {
      if (v) go(*v);
    } else if constexpr (IsPair<V>::value) {
      go(v.first);
      go(v.second);
    } else if constexpr (IsMap<V>::value) {
      for (const auto& entry : v) go(entry.second);
    }
  }
};

}  // namespace

#define TK_DEFINE_WALK_ENGINE(V)                                                          \
  void preOrder(const V& v, const PreOrderVisit& visit) { PreOrder{visit}.go(v); }         \
  void rewriteInPlace(V& v, const RewriteVisit& visit) { Rewriter{visit}.go(v); }
TK_WALK_ROOT_TYPES(TK_DEFINE_WALK_ENGINE)
#undef TK_DEFINE_WALK_ENGINE

}  // namespace tarnik::syntax::detail

namespace tarnik::syntax {

// Every node of a fresh tree is a non-const object (Box makes it so), so its
// ids may be written through the const views the walk hands out; the walk
// carries a changed id into its node.
void shiftFreshNodeIds(std::vector<LDecl>& decls, std::int64_t from, std::int64_t to, std::int64_t delta) {
  visitPreOrder<NodeId>(std::as_const(decls), [from, to, delta](const NodeId& n) {
    if (n.unNodeId >= from && n.unNodeId < to) const_cast<NodeId&>(n).unNodeId += delta;
  });
}

}  // namespace tarnik::syntax
