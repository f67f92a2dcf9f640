/*
 * Expands consts.def three times, into the names, the spellings and a count of the constants, and
 * instantiates the definitions of the syntax sum types. The accessors at the end unwrap
 * identifiers and stop with a fatal error on the wrong variant.
 */
#include "syntax/ast.h"

#include <array>

#include "support/fatal.h"
#include "syntax/record_notation.h"

namespace tarnik::syntax {

namespace {

// Lookups index by the numeric value of a Const, so the entries must follow the enumerators'
// order; the count check cannot notice a swap.
constexpr std::array<std::string_view, kConstCount> kConstNames{
#define X(name, spelling) #name,
#include "syntax/consts.def"
#undef X
};

constexpr std::array<std::string_view, kConstCount> kConstSpellings{
#define X(name, spelling) spelling,
#include "syntax/consts.def"
#undef X
};

constexpr int countConsts() {
  int n = 0;
#define X(name, spelling) ++n;
#include "syntax/consts.def"
#undef X
  return n;
}
// Too few entries would otherwise compile, leaving empty views at the arrays' ends.
static_assert(countConsts() == kConstCount, "consts.def must list every constant once");

}  // namespace

TK_SUM_DEFINITIONS(Ident)
TK_SUM_DEFINITIONS(Selector)
TK_SUM_DEFINITIONS(Pattern)
TK_SUM_DEFINITIONS(Range)
TK_SUM_DEFINITIONS(CompGen)
TK_SUM_DEFINITIONS(CommField)
TK_SUM_DEFINITIONS(LinkList)
TK_SUM_DEFINITIONS(Exp)
TK_SUM_DEFINITIONS(NATuples)
TK_SUM_DEFINITIONS(FunCase)
TK_SUM_DEFINITIONS(AssertDecl)
TK_SUM_DEFINITIONS(Decl)
TK_SUM_DEFINITIONS(Comment)

std::string_view conName(Const c) { return kConstNames[static_cast<std::size_t>(c)]; }
std::string_view constSpelling(Const c) { return kConstSpellings[static_cast<std::size_t>(c)]; }

const std::string& unIdent(const Ident& i) {
  if (auto* p = std::get_if<PlainIdent>(&i.alt)) return *p->unIdent;
  support::fatalError("No match in record selector unIdent");
}

const UniqueIdent& unUIdent(const Ident& i) {
  if (auto* u = std::get_if<UIdent>(&i.alt)) return *u->uniqueIdent;
  support::fatalError("Identifier is not of variant UIdent (missing Renaming) " + recordNotation(i));
}

// The label must already be a UIdent: unUIdent ends the run on a PlainIdent.
std::int64_t identId(const LIdent& i) { return unUIdent(i.unLabel()).uniqueIdentId; }

}  // namespace tarnik::syntax
