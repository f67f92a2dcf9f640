// The leaves: identifiers, integers, built-in operators and the words of
// assertions, each one constant text.
#include <array>
#include <charconv>
#include <string>

#include "pretty/printer.h"

namespace tarnik::pretty::detail {

using namespace syntax;

namespace {

// Indexed by the enumerations' values, in their order.
constexpr std::array<std::string_view, 8> kRefineOps{"[T=", "[F=", "[FD=", "[R=", "[RD=", "[V=", "[VD=", "[TP="};
constexpr std::array<std::string_view, 2> kTauRefineOps{"[T=", "[="};
constexpr std::array<std::string_view, 2> kFormulaTypes{"LTL:", "CTL:"};
constexpr std::array<std::string_view, 3> kModels{"deadlock free", "deterministic", "livelock free"};
constexpr std::array<std::string_view, 3> kExtensions{"[F]", "[FD]", "[T]"};

template <class E, std::size_t N>
std::string_view textOf(const std::array<std::string_view, N>& table, E v) {
  return table.at(static_cast<std::size_t>(v));
}

}  // namespace

void print(Row& r, const Ident& i) {
  if (const auto* plain = std::get_if<PlainIdent>(&i.alt)) {
    r.text(Join::Beside, *plain->unIdent);
  } else {
    r.text(Join::Beside, std::get<UIdent>(i.alt).uniqueIdent->newName);
  }
}

void print(Row& r, const Const& c) {
  if (c == Const::F_Sub) {
    // A zero-length text and the minus sign with a space: a subtraction
    // reads "a  - b".
    r.text(Join::Beside, "").text(Join::Space, "-");
  } else {
    r.text(Join::Beside, constSpelling(c));
  }
}

void print(Row& r, const BuiltIn& b) { print(r, b.con); }
void print(Row& r, const RefineOp& op) { r.text(Join::Beside, textOf(kRefineOps, op)); }
void print(Row& r, const TauRefineOp& op) { r.text(Join::Beside, textOf(kTauRefineOps, op)); }
void print(Row& r, const FormulaType& f) { r.text(Join::Beside, textOf(kFormulaTypes, f)); }
void print(Row& r, const FDRModels& m) { r.text(Join::Beside, textOf(kModels, m)); }
void print(Row& r, const FdrExt& e) { r.text(Join::Beside, textOf(kExtensions, e)); }

void print(Row& r, const mpz_class& n) {
  // Nearly every literal fits a machine word, written without GMP's text.
  if (n.fits_slong_p()) {
    std::array<char, 24> digits;
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), n.get_si()).ptr;
    r.text(Join::Beside, std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  } else {
    r.text(Join::Beside, n.get_str());
  }
}

}  // namespace tarnik::pretty::detail
