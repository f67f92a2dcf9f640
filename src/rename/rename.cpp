// The renamer's entry points: clause merging, the two passes, and the
// patching of the tree from the final state.
#include "rename/rename.h"

#include <optional>
#include <unordered_map>

#include "rename/renamer.h"
#include "support/fatal.h"
#include "syntax/node_arena.h"
#include "syntax/walk.h"

namespace tarnik::rename {

using namespace syntax;

namespace {

// The parser numbers a node after its parts, so the last declaration holds
// the largest id.
std::size_t expectedNodeIds(const Module<FromParser>& m) {
  if (m.moduleDecls.empty()) return 0;
  const std::int64_t last = m.moduleDecls.back().nodeId().unNodeId;
  return last >= 0 ? static_cast<std::size_t>(last) + 1 : 0;
}

// Every identifier occurrence gets the UniqueIdent recorded for its node,
// as a use or else as a binding; with `reset`, a copy that carries the
// written name as its new name. Then (without `reset`) a variable pattern
// that names a channel or constructor becomes a constructor pattern.
Module<FromRenaming> patch(const Module<FromParser>& m, const RenameInfo& info, bool reset, bool constructorPatterns) {
  std::unordered_map<const UniqueIdent*, Box<UniqueIdent>> resetCopies;
  const auto installed = [&](const Box<UniqueIdent>& u) -> Box<UniqueIdent> {
    if (!reset || u->newName == u->realName) return u;
    auto [it, fresh] = resetCopies.try_emplace(&*u, *u);
    if (fresh) {
      UniqueIdent copy = *u;
      copy.newName = copy.realName;
      it->second = Box<UniqueIdent>(std::move(copy));
    }
    return it->second;
  };
  Module<FromParser> patched = rewriteBottomUp<LIdent>(m, [&](const LIdent& l) -> std::optional<LIdent> {
    const std::int64_t id = l.nodeId().unNodeId;
    const Box<UniqueIdent>* u = info.identUse.findShared(id);
    if (!u) u = info.identDefinition.findShared(id);
    if (!u) support::fatalError("internal error: patchIdent nodeId not found:" + std::to_string(id));
    return setNode(l, Ident{UIdent{installed(*u)}});
  });
  if (!reset && constructorPatterns) {
    patched = rewriteBottomUp<Pattern>(std::move(patched), [](const Pattern& p) -> std::optional<Pattern> {
      const auto* v = std::get_if<VarPat>(&p.alt);
      if (!v || unUIdent(v->ident.unLabel()).idType == IDType::VarID) return std::nullopt;
      return Pattern{ConstrPat{v->ident}};
    });
  }
  return castModule<FromRenaming>(patched);
}

RenameResult renameWith(const Module<FromParser>& m, bool reset) {
  // The UniqueIdents and the patched nodes come from large blocks, as the
  // parser's nodes do.
  const NodeArenaScope arena;
  const Module<FromParser> merged = mergeFunBinds(m);
  RenameState state(expectedNodeIds(merged));
  Renamer renamer(state);
  try {
    for (const LDecl& d : merged.moduleDecls) renamer.bindDecl(d);
    state.setModes(PrologMode::PrologVariable, BindType::NotLetBound);
    for (const LDecl& d : merged.moduleDecls) renamer.renameDecl(d);
  } catch (RenameException& e) {
    return RenameResult(std::in_place_index<0>, std::move(e.err));
  }
  const bool constructorPatterns = state.hasConstructorPatterns();
  RenameInfo info = state.finish();
  Module<FromRenaming> renamed = patch(merged, info, reset, constructorPatterns);
  return RenameResult(std::in_place_index<1>, Renamed{std::move(renamed), std::move(info)});
}

}  // namespace

RenameResult renameModule(const Module<FromParser>& m) { return renameWith(m, false); }

RenameResult renameModuleReset(const Module<FromParser>& m) { return renameWith(m, true); }

}  // namespace tarnik::rename
