// The module-wide part of the renamer's state: every UniqueIdent with its
// unique number and new name, the top-level scope, the names handed out and
// the occurrence maps. The steps of Scopes change it only through the
// events and bindings they record, which number and record carry out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rename/rename.h"
#include "rename/rename_info.h"
#include "rename/scopes.h"
#include "syntax/ast.h"

namespace tarnik::rename {

class RenameState {
 public:
  // `nodeIds` is how many node ids the module is expected to use (from 0).
  explicit RenameState(std::size_t nodeIds);

  static std::uint32_t hashOf(std::string_view name) { return ScopeTable::hashOf(name); }

  // The top-level binding of a written name, if any.
  const ScopeEntry* topLevel(std::string_view name, std::uint32_t hash) const;
  const UniqueIdent& ident(std::uint32_t i) const { return *(*idents_)[i - 1]; }

  // Carrying out the stretches' events, in two steps. First `number`, for
  // one stretch after the other in the module's order, on one thread: each
  // binding of the stretch takes the next UniqueIdent number, and a new
  // binding the next unique number (its new name is chosen when the
  // renaming ends), into `numbers` and `uniqueIds`; a built-in name whose
  // first use at top level came before is a use of that one (unique
  // number kBuiltInUse); bindings made at top level become visible there.
  // The bindings are moved into the state.
  static constexpr std::int64_t kBuiltInUse = -2;
  void number(std::span<Scopes::Binding> bindings, std::uint32_t* numbers, std::int64_t* uniqueIds);
  // Then `record`, for stretches of different nodes at once on several
  // threads: every occurrence recorded, with the numbers `number` gave.
  // What must wait for one thread (occurrences outside the occurrences'
  // vector) is left in `later`, for recordLater in the module's order.
  struct Recorded {
    struct Later {
      Occurrences::Kind kind;
      std::int64_t nodeId;
      std::uint32_t ident;
    };
    std::size_t count[2] = {0, 0};
    std::vector<Later> later;
  };
  void record(std::span<const Scopes::Event> events, const std::uint32_t* numbers, const std::int64_t* uniqueIds,
              Recorded& out);
  void recordLater(const Recorded& r);
  // The first pass's steps over the top-level declarations, collected in
  // order (Scopes::collectInto) in consecutive parts, taken as one chain of
  // steps at top level would take them: every binding numbered and visible
  // at top level, every use resolved, or the first of them that fails. A
  // name's steps depend only on the steps of the same name before them, so
  // they are decided in groups of names on several threads; the bindings
  // are then numbered in order and the occurrences recorded on several.
  std::optional<RenameError> bindTopLevel(std::vector<std::vector<Scopes::Request>>& parts);
  // Room for `bindings` more bindings, made at once.
  void reserve(std::size_t bindings);

  // The state as a value, once the renaming is done: every binding gets
  // its new name here.
  RenameInfo finish();

 private:
  ScopeTable::Slot* visibleSlot(std::string_view name, std::uint32_t hash) const;
  std::uint32_t addIdent(const syntax::Box<UniqueIdent>& u);
  void enterTopLevel(std::uint32_t i, std::uint32_t hash);
  void setOccurrence(Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i);
  // setOccurrence for one of several threads recording at once.
  void occur(Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i, Recorded& out);
  // Names every binding in the order of their numbers.
  void nameBindings();

  std::shared_ptr<IdentTable> idents_;
  std::shared_ptr<ScopeTable> visible_;
  std::shared_ptr<Occurrences> occurrences_;
  std::shared_ptr<std::vector<UsedNameTable>> usedNames_;
  std::int64_t nameSupply_ = 0;
  // A binding still to be named: its ident's number, the hash of its
  // written name, and whether it was bound at top level.
  struct Unnamed {
    std::uint32_t ident;
    std::uint32_t hash;
    bool topLevel;
  };
  std::vector<Unnamed> unnamed_;
};

// Whether `name` is one of builtInsRename().
bool isBuiltInName(std::string_view name);
// The UniqueIdent of a built-in name at its first use in a scope, the step `r`.
syntax::Box<UniqueIdent> builtInIdent(const Scopes::Request& r, syntax::PrologMode mode, syntax::BindType type);

// The Prolog form of a name: every apostrophe written as _quote.
std::string prologForm(std::string_view name);
// Which of `parts` tables of names handed out holds the name whose Prolog
// form is `form`. Every candidate for a written name lies in the same one
// (see nameBindings), so the tables are filled each on its own.
std::size_t namePart(std::string_view form, std::size_t parts);
// Whether prologForm(name) is `form`.
bool prologFormIs(std::string_view name, std::string_view form);

}  // namespace tarnik::rename
