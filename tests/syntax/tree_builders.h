// Small builders for hand-made trees in the syntax tests.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/ast.h"

namespace tarnik::syntax::testing {

// The length is the byte count of text, so a token with characters of several bytes has to be
// built by hand where tokenLen matters.
inline Token tok(std::int32_t id, std::int32_t pos, std::int32_t line, std::int32_t col,
                 std::string_view text, lexer::PrimToken cls = lexer::PrimToken::L_Ident) {
  return Token{TokenId{id}, AlexPosn{pos, line, col}, static_cast<std::int32_t>(text.size()), cls,
               text};
}

// A token that lives for the whole test run, for locations, which refer to
// their tokens instead of holding them.
inline const Token& keptTok(std::int32_t id, std::int32_t pos, std::int32_t line, std::int32_t col,
                            std::string_view text, lexer::PrimToken cls = lexer::PrimToken::L_Ident) {
  // A deque does not move its elements when it grows at the end, so references handed out earlier
  // stay valid; a vector could move them.
  static std::deque<Token> kept;
  return kept.emplace_back(tok(id, pos, line, col, text, cls));
}

// The other tree builders rest on this one. The caller picks the id, so an expected tree can state
// the labels it wants.
template <class T>
Labeled<T> node(std::int64_t id, T payload, SrcLoc loc = NoLocation{}) {
  return Labeled<T>{NodeId{id}, std::move(loc), std::move(payload)};
}

inline LIdent ident(std::int64_t id, std::string name) {
  return node<Ident>(id, Ident{PlainIdent{std::move(name)}});
}

// Derives further fields from uid: unique(4, "x") has bindingSide 104 and newName x_4. Fields not
// set here keep their defaults.
inline UniqueIdent unique(std::int64_t uid, std::string name, IDType type = IDType::VarID) {
  UniqueIdent u;
  u.uniqueIdentId = uid;
  u.bindingSide = NodeId{uid + 100};
  u.idType = type;
  u.realName = name;
  u.newName = name + "_" + std::to_string(uid);
  return u;
}

inline LIdent uident(std::int64_t id, UniqueIdent u) {
  return node<Ident>(id, Ident{UIdent{std::move(u)}});
}

inline LExp var(std::int64_t id, LIdent i) { return node<Exp>(id, Exp{Var{std::move(i)}}); }
// The identifier gets a label of its own, id + 1000, so var(5, "x") labels the name 1005, clear of
// test ids below 1000.
inline LExp var(std::int64_t id, std::string name) { return var(id, ident(id + 1000, name)); }
inline LExp num(std::int64_t id, long v) { return node<Exp>(id, Exp{IntExp{mpz_class(v)}}); }
inline LExp parens(std::int64_t id, LExp e) { return node<Exp>(id, Exp{Parens{std::move(e)}}); }
inline LBuiltIn builtIn(std::int64_t id, Const c) { return node<BuiltIn>(id, BuiltIn{c}); }
// The operator is labelled id + 1000 too, so fun2(5, ...) has its operator at 1005.
inline LExp fun2(std::int64_t id, Const op, LExp a, LExp b) {
  return node<Exp>(id, Exp{Fun2{builtIn(id + 1000, op), std::move(a), std::move(b)}});
}
inline LPattern varPat(std::int64_t id, LIdent i) {
  return node<Pattern>(id, Pattern{VarPat{std::move(i)}});
}
inline LDecl patBind(std::int64_t id, LPattern p, LExp e) {
  return node<Decl>(id, Decl{PatBind{std::move(p), std::move(e)}});
}

}  // namespace tarnik::syntax::testing
