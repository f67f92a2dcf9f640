#include "syntax/walk.h"

#include <optional>
#include <tuple>
#include <utility>

namespace tarnik::syntax::detail {

namespace {

// Rewrites bottom-up. A node that no one else holds, reached along a path
// of such nodes from the value being rewritten, is changed in place
// (inPlace): nobody can tell, and a tree handed over whole is rewritten
// without a copy. Below a node held elsewhere too, nothing is touched:
// go(v) is the rewritten v, or nullopt when nothing in v changes, and a
// node is copied only when one of its parts changes, so untouched subtrees
// keep their shared nodes and cost no copy.
struct Rewriter {
  const RewriteVisit& visit;

  template <class V>
  void inPlace(V& v) {
    partsInPlace(v);
    if (visit.target == typeTag<V>()) {
      std::optional<V> out;
      if (visit.fn(visit.ctx, &v, &out)) replaceInPlace(v, std::move(*out));
    }
  }

  // v, which no one else holds, becomes r: a node keeps its room.
  template <class V>
  void replaceInPlace(V& v, V&& r) {
    if constexpr (IsLabeled<V>::value) {
      if (v.isUnique()) {
        v.takeOverInPlace(r);
        return;
      }
    }
    v = std::move(r);
  }

  template <class V>
  void partsInPlace(V& v) {
    if constexpr (std::is_same_v<V, SrcLoc>) {
      // a leaf
    } else if constexpr (IsBox<V>::value) {
      if (v.isUnique())
        inPlace(const_cast<typename V::element_type&>(*v));
      else if (auto r = go(*v))
        v = V(std::move(*r));
    } else if constexpr (IsLabeled<V>::value) {
      if (!v.isUnique()) {
        if (auto r = parts(std::as_const(v))) v = std::move(*r);
        return;
      }
      if (visit.target == typeTag<NodeId>()) {
        NodeId id = v.nodeId();
        inPlace(id);
        if (id != v.nodeId()) v.changeFreshNodeId(id);
      }
      if (visit.target == typeTag<SrcLoc>()) {
        SrcLoc loc = v.srcLoc();
        inPlace(loc);
        if (!(loc == v.srcLoc())) replaceInPlace(v, V(v.nodeId(), loc, v.unLabel()));
      }
      inPlace(v.payloadInPlace());
    } else if constexpr (SumType<V>) {
      auto one = [&](auto& a) { inPlace(a); };
      visitActive(v.alt, one);
    } else if constexpr (AltType<V>) {
      auto one = [&](auto& field) { inPlace(field); };
      eachOf(v.fields(), one);
    } else if constexpr (IsVector<V>::value) {
      for (auto& e : v) inPlace(e);
    } else if constexpr (IsOptional<V>::value) {
      if (v) inPlace(*v);
    } else if constexpr (IsPair<V>::value) {
      inPlace(v.first);
      inPlace(v.second);
    } else if constexpr (IsMap<V>::value) {
      for (auto& entry : v) inPlace(entry.second);
    }
  }

  template <class V>
  std::optional<V> go(const V& v) {
    std::optional<V> r = parts(v);
    if (visit.target == typeTag<V>()) {
      std::optional<V> out;
      if (visit.fn(visit.ctx, r ? &*r : &v, &out)) return out;
    }
    return r;
  }

  // v with its parts rewritten, or nullopt when none changes.
  template <class V>
  std::optional<V> parts(const V& v) {
    // A location is a leaf: the tokens it refers to are not part of the tree.
    if constexpr (std::is_same_v<V, SrcLoc>) {
      return std::nullopt;
    } else if constexpr (IsBox<V>::value) {
      if (auto r = go(*v)) return V(std::move(*r));
      return std::nullopt;
    } else if constexpr (IsLabeled<V>::value) {
      // The id and location are read from the packed node only for a walk
      // that looks for them.
      std::optional<NodeId> id;
      std::optional<SrcLoc> loc;
      if (visit.target == typeTag<NodeId>()) id = go(v.nodeId());
      if (visit.target == typeTag<SrcLoc>()) loc = go(v.srcLoc());
      auto payload = go(v.unLabel());
      if (!id && !loc && !payload) return std::nullopt;
      return V(id ? *id : v.nodeId(), loc ? *loc : v.srcLoc(), payload ? std::move(*payload) : v.unLabel());
    } else if constexpr (SumType<V>) {
      std::optional<V> out;
      auto one = [&](const auto& a) {
        if (auto r = go(a)) out.emplace(std::move(*r));
      };
      visitActive(v.alt, one);
      return out;
    } else if constexpr (AltType<V>) {
      std::optional<V> out;
      fieldsOf(v, out, std::make_index_sequence<std::tuple_size_v<decltype(v.fields())>>{});
      return out;
    } else if constexpr (IsVector<V>::value) {
      std::optional<V> out;
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (auto r = go(v[i])) {
          if (!out) out.emplace(v);
          (*out)[i] = std::move(*r);
        }
      }
      return out;
    } else if constexpr (IsOptional<V>::value) {
      if (v)
        if (auto r = go(*v)) return V(std::move(*r));
      return std::nullopt;
    } else if constexpr (IsPair<V>::value) {
      auto first = go(v.first);
      auto second = go(v.second);
      if (!first && !second) return std::nullopt;
      return V(first ? std::move(*first) : v.first, second ? std::move(*second) : v.second);
    } else if constexpr (IsMap<V>::value) {
      std::optional<V> out;
      for (const auto& [key, value] : v) {
        if (auto r = go(value)) {
          if (!out) out.emplace(v);
          out->at(key) = std::move(*r);
        }
      }
      return out;
    } else {
      return std::nullopt;
    }
  }

  // Each field of v in order; the first that changes copies v into out.
  template <class V, std::size_t... I>
  void fieldsOf(const V& v, std::optional<V>& out, std::index_sequence<I...>) {
    if constexpr (sizeof...(I) > 0) {
      const auto fields = v.fields();
      auto one = [&](auto index) {
        if (auto r = go(std::get<index.value>(fields))) {
          if (!out) out.emplace(v);
          std::get<index.value>(out->fields()) = std::move(*r);
        }
      };
      (one(std::integral_constant<std::size_t, I>{}), ...);
    }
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
  void rewriteInPlace(V& v, const RewriteVisit& visit) { Rewriter{visit}.inPlace(v); }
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
