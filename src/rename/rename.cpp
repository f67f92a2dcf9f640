// The renamer's entry points: clause merging, the two passes, and the
// patching of the tree from the final state.
#include "rename/rename.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <unordered_map>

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
// constructor pattern.
std::vector<LDecl> patch(std::vector<LDecl> decls, const RenameInfo& info, bool reset, bool constructorPatterns) {
  const Installed installed(info, reset);
  forEachSlice(decls, [&](std::vector<LDecl>& slice) {
    slice = rewriteBottomUp<LIdent>(std::move(slice), [&](const LIdent& l) -> std::optional<LIdent> {
      return setNode(l, Ident{UIdent{installed.at(l.nodeId().unNodeId)}});
    });
    if (reset || !constructorPatterns) return;
    slice = rewriteBottomUp<Pattern>(std::move(slice), [](const Pattern& p) -> std::optional<Pattern> {
      const auto* v = std::get_if<VarPat>(&p.alt);
      if (!v || unUIdent(v->ident.unLabel()).idType == IDType::VarID) return std::nullopt;
      return Pattern{ConstrPat{v->ident}};
    });
  });
  return decls;
}

// `m` is the caller's copy or the module handed over.
RenameResult renameWith(Module<FromParser> m, bool reset) {
  // The UniqueIdents and the patched nodes come from large blocks, as the
  // parser's nodes do.
  const NodeArenaScope arena;
  std::vector<LDecl> decls = mergeFunBindsIn(std::move(m.moduleDecls));
  RenameState state(expectedNodeIds(decls));
  Renamer renamer(state);
  try {
    for (const LDecl& d : decls) renamer.bindDecl(d);
    state.setModes(PrologMode::PrologVariable, BindType::NotLetBound);
    for (const LDecl& d : decls) renamer.renameDecl(d);
  } catch (RenameException& e) {
    return RenameResult(std::in_place_index<0>, std::move(e.err));
  }
  const bool constructorPatterns = state.hasConstructorPatterns();
  RenameInfo info = state.finish();
  Module<FromRenaming> renamed{patch(std::move(decls), info, reset, constructorPatterns), std::move(m.moduleTokens),
                              m.moduleSrcLoc, std::move(m.moduleComments), std::move(m.modulePragmas)};
  return RenameResult(std::in_place_index<1>, Renamed{std::move(renamed), std::move(info)});
}

}  // namespace

void forEachSlice(std::vector<LDecl>& decls, const std::function<void(std::vector<LDecl>&)>& work) {
  // Below this many declarations a slice is not worth a thread.
  constexpr std::size_t kLeastSlice = 4096;
  const std::size_t threads = std::min(support::processorCount(), decls.size() / kLeastSlice);
  if (threads <= 1) {
    work(decls);
    return;
  }
  // More slices than threads, each thread taking the next: declarations
  // differ in size.
  const std::size_t count = 4 * threads;
  std::vector<std::vector<LDecl>> slices(count);
  // Moved, not copied: a tree that only the slices hold is changed in place.
  for (std::size_t k = 0; k < count; ++k)
    slices[k].assign(std::make_move_iterator(decls.begin() + static_cast<std::ptrdiff_t>(decls.size() * k / count)),
                     std::make_move_iterator(decls.begin() + static_cast<std::ptrdiff_t>(decls.size() * (k + 1) / count)));
  std::atomic<std::size_t> next{0};
  support::runEachOnLargeStack(threads, [&](std::size_t) {
    const NodeArenaScope arena;
    for (std::size_t k; (k = next++) < count;) work(slices[k]);
  });
  decls.clear();
  for (std::vector<LDecl>& s : slices) std::move(s.begin(), s.end(), std::back_inserter(decls));
}

RenameResult renameModule(const Module<FromParser>& m) { return renameWith(m, false); }
RenameResult renameModuleReset(const Module<FromParser>& m) { return renameWith(m, true); }
RenameResult renameModule(Module<FromParser>&& m) { return renameWith(std::move(m), false); }
RenameResult renameModuleReset(Module<FromParser>&& m) { return renameWith(std::move(m), true); }

}  // namespace tarnik::rename
