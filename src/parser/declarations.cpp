/*
 * Parses bindings and keyword declarations into Decl nodes. A binding is tried as a function
 * clause first and as a pattern binding second. The keyword declarations go through keywordDecl,
 * which matches the keyword and then lets a body continue on the same Seq. Datatype, subtype,
 * nametype and channel declarations share the type-expression parsers, in which dots separate
 * components and parentheses group tuples.
 */
#include "parser/declarations.h"

#include <utility>

#include "parser/expressions.h"
#include "parser/labeling.h"
#include "parser/literals.h"
#include "parser/patterns.h"
#include "parser/primitives.h"

namespace tarnik::parser {

using lexer::PrimToken;
using syntax::Decl;
using syntax::LConstructor;
using syntax::LDecl;
using syntax::LExp;
using syntax::LNATuples;
using syntax::LTypeDef;
using syntax::NATuples;

namespace {

// Attached to the "=" of a clause, so this is the wording for a missing "=" after the parameter
// lists, not for a bad expression behind it.
const ErrorText kRhsOfFunctionClause{"rhs of function clause"};

// A keyword declaration: committed once its keyword is matched.
template <class Body>
Reply<LDecl> keywordDecl(const St& s, PrimToken keyword, Body body) {
  // body is captured by reference, which is sound because the node parser is run before this
  // function returns.
  return mkLabeledNode([keyword, &body](const St& t) -> Reply<Decl> {
    Seq q(t);
    if (!q(tokenOfClass(keyword))) return q.fail<Decl>();
    // The body receives the Seq already advanced past the keyword and must build its reply from
    // it, so that the position carries over.
    return body(q);
  })(s);
}

// "datatype" and "subtype": name "=" constructor ("|" constructor)*.
template <class K>
Reply<LDecl> constructorsDecl(const St& s, PrimToken keyword) {
  // K is the node type, DataType or SubType; both are built from the same two parts, the name and
  // a list of at least one constructor.
  return keywordDecl(s, keyword, [](Seq& q) -> Reply<Decl> {
    auto name = q(parseLabeledIdent);
    if (!name) return q.fail<Decl>();
    if (!q(tokenOfClass(PrimToken::T_is))) return q.fail<Decl>();
    auto constructors = q(sepBy1(parseConstructor, tokenOfClass(PrimToken::T_mid)));
    if (!constructors) return q.fail<Decl>();
    return q.ok(Decl{K{std::move(*name), std::move(*constructors)}});
  });
}

// name parenPatternList+ "=" exp, labelled at the name.
Reply<LDecl> funBindClause(const St& s) {
  // Builds its node by hand instead of using mkLabeledNode, because the location is that of the
  // name and not of the whole clause.
  Seq q(s);
  auto name = q(parseLabeledIdent);
  if (!name) return q.fail<LDecl>();
  // Each parenthesised list is a group of its own, so "f(x)(y) = e" has two groups in one clause.
  // At least one is required, which is what separates a clause from a plain "x = e".
  auto groups = q(many1(parseParenPatternList));
  if (!groups) return q.fail<LDecl>();
  if (!q(label(kRhsOfFunctionClause, tokenOfClass(PrimToken::T_is)))) return q.fail<LDecl>();
  auto rhs = q(parseExp);
  if (!rhs) return q.fail<LDecl>();
  PState u = q.state().u;
  // The id is taken after the right-hand side has been parsed, so the nodes inside the clause get
  // theirs first. u is a copy, and without the setUser below the next node would be given the same
  // id again.
  const std::int64_t id = takeNodeId(u);
  q.setUser(u);
  // Must be computed before name is moved into the FunBind below.
  syntax::SrcLoc loc = locUnlessForgotten(name->srcLoc(), u);
  std::vector<syntax::FunCase> cases;
  // A single clause is stored as a list with one FunCase; nothing here joins clauses of the same
  // name.
  cases.push_back(syntax::FunCase{syntax::FunClause{std::move(*groups), std::move(*rhs)}});
  return q.ok(LDecl{syntax::NodeId{id}, std::move(loc), Decl{syntax::FunBind{std::move(*name), std::move(cases)}}});
}

}  // namespace

// --- Bindings ------------------------------------------------------------------

Reply<LDecl> parseFunBind(const St& s) { return attempt(funBindClause)(s); }

Reply<LDecl> parsePatBind(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<Decl> {
    Seq q(t);
    auto pat = q(parsePattern);
    if (!pat) return q.fail<Decl>();
    if (!q(tokenOfClass(PrimToken::T_is))) return q.fail<Decl>();
    auto rhs = q(parseExp);
    if (!rhs) return q.fail<Decl>();
    return q.ok(Decl{syntax::PatBind{std::move(*pat), std::move(*rhs)}});
  })(s);
}

// The order relies on the attempt in parseFunBind: for "x = 5" the clause parser consumes x, finds
// no "(" and is rewound, and parsePatBind then reads x as a pattern.
Reply<LDecl> parseBinding(const St& s) { return alt(parseFunBind, parsePatBind)(s); }

// --- Type expressions ----------------------------------------------------------

Reply<LNATuples> parseTypeComponent(const St& s) {
  auto tuple = mkLabeledNodeWith(
      [](std::vector<LExp>&& xs) { return NATuples{syntax::TypeTuple{std::move(xs)}}; },
      between(tokenOfClass(PrimToken::T_openParen), tokenOfClass(PrimToken::T_closeParen),
              sepBy1(parseCoreExp, tokenOfClass(PrimToken::T_comma))));
  // Reached only for components not read as a tuple. Since the tuple is tried first and accepts a
  // single entry, "(a)" becomes a TypeTuple with one element, while "a" becomes a SingleValue.
  auto single = mkLabeledNodeWith([](LExp&& e) { return NATuples{syntax::SingleValue{std::move(e)}}; }, parseCoreExp);
  return alt(tuple, single)(s);
}

Reply<LTypeDef> parseTypeDef(const St& s) {
  return mkLabeledNodeWith([](std::vector<LNATuples>&& cs) { return syntax::TypeDef{std::move(cs)}; },
                           sepBy1(parseTypeComponent, tokenOfClass(PrimToken::T_dot)))(s);
}

// Has no attempt, so a failure after the colon is not rewound, in contrast to
// parseConstructorType.
Reply<LTypeDef> parseChannelType(const St& s) { return then(tokenOfClass(PrimToken::T_colon), parseTypeDef)(s); }

Reply<LTypeDef> parseConstructorType(const St& s) {
  // The first dot is consumed here and the later ones by parseTypeDef, so ".a.b" gives two
  // components. If no type follows the dot, the rewind puts the dot back as unread.
  return attempt(then(tokenOfClass(PrimToken::T_dot), parseTypeDef))(s);
}

Reply<LConstructor> parseConstructor(const St& s) {
  return mkLabeledNode([](const St& t) -> Reply<syntax::Constructor> {
    Seq q(t);
    auto name = q(parseLabeledIdent);
    if (!name) return q.fail<syntax::Constructor>();
    auto type = q(optionMaybe(parseConstructorType));
    // Tests whether the step succeeded, not whether a type was present: a constructor without one
    // still passes, with an empty optional inside.
    if (!type) return q.fail<syntax::Constructor>();
    return q.ok(syntax::Constructor{std::move(*name), std::move(*type)});
  })(s);
}

// --- Keyword declarations ------------------------------------------------------

Reply<LDecl> parseTransparent(const St& s) {
  return keywordDecl(s, PrimToken::T_transparent, [](Seq& q) -> Reply<Decl> {
    auto names = q(sepBy1(parseLabeledIdent, tokenOfClass(PrimToken::T_comma)));
    if (!names) return q.fail<Decl>();
    return q.ok(Decl{syntax::Transparent{std::move(*names)}});
  });
}

Reply<LDecl> parseDataType(const St& s) { return constructorsDecl<syntax::DataType>(s, PrimToken::T_datatype); }

Reply<LDecl> parseSubType(const St& s) { return constructorsDecl<syntax::SubType>(s, PrimToken::T_subtype); }

Reply<LDecl> parseNameType(const St& s) {
  return keywordDecl(s, PrimToken::T_nametype, [](Seq& q) -> Reply<Decl> {
    auto name = q(parseLabeledIdent);
    if (!name) return q.fail<Decl>();
    if (!q(tokenOfClass(PrimToken::T_is))) return q.fail<Decl>();
    auto type = q(parseTypeDef);
    if (!type) return q.fail<Decl>();
    return q.ok(Decl{syntax::NameType{std::move(*name), std::move(*type)}});
  });
}

Reply<LDecl> parseChannel(const St& s) {
  return keywordDecl(s, PrimToken::T_channel, [](Seq& q) -> Reply<Decl> {
    // All names of one declaration end up in a single Channel node and share its type, as in
    // "channel a, b : T".
    auto names = q(sepBy1(parseLabeledIdent, tokenOfClass(PrimToken::T_comma)));
    if (!names) return q.fail<Decl>();
    auto type = q(optionMaybe(parseChannelType));
    if (!type) return q.fail<Decl>();
    return q.ok(Decl{syntax::Channel{std::move(*names), std::move(*type)}});
  });
}

Reply<LDecl> parsePrint(const St& s) {
  return keywordDecl(s, PrimToken::T_print, [](Seq& q) -> Reply<Decl> {
    auto e = q(parseExp);
    if (!e) return q.fail<Decl>();
    return q.ok(Decl{syntax::Print{std::move(*e)}});
  });
}

}  // namespace tarnik::parser
