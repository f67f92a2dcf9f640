// The Prolog variables of the normalised fact file, which are named by the
// names as written: kept apart where two written names would give one
// variable, as x' and x_quote do (an apostrophe is written _quote).
//
// Of two such names the one that first stands later in the source is
// moved: its variable gets the least number from 2 on after it that makes
// it differ from every other variable of the module. The names are moved
// one after the other in the order they first stand in the source. A
// module without such a pair moves no name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lexer/lexer.h"
#include "rename/rename.h"

namespace tarnik::prolog {

// Hashes texts so that a view finds a key held as a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Where each name that might share its variable with another first stands
// in the source: the index of its first identifier token. Only a name with
// an apostrophe or "_quote" in it might, and a source without one with an
// apostrophe gives none.
using FirstPlaces = std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>;
FirstPlaces firstPlaces(const lexer::TokenList& tokens);

// The written names moved, each with the variable it is written as; the
// names are those of the renamed module's variables, and `places` where
// they first stand (firstPlaces of the module's tokens).
using MovedVariables = std::unordered_map<std::string, std::string>;
MovedVariables movedVariables(const rename::RenameInfo& info, const FirstPlaces& places);

}  // namespace tarnik::prolog
