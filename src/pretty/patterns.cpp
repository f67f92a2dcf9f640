// Patterns: one line each, a fixed layout per alternative.
#include "pretty/printer.h"
#include "support/fatal.h"

namespace tarnik::pretty::detail {

using namespace syntax;

namespace {

// How tightly a pattern's operator binds, loosest first, as the parser
// reads them: p @@ q.r ^ s is p @@ (q . (r ^ s)).
enum class Binding { Also, Dot, Append, Atom };

// The binding of what a pattern prints as: a list of one element prints as
// that element.
Binding bindingOf(const Pattern& p) {
  const Pattern* at = &p;
  while (true) {
    const std::vector<LPattern>* pats = nullptr;
    Binding own = Binding::Atom;
    if (const auto* a = std::get_if<Also>(&at->alt)) {
      pats = &a->pats;
      own = Binding::Also;
    } else if (const auto* d = std::get_if<DotPat>(&at->alt)) {
      pats = &d->pats;
      own = Binding::Dot;
    } else if (const auto* c = std::get_if<Append>(&at->alt)) {
      pats = &c->pats;
      own = Binding::Append;
    }
    if (pats == nullptr || pats->empty()) return Binding::Atom;
    if (pats->size() > 1) return own;
    at = &pats->front().unLabel();
  }
}

void parenthesised(Row& r, const LPattern& p) {
  r.text(Join::Beside, "(").add(Join::Beside, p).text(Join::Beside, ")");
}

// The elements punctuated by `sep` without spaces; an element in
// parentheses where `needsParens` says so. The parser keeps no node for
// parentheses in patterns, so they are written wherever the text would
// otherwise read back with another grouping: around an element whose
// operator binds looser than the list's.
template <class NeedsParens>
void operatorList(Row& r, std::string_view sep, const std::vector<LPattern>& pats, NeedsParens needsParens) {
  punctuated(r, Join::Beside, sep, Join::Beside, pats, [&](Row& item, const LPattern& p) {
    if (needsParens(p.unLabel())) {
      parenthesised(item, p);
    } else {
      item.add(Join::Beside, p);
    }
  });
}

void print(Row& r, const Also& a) {
  if (a.pats.empty()) {
    r.text(Join::Beside, "");
  } else {
    operatorList(r, "@@", a.pats, [](const Pattern&) { return false; });
  }
}

void print(Row& r, const Append& a) {
  operatorList(r, "^", a.pats, [](const Pattern& p) { return bindingOf(p) < Binding::Append; });
}

void print(Row& r, const DotPat& d) {
  if (d.pats.empty()) support::fatalError("pPrint Pattern: empty dot pattern");
  if (d.pats.size() == 1) {
    r.add(Join::Beside, d.pats.front());
    return;
  }
  operatorList(r, ".", d.pats, [](const Pattern& p) {
    return std::holds_alternative<DotPat>(p.alt) || bindingOf(p) < Binding::Dot;
  });
}

}  // namespace

void print(Row& r, const Pattern& p) {
  std::visit(
      [&r](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, IntPat>) {
          print(r, a.value);
        } else if constexpr (std::is_same_v<A, TruePat>) {
          r.text(Join::Beside, "true");
        } else if constexpr (std::is_same_v<A, FalsePat>) {
          r.text(Join::Beside, "false");
        } else if constexpr (std::is_same_v<A, WildCard>) {
          r.text(Join::Beside, "_");
        } else if constexpr (std::is_same_v<A, Also> || std::is_same_v<A, Append> || std::is_same_v<A, DotPat>) {
          print(r, a);
        } else if constexpr (std::is_same_v<A, SingleSetPat>) {
          r.text(Join::Beside, "{").add(Join::Space, a.pat).text(Join::Space, "}");
        } else if constexpr (std::is_same_v<A, EmptySetPat>) {
          r.text(Join::Beside, "{ }");
        } else if constexpr (std::is_same_v<A, ListEnumPat>) {
          bracketedList(r, "<", Join::Space, a.pats, ">");
        } else if constexpr (std::is_same_v<A, TuplePat>) {
          bracketedList(r, "(", Join::Beside, a.pats, ")");
        } else if constexpr (std::is_same_v<A, ConstrPat> || std::is_same_v<A, VarPat>) {
          r.add(Join::Beside, a.ident);
        } else if constexpr (std::is_same_v<A, Selectors>) {
          support::fatalError("pPrint Pattern Seclectors");
        } else {
          static_assert(std::is_same_v<A, SelectorPat>);
          support::fatalError("pPrint Pattern Seclector");
        }
      },
      p.alt);
}

}  // namespace tarnik::pretty::detail
