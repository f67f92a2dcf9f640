// Patterns and declarations: the first pass binds what a declaration
// declares, the second renames its bodies.
#include "rename/renamer.h"
#include "support/fatal.h"

namespace tarnik::rename {

using namespace syntax;

// Walks nested patterns depth first, left to right, and hands each variable it reaches to the
// current scope. Both passes use it: bindDecl for top-level patterns, renameFunCase for
// parameters. A pattern such as (x,(y,z)) binds x, then y, then z.
void Renamer::bindPattern(const Pattern& p) {
  std::visit(
      [this](const auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Also> || std::is_same_v<A, Append> || std::is_same_v<A, DotPat> ||
                      std::is_same_v<A, ListEnumPat> || std::is_same_v<A, TuplePat>) {
          for (const LPattern& q : a.pats) bindPattern(q.unLabel());
        } else if constexpr (std::is_same_v<A, SingleSetPat>) {
          bindPattern(a.pat.unLabel());
        } else if constexpr (std::is_same_v<A, VarPat>) {
          s_.bindIdent(IDType::VarID, a.ident);
        } else if constexpr (std::is_same_v<A, ConstrPat> || std::is_same_v<A, Selectors> ||
                             std::is_same_v<A, SelectorPat>) {
          // These kinds end the renaming. A name in a parsed pattern is expected as a VarPat;
          // ConstrPat nodes are built by the patching, after both passes are over.
          support::fatalError("Rename : no match for " + std::string(A::kName));
        } else {
          // Nothing to bind in these. A pattern kind added to the variant fails to compile here
          // until a branch handles it.
          static_assert(std::is_same_v<A, IntPat> || std::is_same_v<A, TruePat> || std::is_same_v<A, FalsePat> ||
                        std::is_same_v<A, WildCard> || std::is_same_v<A, EmptySetPat>);
        }
      },
      p.alt);
}

// Runs over the whole module before any renameDecl, so a body may use names declared further down.
// It leaves bodies and field types alone, and the order of its calls is the order in which the
// binding steps are later taken.
void Renamer::bindDecl(const LDecl& d) {
  std::visit(
      [this](const auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PatBind>) {
          bindPattern(a.pat.unLabel());
        } else if constexpr (std::is_same_v<A, FunBind>) {
          // Needs adjacent clauses already merged into one FunBind: left apart, f(0) = 1 and f(n)
          // = n would bind f twice.
          s_.bindIdent(IDType::FunID, a.name);
        } else if constexpr (std::is_same_v<A, Transparent>) {
          for (const LIdent& n : a.names) s_.bindTopIdent(IDType::TransparentID, n);
        } else if constexpr (std::is_same_v<A, SubType>) {
          s_.bindTopIdent(IDType::DataTypeID, a.name);
          // Only the subtype's own name is new. Its constructors are recorded as uses, where a
          // datatype binds them.
          for (const LConstructor& c : a.constructors) s_.useIdent(c.unLabel().name);
        } else if constexpr (std::is_same_v<A, DataType>) {
          s_.bindTopIdent(IDType::DataTypeID, a.name);
          for (const LConstructor& c : a.constructors) s_.bindTopIdent(IDType::ConstrID, c.unLabel().name);
        } else if constexpr (std::is_same_v<A, NameType>) {
          s_.bindTopIdent(IDType::NameTypeID, a.name);
        } else if constexpr (std::is_same_v<A, Channel>) {
          for (const LIdent& n : a.names) s_.bindTopIdent(IDType::ChannelID, n);
        } else {
          static_assert(std::is_same_v<A, Assert> || std::is_same_v<A, Print>);
        }
      },
      d.unLabel().alt);
}

// Expects the top-level names to be bound already, so it binds none itself and skips the left side
// of a PatBind. An exception leaves the rest of the declaration unvisited, and secondPassOf keeps
// it as that declaration's outcome.
void Renamer::renameDecl(const LDecl& d) {
  std::visit(
      [this](const auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PatBind>) {
          renameExp(a.exp.unLabel());
        } else if constexpr (std::is_same_v<A, FunBind>) {
          for (const FunCase& c : a.cases) renameFunCase(c);
        } else if constexpr (std::is_same_v<A, Assert>) {
          renameAssert(a.assertion.unLabel());
        } else if constexpr (std::is_same_v<A, SubType> || std::is_same_v<A, DataType>) {
          // A constructor without fields has nothing left to rename; its name was dealt with in
          // bindDecl.
          for (const LConstructor& c : a.constructors)
            if (c.unLabel().fieldTypes) renameTypeDef(*c.unLabel().fieldTypes);
        } else if constexpr (std::is_same_v<A, NameType>) {
          renameTypeDef(a.type);
        } else if constexpr (std::is_same_v<A, Channel>) {
          if (a.type) renameTypeDef(*a.type);
        } else if constexpr (std::is_same_v<A, Print>) {
          renameExp(a.exp.unLabel());
        } else {
          // Holds names only, which the first pass has bound.
          static_assert(std::is_same_v<A, Transparent>);
        }
      },
      d.unLabel().alt);
}

// The parameters are visible in the clause's right-hand side only.
void Renamer::renameFunCase(const FunCase& c) {
  const auto* clause = std::get_if<FunClause>(&c.alt);
  if (!clause) support::fatalError("Rename : no match for FunCaseI");
  s_.localScope([&] {
    // All groups are bound in one scope before the body is renamed, so in f(x)(y) = x + y both
    // names are visible on the right.
    for (const std::vector<LPattern>& group : clause->params)
      for (const LPattern& p : group) bindPattern(p.unLabel());
    renameExp(clause->body.unLabel());
  });
}

// Every name in a type is a use.
void Renamer::renameTypeDef(const LTypeDef& t) {
  // A component is either a tuple, whose elements are renamed one by one, or a single expression:
  // in A.(B,C), A takes the second branch and B and C the first.
  for (const LNATuples& part : t.unLabel().components) {
    if (const auto* tuple = std::get_if<TypeTuple>(&part.unLabel().alt))
      renameAll(tuple->elems);
    else
      renameExp(std::get<SingleValue>(part.unLabel().alt).exp.unLabel());
  }
}

// Only the expressions: flags, operators, models and formula texts are not
// renamed.
void Renamer::renameAssert(const AssertDecl& a) {
  std::visit(
      [this](const auto& x) {
        using A = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<A, AssertBool>) {
          renameExp(x.exp.unLabel());
        } else if constexpr (std::is_same_v<A, AssertRefine>) {
          // The specification goes first, so if both sides hold a scoping error, the one reported
          // is the specification's.
          renameExp(x.spec.unLabel());
          renameExp(x.impl.unLabel());
        } else if constexpr (std::is_same_v<A, AssertLTLCTL> || std::is_same_v<A, AssertModelCheck>) {
          renameExp(x.proc.unLabel());
        } else {
          static_assert(std::is_same_v<A, AssertTauPrio>);
          renameExp(x.spec.unLabel());
          renameExp(x.impl.unLabel());
          // The tau set is an ordinary expression, and its names are resolved like those of the
          // two processes.
          renameExp(x.tauSet.unLabel());
        }
      },
      a.alt);
}

}  // namespace tarnik::rename
