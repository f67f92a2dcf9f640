#include "prolog/normalised_variables.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "prolog/term_printer.h"

namespace tarnik::prolog {
namespace {

bool hasApostrophe(std::string_view name) { return name.find('\'') != std::string_view::npos; }

// Whether the variable of `name` may be that of another name too: it holds
// "_quote", written or for an apostrophe. A variable made of one with a
// number after it holds it as well.
bool mightMeet(std::string_view name) { return hasApostrophe(name) || name.find("_quote") != std::string_view::npos; }

}  // namespace

FirstPlaces firstPlaces(const lexer::TokenList& list) {
  FirstPlaces places;
  // Most sources hold no apostrophe at all, which is soon seen.
  if (std::none_of(list.texts.begin(), list.texts.end(), [](const auto& text) { return hasApostrophe(*text); }))
    return places;
  const lexer::TokenVector& tokens = list.tokens;
  bool apostrophe = false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const lexer::Token& t = tokens[k];
    if (t.tokenClass != lexer::PrimToken::L_Ident || !mightMeet(t.tokenString)) continue;
    apostrophe = apostrophe || hasApostrophe(t.tokenString);
    if (!places.contains(t.tokenString.view())) places.emplace(std::string(t.tokenString), k);
  }
  if (!apostrophe) places.clear();
  return places;
}

MovedVariables movedVariables(const rename::RenameInfo& info, const FirstPlaces& places) {
  MovedVariables moved;
  if (places.empty()) return moved;
  // The variables' names that might meet, each once, with where they first
  // stand.
  using Place = FirstPlaces::value_type;
  std::vector<const Place*> named;
  info.forEachDefinition([&](std::int64_t, const syntax::UniqueIdent& u) {
    if (u.idType != syntax::IDType::VarID || u.prologMode != syntax::PrologMode::PrologVariable) return;
    if (const auto at = places.find(u.realName); at != places.end()) named.push_back(&*at);
  });
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  // Their variables, each with its names in the order they first stand.
  struct Named {
    std::string variable;
    const Place* name;
    auto key() const { return std::tie(variable, name->second); }
  };
  std::vector<Named> byVariable;
  byVariable.reserve(named.size());
  for (const Place* p : named) byVariable.push_back(Named{plVar("_" + p->first), p});
  std::sort(byVariable.begin(), byVariable.end(), [](const Named& a, const Named& b) { return a.key() < b.key(); });
  // Every name but the first of its variable, in the order they first stand.
  std::vector<const Named*> later;
  for (std::size_t k = 1; k < byVariable.size(); ++k) {
    if (byVariable[k].variable == byVariable[k - 1].variable) later.push_back(&byVariable[k]);
  }
  std::sort(later.begin(), later.end(),
            [](const Named* a, const Named* b) { return a->name->second < b->name->second; });
  const auto isVariable = [&](const std::string& v) {
    const auto at = std::lower_bound(byVariable.begin(), byVariable.end(), v,
                                     [](const Named& n, const std::string& w) { return n.variable < w; });
    return at != byVariable.end() && at->variable == v;
  };
  // A variable with a number after it, once taken, stays taken: the
  // numbers of a variable are tried from the one after the last given.
  std::unordered_set<std::string> given;
  std::unordered_map<std::string_view, std::size_t> nextNumber;
  for (const Named* n : later) {
    std::size_t& number = nextNumber.try_emplace(n->variable, 2).first->second;
    std::string candidate;
    for (;; ++number) {
      candidate = n->variable + std::to_string(number);
      if (!isVariable(candidate) && !given.contains(candidate)) break;
    }
    given.insert(candidate);
    moved.emplace(n->name->first, std::move(candidate));
  }
  return moved;
}

}  // namespace tarnik::prolog
