// The renaming steps over nested scopes: binding a name in the innermost
// scope or at top level, resolving a use, opening and closing scopes.
//
// The renamer's state is one value threaded through the renaming from step
// to step. It is kept as objects updated in place, which gives the same
// results: a step's state is only ever used by the next step, and the first
// error (raised as RenameException) ends the renaming and discards it. A
// nested scope is an undo log of the scope table rather than a copy of it,
// so a scope costs what is bound in it.
//
// A Scopes renames one stretch of the module (one declaration's second
// pass; for the first pass it only collects the steps, see collectInto)
// against its own scopes and, read only, the module's top-level scope in a
// RenameState. What the steps do to the numbers, new names and occurrence
// maps is recorded, in order, as events and bindings; RenameState::number
// numbers the bindings in the module's order and RenameState::record
// carries out the events: so stretches of the second pass can be renamed
// at once on several threads and still number and name every binding as
// one chain of steps would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rename/rename.h"
#include "rename/rename_info.h"
#include "syntax/ast.h"

namespace tarnik::rename {

class RenameState;

class Scopes {
 public:
  // One step's effect on the module's state.
  struct Event {
    enum Kind : std::uint8_t {
      kBind,     // a new binding: it takes the next number and a new name
      kRefer,    // a variable pattern naming a channel or constructor
      kBuiltIn,  // a built-in name's first use in a scope
      kUse,      // a use of a visible name
    };
    std::int64_t nodeId;
    std::uint32_t target;  // kLocal with a binding of the stretch, or a UniqueIdent's number
    Kind kind;
  };
  static constexpr std::uint32_t kLocal = std::uint32_t{1} << 31;

  // A binding of a stretch: its UniqueIdent, still without number and new
  // name, and its written name as the tree spells it.
  struct Binding {
    syntax::Box<UniqueIdent> ident;
    std::string_view name;
    std::uint32_t hash;
    bool builtIn = false;   // a built-in name's first use in a scope (Event::kBuiltIn)
    bool topLevel = false;  // made in the top-level scope
  };

  explicit Scopes(const RenameState& module) : module_(module) {}

  // Starts a stretch at top-level scope with the given modes: its events and
  // its bindings (UniqueIdents whose numbers and new names the state fills in) go
  // to the end of these; a binding of the stretch is kLocal and its place
  // among the stretch's bindings.
  void begin(std::vector<Event>* events, std::vector<Binding>* bindings, syntax::PrologMode mode,
             syntax::BindType type);
  // Ends the stretch (also after an error): every scope it opened is gone.
  void end();
  // After a "Redefinition of" error: the name, when it was a built-in name
  // first used in that scope, which it would not be where the module's top
  // level has made it visible already; else empty.
  const std::string& redefinedBuiltIn() const { return redefinedBuiltIn_; }

  // One binding or using step on an occurrence, as the steps below take it.
  struct Request {
    enum Op : std::uint8_t { kBindIdent, kBindTopIdent, kUseIdent, kFailure };
    Op op;
    syntax::IDType type;
    std::uint32_t hash;
    std::int64_t nodeId;
    std::string_view name;  // the tree's text
    const syntax::LIdent* occ;
    std::optional<syntax::Box<UniqueIdent>> binding;  // made ready beforehand, for a binding step
    std::exception_ptr failure;                       // kFailure: what collecting the step raised
  };
  // From now on the steps are not taken but collected, in order, with the
  // UniqueIdents they would make ready (on any thread);
  // RenameState::bindTopLevel takes them.
  void collectInto(std::vector<Request>* requests) { requests_ = requests; }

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

 private:
  // A name visible here: what it stands for and the depth that bound it.
  struct Visible {
    std::uint32_t target = 0;  // 0: not visible
    std::uint32_t depth = 0;
    syntax::IDType type = syntax::IDType::VarID;
  };
  struct Undo {
    std::string_view name;
    std::uint32_t hash;
    ScopeEntry previous;
  };

  [[noreturn]] void fail(std::string msg, const syntax::LIdent& occ);
  Request requestOf(Request::Op op, syntax::IDType type, const syntax::LIdent& occ) const;
  void take(Request& r);
  void bindStep(Request& r);
  void useStep(Request& r);
  Visible visible(std::string_view name, std::uint32_t hash) const;
  // A binding of the stretch, visible under its name from now on in the
  // innermost scope.
  std::uint32_t addBinding(syntax::Box<UniqueIdent> u, std::string_view name, std::uint32_t hash);
  void record(std::int64_t nodeId, std::uint32_t target, Event::Kind kind);

  const RenameState& module_;
  // The stretch's own scopes: written names (views of the tree's texts) to
  // what they stand for now.
  TextTable<ScopeEntry> scopes_;
  std::vector<Undo> undo_;
  std::uint32_t depth_ = 0;
  syntax::PrologMode prologMode_ = syntax::PrologMode::PrologGround;
  syntax::BindType bindType_ = syntax::BindType::LetBound;
  std::vector<Event>* events_ = nullptr;
  std::vector<Binding>* bindings_ = nullptr;
  std::size_t firstBinding_ = 0;
  std::string redefinedBuiltIn_;
  std::vector<Request>* requests_ = nullptr;
};

}  // namespace tarnik::rename
