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
// integers, enumerations and the lexer's token types are leaves, and so is a
// location (SrcLoc): the tokens it refers to are not part of the tree. A
// labelled node keeps its id and location packed; walks see them as values
// read from the node (a pre-order visit that changes the id changes the
// node's, which only shiftFreshNodeIds does).
//
// The walks recurse once per tree level; deep trees are walked on the large
// stack the front end runs on (support/big_stack.h).
#pragma once

#include <map>
#include <memory>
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
void visitActive(Variant& v, F&& f, std::index_sequence<I...>) {
  const std::size_t k = v.index();
  ((k == I ? (void)f(*std::get_if<I>(&v)) : (void)0), ...);
}
template <class Variant, class F>
void visitActive(Variant& v, F&& f) {
  visitActive(v, f, std::make_index_sequence<std::variant_size_v<std::remove_const_t<Variant>>>{});
}

template <class Tuple, class F, std::size_t... I>
void eachOf(const Tuple& t, F&& f, std::index_sequence<I...>) {
  (f(std::get<I>(t)), ...);
}
template <class Tuple, class F>
void eachOf(const Tuple& t, F&& f) {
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
// for a sum; f must then accept the fields of every alternative).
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
//
// One traversal engine serves every rewrite and every collection: it is
// compiled once (walk.cpp) and calls back for the nodes of the requested
// type, so a new walk costs no further instantiation over the tree.

// The values a walk can start from.
#define TK_WALK_ROOT_TYPES(X) \
  X(Module<FromParser>)       \
  X(Module<FromRenaming>)     \
  X(std::vector<LDecl>)       \
  X(std::vector<LExp>)        \
  X(std::vector<LPattern>)    \
  X(LDecl)                    \
  X(Decl)                     \
  X(FunCase)                  \
  X(LAssertDecl)              \
  X(AssertDecl)               \
  X(LConstructor)             \
  X(Constructor)              \
  X(LTypeDef)                 \
  X(TypeDef)                  \
  X(LNATuples)                \
  X(NATuples)                 \
  X(LExp)                     \
  X(Exp)                      \
  X(LBuiltIn)                 \
  X(LRange)                   \
  X(Range)                    \
  X(LCompGen)                 \
  X(CompGen)                  \
  X(LCompGenList)             \
  X(LCommField)               \
  X(CommField)                \
  X(LLinkList)                \
  X(LinkList)                 \
  X(LLink)                    \
  X(LRename)                  \
  X(LPattern)                 \
  X(Pattern)                  \
  X(Selector)                 \
  X(LIdent)                   \
  X(Ident)                    \
  X(UniqueIdent)              \
  X(FreeNames)                \
  X(Comment)                  \
  X(SrcLoc)

namespace detail {

using TypeTag = const void*;
template <class T>
inline constexpr char kTypeTag = 0;
// A distinct address for every type, the same in every translation unit.
template <class T>
TypeTag typeTag() {
  return &kTypeTag<T>;
}

// Called with every node of type `target` (node points to a value of it).
struct PreOrderVisit {
  TypeTag target;
  void (*fn)(void* ctx, const void* node);
  void* ctx;
};
// Called with every node of type `target` (node points to a value of it,
// its parts already rewritten); returns true after putting the node's
// replacement into *out, a std::optional of that type.
struct RewriteVisit {
  TypeTag target;
  bool (*fn)(void* ctx, const void* node, void* out);
  void* ctx;
};

#define TK_DECLARE_WALK_ENGINE(V)                         \
  void preOrder(const V& v, const PreOrderVisit& visit);  \
  void rewriteInPlace(V& v, const RewriteVisit& visit);
TK_WALK_ROOT_TYPES(TK_DECLARE_WALK_ENGINE)
#undef TK_DECLARE_WALK_ENGINE

}  // namespace detail

// Every T in v, bottom-up: the fields of a node are rewritten before the
// node itself. f(const T&) returns the replacement, or nullopt to keep the
// node; subtrees without replacements keep their shared nodes. Nodes that
// only v holds (a tree moved in) are changed in place instead of copied.
template <class T, class V, class F>
V rewriteBottomUp(V v, F&& f) {
  using Fn = std::remove_reference_t<F>;
  detail::RewriteVisit visit{
      detail::typeTag<T>(),
      [](void* ctx, const void* node, void* out) -> bool {
        auto& replacement = *static_cast<std::optional<T>*>(out);
        replacement = (*static_cast<Fn*>(ctx))(*static_cast<const T*>(node));
        return replacement.has_value();
      },
      const_cast<void*>(static_cast<const void*>(std::addressof(f)))};
  detail::rewriteInPlace(v, visit);
  return v;
}

// f(const T&) for every T in v, in pre-order: a node before its fields,
// fields left to right.
template <class T, class V, class F>
void visitPreOrder(const V& v, F&& f) {
  using Fn = std::remove_reference_t<F>;
  detail::PreOrderVisit visit{
      detail::typeTag<T>(),
      [](void* ctx, const void* node) { (*static_cast<Fn*>(ctx))(*static_cast<const T*>(node)); },
      const_cast<void*>(static_cast<const void*>(std::addressof(f)))};
  detail::preOrder(v, visit);
}

// Adds delta to every node id in [from, to), in place. Only for a tree just
// built and held by no one else (the parser's pieces): ids shift at most
// once, so a node reached twice is still right, provided the shifted ids
// fall outside [from, to).
void shiftFreshNodeIds(std::vector<LDecl>& decls, std::int64_t from, std::int64_t to, std::int64_t delta);

template <class T, class V>
std::vector<T> collectPreOrder(const V& v) {
  std::vector<T> out;
  visitPreOrder<T>(v, [&](const T& x) { out.push_back(x); });
  return out;
}

}  // namespace tarnik::syntax
