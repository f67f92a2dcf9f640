// Generic walks over any tree value, derived from the TK_ALT / TK_RECORD /
// TK_SUM descriptions (syntax/describe.h):
//   conName, forEachField, visitAlt  - a value as its constructor and fields
//   rewriteBottomUp<T>               - rewrite every T, children first
//   visitPreOrder<T>, collectPreOrder<T> - every T, a node before its fields
//
// The nodes of a value are the value itself and, recursively, every field of
// its alternative in field order and every element of a list, optional
// value, pair or map (map values; keys are numbers). A Box is transparent:
// it stands for the value it holds. Numbers, truth values, texts, big
// integers, enumerations and the lexer's token types are leaves.
//
// The walks recurse once per tree level; deep trees are walked on the large
// stack the front end runs on. Include this header in .cpp files only: it
// instantiates templates over the whole tree.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/ast.h"

namespace tarnik::syntax {

// ---------------------------------------------------------------------------
// Shapes

template <class V>
struct IsBox : std::false_type {};
template <class T>
struct IsBox<Box<T>> : std::true_type {};

template <class V>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class V>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class V>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class V>
struct IsMap : std::false_type {};
template <class K, class T, class C, class A>
struct IsMap<std::map<K, T, C, A>> : std::true_type {};

template <class V>
struct IsLabeled : std::false_type {};
template <class T>
struct IsLabeled<Labeled<T>> : std::true_type {};

template <class V>
struct IsModule : std::false_type {};
template <class P>
struct IsModule<Module<P>> : std::true_type {};

// A sum: a struct holding `std::variant<...> alt`.
template <class V>
concept SumType = requires { V::kIsSum; };
// An alternative or record with a description.
template <class V>
concept AltType = requires {
  V::kName;
  V::kIsRecord;
};

// ---------------------------------------------------------------------------
// A value as its constructor and fields

namespace detail {

// f(alternative) for the active alternative of a variant, and f(field) for
// each element of a tuple of fields. Plain index tests, which compile much
// faster than std::visit and std::apply over the whole tree.
template <class Variant, class F, std::size_t... I>
void visitActive(Variant& v, F& f, std::index_sequence<I...>) {
  const std::size_t k = v.index();
  ((k == I ? (void)f(*std::get_if<I>(&v)) : (void)0), ...);
}
template <class Variant, class F>
void visitActive(Variant& v, F& f) {
  visitActive(v, f, std::make_index_sequence<std::variant_size_v<std::remove_const_t<Variant>>>{});
}

template <class Tuple, class F, std::size_t... I>
void eachOf(const Tuple& t, F& f, std::index_sequence<I...>) {
  (f(std::get<I>(t)), ...);
}
template <class Tuple, class F>
void eachOf(const Tuple& t, F& f) {
  eachOf(t, f, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

}  // namespace detail

template <class V, class F>
  requires SumType<V>
decltype(auto) visitAlt(const V& v, F&& f) {
  return std::visit(std::forward<F>(f), v.alt);
}

template <class V>
  requires SumType<V> || AltType<V>
std::string_view conName(const V& v) {
  if constexpr (SumType<V>)
    return std::visit([](const auto& a) { return std::remove_cvref_t<decltype(a)>::kName; }, v.alt);
  else
    return V::kName;
}

// f(field) for each field in declaration order (of the active alternative
// for a sum).
template <class V, class F>
  requires SumType<V> || AltType<V>
void forEachField(const V& v, F&& f) {
  if constexpr (SumType<V>)
    detail::visitActive(v.alt, [&](const auto& a) { forEachField(a, f); });
  else
    detail::eachOf(v.fields(), f);
}

// ---------------------------------------------------------------------------
// Rewrite and collect

namespace detail {

// Rewrites a private copy in place; reports whether anything changed, so
// that untouched subtrees keep their shared nodes.
template <class T, class F>
struct Rewriter {
  F& f;

  template <class V>
  bool go(V& v) {
    bool changed = false;
    if constexpr (IsBox<V>::value) {
      typename V::element_type copy = *v;
      if (go(copy)) {
        v = V(std::move(copy));
        changed = true;
      }
    } else if constexpr (SumType<V>) {
      auto one = [&](auto& a) { changed = go(a); };
      detail::visitActive(v.alt, one);
    } else if constexpr (AltType<V>) {
      auto one = [&](auto& field) { changed = go(field) || changed; };
      detail::eachOf(v.fields(), one);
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
    if constexpr (std::is_same_v<V, T>) {
      if (std::optional<T> r = f(std::as_const(v))) {
        v = std::move(*r);
        changed = true;
      }
    }
    return changed;
  }
};

template <class T, class F>
struct PreOrder {
  F& f;

  template <class V>
  void go(const V& v) {
    if constexpr (std::is_same_v<V, T>) f(v);
    if constexpr (IsBox<V>::value) {
      go(*v);
    } else if constexpr (SumType<V>) {
      auto one = [&](const auto& a) { go(a); };
      detail::visitActive(v.alt, one);
    } else if constexpr (AltType<V>) {
      auto one = [&](const auto& field) { go(field); };
      detail::eachOf(v.fields(), one);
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

}  // namespace detail

// Every T in v, bottom-up: the fields of a node are rewritten before the
// node itself. f(const T&) returns the replacement, or nullopt to keep it.
template <class T, class V, class F>
V rewriteBottomUp(V v, F&& f) {
  detail::Rewriter<T, std::remove_reference_t<F>> r{f};
  r.go(v);
  return v;
}

// f(const T&) for every T in v, in pre-order, fields left to right.
template <class T, class V, class F>
void visitPreOrder(const V& v, F&& f) {
  detail::PreOrder<T, std::remove_reference_t<F>> w{f};
  w.go(v);
}

template <class T, class V>
std::vector<T> collectPreOrder(const V& v) {
  std::vector<T> out;
  visitPreOrder<T>(v, [&](const T& x) { out.push_back(x); });
  return out;
}

}  // namespace tarnik::syntax
