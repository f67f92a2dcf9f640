// Whole-tree operations: selecting and removing assertions, the last
// declaration of a module, free names, and four normalising rewrites.
// Failures are support::FatalError with their fixed texts.
#pragma once

#include <vector>

#include "support/fatal.h"
#include "syntax/ast.h"

namespace tarnik::syntax {

// The module without its top-level Assert declarations (let bodies are not
// touched); the other four fields unchanged.
template <class P>
Module<P> removeModuleAsserts(const Module<P>& m) {
  Module<P> out = m;
  out.moduleDecls.clear();
  for (const LDecl& d : m.moduleDecls)
    if (!std::holds_alternative<Assert>(d.unLabel().alt)) out.moduleDecls.push_back(d);
  return out;
}

// The labelled assertion of every top-level Assert, in order.
template <class P>
std::vector<LAssertDecl> getModuleAsserts(const Module<P>& m) {
  std::vector<LAssertDecl> out;
  for (const LDecl& d : m.moduleDecls)
    if (auto* a = std::get_if<Assert>(&d.unLabel().alt)) out.push_back(a->assertion);
  return out;
}

template <class P>
const LDecl& getLastDeclaration(const Module<P>& m) {
  if (m.moduleDecls.empty()) support::fatalError("getLastDeclaration: module has no declarations");
  return m.moduleDecls.back();
}

// The right-hand side of the last declaration, which must be a PatBind
// ("getLastBindExpression: expection PatBind").
template <class P>
const LExp& getLastBindExpression(const Module<P>& m) {
  const LDecl& d = getLastDeclaration(m);
  if (auto* b = std::get_if<PatBind>(&d.unLabel().alt)) return b->exp;
  support::fatalError("getLastBindExpression: expection PatBind");
}

// The tree values the generic operations below are offered for.
#define TK_TREE_UTIL_TYPES(X) \
  X(Module<FromParser>)       \
  X(Module<FromRenaming>)     \
  X(std::vector<LDecl>)       \
  X(LDecl)                    \
  X(Decl)                     \
  X(LExp)                     \
  X(Exp)                      \
  X(LPattern)                 \
  X(Pattern)

#define TK_DECLARE_TREE_UTILS(T)              \
  FreeNames computeFreeNames(const T& v);     \
  T unUniqueIdent(const T& v);                \
  T setNodeIdsZero(const T& v);               \
  T removeParens(const T& v);                 \
  T removeSourceLocations(const T& v);
TK_TREE_UTIL_TYPES(TK_DECLARE_TREE_UTILS)
#undef TK_DECLARE_TREE_UTILS

// computeFreeNames: the renamed names used (Var) and not bound (VarPat,
// FunBind name) in the value, by uniqueIdentId; fails on an unrenamed
// identifier as unUIdent does.
// unUniqueIdent: every UIdent becomes an Ident of its newName; fails with
// "unUniqueIdent : did not expect and 'Ident' in the AST".
// setNodeIdsZero: every NodeId (bindingSide included) becomes 0.
// removeParens: every labelled Parens becomes the labelled expression inside.
// removeSourceLocations: every SrcLoc (bindingLoc, comments and moduleSrcLoc
// included) becomes NoLocation.

}  // namespace tarnik::syntax
