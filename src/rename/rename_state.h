// The renaming steps over the renamer's state: binding a name in the
// innermost scope or at top level, resolving a use, nested scopes and the
// choice of new names.
//
// The state is one value threaded through the renaming from step to step.
// It is kept here as one object updated in place, which gives the same
// results: a step's state is only ever used by the next step, and the first
// error (raised as RenameException) ends the renaming and discards it. A
// nested scope is an undo log of the scope table rather than a copy of it,
// so a scope costs what is bound in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rename/rename.h"
#include "rename/rename_info.h"
#include "syntax/ast.h"

namespace tarnik::rename {

class RenameState {
 public:
  // `nodeIds` is how many node ids the module is expected to use (from 0).
  explicit RenameState(std::size_t nodeIds);

  // Binds the occurrence's name in the innermost scope with the given kind;
  // a variable named like a visible channel or constructor refers to it
  // instead.
  void bindIdent(syntax::IDType type, const syntax::LIdent& occ);
  // Binds a top-level name, which must not be visible yet.
  void bindTopIdent(syntax::IDType type, const syntax::LIdent& occ);
  // Resolves a use: a visible name, else a built-in name.
  void useIdent(const syntax::LIdent& occ);

  // Runs step() in a new scope: the names it binds hide outer ones and are
  // gone afterwards; everything else it did stays.
  template <class Step>
  void localScope(Step&& step) {
    const std::size_t mark = openScope();
    step();
    closeScopes(mark, 1);
  }
  // The same for n scopes opened one inside the other (generators): returns
  // the mark to close them with.
  std::size_t openScope();
  void closeScopes(std::size_t mark, std::uint32_t n);

  void setModes(syntax::PrologMode mode, syntax::BindType type) {
    prologMode_ = mode;
    bindType_ = type;
  }

  // Whether some variable pattern refers to a channel or constructor.
  bool hasConstructorPatterns() const { return constructorPatterns_ != 0; }

  // The state as a value, once the renaming is done.
  RenameInfo finish();

 private:
  [[noreturn]] static void fail(std::string msg, const syntax::LIdent& occ);
  const UniqueIdent& ident(std::uint32_t i) const { return *(*idents_)[i - 1]; }
  ScopeTable::Slot* visibleSlot(std::string_view name, std::uint32_t hash);
  void newBinding(syntax::IDType type, const syntax::LIdent& occ, const std::string& name, std::uint32_t hash);
  std::uint32_t addIdent(UniqueIdent u);
  // Makes ident i visible under its written name in the innermost scope.
  void enterScope(std::uint32_t i, std::uint32_t hash);
  bool nameTaken(std::string_view candidate) const;
  std::string freshName(const std::string& name, std::int64_t number);
  void setOccurrence(Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i);

  struct Undo {
    std::uint32_t hash;
    std::uint32_t key;
    ScopeEntry previous;
  };

  std::shared_ptr<IdentTable> idents_;
  std::shared_ptr<ScopeTable> visible_;
  std::vector<Undo> undo_;
  std::uint32_t depth_ = 0;
  std::shared_ptr<Occurrences> occurrences_;
  std::shared_ptr<UsedNameTable> usedNames_;
  std::int64_t nameSupply_ = 0;
  syntax::PrologMode prologMode_ = syntax::PrologMode::PrologGround;
  syntax::BindType bindType_ = syntax::BindType::LetBound;
  std::size_t constructorPatterns_ = 0;
  // For a written name whose new names have run to numbers: the last number
  // handed out after it.
  std::unordered_map<std::string, std::int64_t> lastNumber_;
};

// The Prolog form of a name: every apostrophe written as _quote.
std::string prologForm(std::string_view name);
// Whether prologForm(name) is `form`.
bool prologFormIs(std::string_view name, std::string_view form);

}  // namespace tarnik::rename
