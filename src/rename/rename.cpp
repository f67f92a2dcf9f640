// The renamer's entry points: clause merging, the two passes, and the
// patching of the tree from the final state.
#include "rename/rename.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>

#include "rename/rename_state.h"
#include "rename/renamer.h"
#include "support/big_stack.h"
#include "support/fatal.h"
#include "syntax/node_arena.h"
#include "syntax/walk.h"

namespace tarnik::rename {

using namespace syntax;

namespace {

// The parser numbers a node after its parts, so the last declaration holds
// the largest id.
std::size_t expectedNodeIds(const std::vector<LDecl>& decls) {
  if (decls.empty()) return 0;
  const std::int64_t last = decls.back().nodeId().unNodeId;
  return last >= 0 ? static_cast<std::size_t>(last) + 1 : 0;
}

// The UniqueIdents the patched tree installs: the state's own, or (for the
// reset form) copies that carry the written name as new name, made once
// for every UniqueIdent before the tree is patched.
class Installed {
 public:
  Installed(const RenameInfo& info, bool reset) : info_(info), reset_(reset) {
    if (!reset) return;
    info.forEachDefinition([&](std::int64_t id, const UniqueIdent& u) {
      if (u.newName == u.realName || resetCopies_.count(&u)) return;
      UniqueIdent copy = u;
      copy.newName = copy.realName;
      resetCopies_.emplace(&u, Box<UniqueIdent>(std::move(copy)));
      (void)id;
    });
  }

  // The UniqueIdent for the identifier at node `id`: its use, else its
  // binding.
  const Box<UniqueIdent>& at(std::int64_t id) const {
    const Box<UniqueIdent>* u = info_.identUse.findShared(id);
    if (!u) u = info_.identDefinition.findShared(id);
    if (!u) support::fatalError("internal error: patchIdent nodeId not found:" + std::to_string(id));
    if (!reset_) return *u;
    const auto copy = resetCopies_.find(&**u);
    return copy == resetCopies_.end() ? *u : copy->second;
  }

 private:
  const RenameInfo& info_;
  const bool reset_;
  std::unordered_map<const UniqueIdent*, Box<UniqueIdent>> resetCopies_;
};

// Every identifier occurrence gets its UniqueIdent; then (without `reset`)
// a variable pattern that names a channel or constructor becomes a
// constructor pattern, in the declarations `withConstructorPatterns` marks.
std::vector<LDecl> patch(std::vector<LDecl> decls, const RenameInfo& info, bool reset,
                         const std::vector<char>& withConstructorPatterns) {
  const Installed installed(info, reset);
  forEachSlice(decls, [&](std::vector<LDecl>& slice, std::size_t first) {
    slice = rewriteBottomUp<LIdent>(std::move(slice), [&](const LIdent& l) -> std::optional<LIdent> {
      return setNode(l, Ident{UIdent{installed.at(l.nodeId().unNodeId)}});
    });
    if (reset) return;
    for (std::size_t k = 0; k < slice.size(); ++k) {
      if (!withConstructorPatterns[first + k]) continue;
      slice[k] = rewriteBottomUp<Pattern>(std::move(slice[k]), [](const Pattern& p) -> std::optional<Pattern> {
        const auto* v = std::get_if<VarPat>(&p.alt);
        if (!v || unUIdent(v->ident.unLabel()).idType == IDType::VarID) return std::nullopt;
        return Pattern{ConstrPat{v->ident}};
      });
    }
  });
  return decls;
}

// Whether the events of one declaration's renaming make a variable pattern
// refer to a channel or constructor.
bool refersToConstructors(std::span<const Scopes::Event> events) {
  return std::any_of(events.begin(), events.end(), [](const Scopes::Event& e) { return e.kind == Scopes::Event::kRefer; });
}

// The second pass over one top-level declaration, as renamed on its own:
// its events and bindings, or what stopped it.
struct DeclOutcome {
  std::size_t events = 0;
  std::size_t bindings = 0;
  std::optional<RenameError> error;
  std::string redefinedBuiltIn;  // see Scopes::redefinedBuiltIn
  std::exception_ptr failure;    // any other exception
};

// The second pass over a run of declarations, and the numbers its
// bindings take (see RenameState::number).
struct Part {
  std::vector<Scopes::Event> events;
  std::vector<Scopes::Binding> bindings;
  std::vector<DeclOutcome> outcomes;
  std::vector<std::uint32_t> numbers;
  std::vector<std::int64_t> uniqueIds;
};

// One declaration's events and bindings, and where its numbers go.
struct Stretch {
  std::span<const Scopes::Event> events;
  std::span<Scopes::Binding> bindings;
  std::uint32_t* numbers;
  std::int64_t* uniqueIds;
};

// One declaration's second pass, after the events and bindings already in
// `events` and `bindings`.
DeclOutcome secondPassOf(const RenameState& state, const LDecl& d, std::vector<Scopes::Event>& events,
                         std::vector<Scopes::Binding>& bindings) {
  DeclOutcome o;
  const std::size_t events0 = events.size(), bindings0 = bindings.size();
  Scopes scopes(state);
  Renamer renamer(scopes);
  scopes.begin(&events, &bindings, PrologMode::PrologVariable, BindType::NotLetBound);
  try {
    renamer.renameDecl(d);
  } catch (RenameException& e) {
    o.error = std::move(e.err);
    o.redefinedBuiltIn = scopes.redefinedBuiltIn();
  } catch (...) {
    o.failure = std::current_exception();
  }
  scopes.end();
  o.events = events.size() - events0;
  o.bindings = bindings.size() - bindings0;
  return o;
}

// The second pass: every declaration renamed on its own against the top
// level, on several threads; then its bindings numbered in declaration
// order, on one, which numbers every binding as one chain of steps would;
// then its occurrences recorded on several threads again. A declaration
// depends on the ones before it only through the built-in names their top
// level used first; an error it ran into because such a name was not
// visible yet is renamed again in order.
// Marks in `withConstructorPatterns` the declarations that have variable
// patterns naming a channel or constructor.
std::optional<RenameError> secondPass(RenameState& state, const std::vector<LDecl>& decls,
                                      std::vector<char>& withConstructorPatterns) {
  std::vector<Part> parts(partCount(decls.size()));
  forEachPart(decls.size(), [&](std::size_t part, std::size_t from, std::size_t to) {
    Part& p = parts[part];
    for (std::size_t k = from; k < to; ++k) p.outcomes.push_back(secondPassOf(state, decls[k], p.events, p.bindings));
    p.numbers.resize(p.bindings.size());
    p.uniqueIds.resize(p.bindings.size());
  });
  std::size_t bindings = 0;
  for (const Part& p : parts) bindings += p.bindings.size();
  state.reserve(bindings);
  std::vector<Stretch> stretches;
  stretches.reserve(decls.size());
  std::deque<Part> again;  // the declarations renamed again
  std::size_t k = 0;
  for (Part& p : parts) {
    std::size_t event = 0, binding = 0;
    for (DeclOutcome& o : p.outcomes) {
      Stretch s{{p.events.data() + event, o.events}, {p.bindings.data() + binding, o.bindings},
                p.numbers.data() + binding, p.uniqueIds.data() + binding};
      event += o.events;
      binding += o.bindings;
      if (o.failure) std::rethrow_exception(o.failure);
      if (o.error && !o.redefinedBuiltIn.empty() &&
          state.topLevel(o.redefinedBuiltIn, RenameState::hashOf(o.redefinedBuiltIn))) {
        Part& a = again.emplace_back();
        DeclOutcome r = secondPassOf(state, decls[k], a.events, a.bindings);
        if (r.failure) std::rethrow_exception(r.failure);
        if (r.error) return r.error;
        a.numbers.resize(a.bindings.size());
        a.uniqueIds.resize(a.bindings.size());
        s = Stretch{a.events, a.bindings, a.numbers.data(), a.uniqueIds.data()};
      } else if (o.error) {
        return o.error;
      }
      state.number(s.bindings, s.numbers, s.uniqueIds);
      stretches.push_back(s);
      ++k;
    }
  }
  std::vector<RenameState::Recorded> recorded(partCount(decls.size()));
  forEachPart(decls.size(), [&](std::size_t part, std::size_t from, std::size_t to) {
    for (std::size_t d = from; d < to; ++d) {
      const Stretch& s = stretches[d];
      state.record(s.events, s.numbers, s.uniqueIds, recorded[part]);
      if (refersToConstructors(s.events)) withConstructorPatterns[d] = 1;
    }
  });
  for (const RenameState::Recorded& r : recorded) state.recordLater(r);
  return std::nullopt;
}

// The first pass's steps: every top-level name bound, one declaration after
// the other. What each step needs of the tree is made ready here, on
// several threads; RenameState::bindTopLevel takes the steps.
std::vector<std::vector<Scopes::Request>> firstPassSteps(const RenameState& state, const std::vector<LDecl>& decls) {
  std::vector<std::vector<Scopes::Request>> parts(partCount(decls.size()));
  forEachPart(decls.size(), [&](std::size_t part, std::size_t from, std::size_t to) {
    Scopes collecting(state);
    Renamer renamer(collecting);
    collecting.collectInto(&parts[part]);
    collecting.setModes(PrologMode::PrologGround, BindType::LetBound);
    for (std::size_t k = from; k < to; ++k) {
      try {
        renamer.bindDecl(decls[k]);
      } catch (...) {
        // Raised when the steps are taken, in order.
        parts[part].push_back(Scopes::Request{Scopes::Request::kFailure, IDType::VarID, 0, 0, {}, nullptr,
                                              std::nullopt, std::current_exception()});
        return;
      }
    }
  });
  return parts;
}

// `m` is the caller's copy or the module handed over.
RenameResult renameWith(Module<FromParser> m, bool reset) {
  // The UniqueIdents and the patched nodes come from large blocks, as the
  // parser's nodes do.
  const NodeArenaScope arena;
  // The state's tables are made while the clauses are merged.
  const std::size_t nodeIds = expectedNodeIds(m.moduleDecls);
  std::vector<LDecl> decls;
  std::optional<RenameState> made;
  support::runEachOnLargeStack(2, [&](std::size_t k) {
    if (k == 0) {
      const NodeArenaScope mergeArena;
      decls = mergeTopLevel(std::move(m.moduleDecls));
    } else {
      made.emplace(nodeIds);
    }
  });
  RenameState& state = *made;
  // The first pass reads nothing inside a let: whether any let has clauses
  // to merge is found out on the other threads while its steps are taken
  // in order on one.
  std::vector<std::vector<Scopes::Request>> steps = firstPassSteps(state, decls);
  std::optional<RenameError> error;
  std::vector<char> letsInDecls;  // which declarations have clauses to merge in their lets
  std::exception_ptr failed[2];
  support::runEachOnLargeStack(2, [&](std::size_t k) {
    try {
      if (k == 0)
        error = state.bindTopLevel(steps);
      else
        letsInDecls = letsToMerge(decls);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  });
  for (const std::exception_ptr& f : failed)
    if (f) std::rethrow_exception(f);
  std::vector<std::vector<Scopes::Request>>().swap(steps);
  if (error) return RenameResult(std::in_place_index<0>, std::move(*error));
  if (!letsInDecls.empty()) decls = mergeLets(std::move(decls), letsInDecls);
  // A variable pattern at top level cannot refer to a channel or
  // constructor, which is bound in the same scope: only the second pass
  // finds such patterns.
  std::vector<char> withConstructorPatterns(decls.size(), 0);
  if (std::optional<RenameError> e = secondPass(state, decls, withConstructorPatterns))
    return RenameResult(std::in_place_index<0>, std::move(*e));
  RenameInfo info = state.finish();
  Module<FromRenaming> renamed{patch(std::move(decls), info, reset, withConstructorPatterns), std::move(m.moduleTokens),
                              m.moduleSrcLoc, std::move(m.moduleComments), std::move(m.modulePragmas)};
  return RenameResult(std::in_place_index<1>, Renamed{std::move(renamed), std::move(info)});
}

}  // namespace

std::size_t partCount(std::size_t n) { return support::runsOf(n).count(); }

void forEachPart(std::size_t n, const std::function<void(std::size_t part, std::size_t from, std::size_t to)>& work) {
  const support::Parts parts = support::runsOf(n);
  const std::vector<std::size_t>& cuts = parts.cuts();
  if (parts.count() == 1) return work(0, 0, n);
  // Not parts.run: the arena is the thread's, for all the parts it takes.
  std::atomic<std::size_t> next{0};
  support::runEachOnLargeStack(parts.threads(), [&](std::size_t) {
    const NodeArenaScope arena;
    for (std::size_t k; (k = next++) < parts.count();) work(k, cuts[k], cuts[k + 1]);
  });
}

void forEachSlice(std::vector<LDecl>& decls, const std::function<void(std::vector<LDecl>&, std::size_t)>& work) {
  const support::Parts parts = support::runsOf(decls.size());
  if (parts.count() == 1) return work(decls, 0);
  // Moved, not copied: a tree that only the slices hold is changed in place.
  std::vector<std::vector<LDecl>> slices(parts.count());
  const auto at = [&](std::size_t k) { return decls.begin() + static_cast<std::ptrdiff_t>(parts.cuts()[k]); };
  for (std::size_t k = 0; k < parts.count(); ++k)
    slices[k].assign(std::make_move_iterator(at(k)), std::make_move_iterator(at(k + 1)));
  forEachPart(decls.size(), [&](std::size_t part, std::size_t from, std::size_t) { work(slices[part], from); });
  decls.clear();
  for (std::vector<LDecl>& s : slices) std::move(s.begin(), s.end(), std::back_inserter(decls));
}

RenameResult renameModule(const Module<FromParser>& m) { return renameWith(m, false); }
RenameResult renameModuleReset(const Module<FromParser>& m) { return renameWith(m, true); }
RenameResult renameModule(Module<FromParser>&& m) { return renameWith(std::move(m), false); }
RenameResult renameModuleReset(Module<FromParser>&& m) { return renameWith(std::move(m), true); }

}  // namespace tarnik::rename
