#include "rename/scopes.h"

#include <algorithm>
#include <utility>

#include "rename/rename_state.h"

namespace tarnik::rename {

using syntax::IDType;
using syntax::LIdent;

namespace {

bool isBuiltIn(std::string_view name) {
  const std::vector<std::string_view>& names = builtInsRename();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void Scopes::begin(std::vector<Event>* events, std::vector<syntax::Box<UniqueIdent>>* bindings,
                   syntax::PrologMode mode, syntax::BindType type) {
  events_ = events;
  bindings_ = bindings;
  firstBinding_ = bindings->size();
  prologMode_ = mode;
  bindType_ = type;
  redefinedBuiltIn_.clear();
}

void Scopes::end() {
  closeScopes(0, depth_);
  events_ = nullptr;
  bindings_ = nullptr;
}

void Scopes::fail(std::string msg, const LIdent& occ) {
  throw RenameException(RenameError(std::move(msg), occ.srcLoc()));
}

Scopes::Slot* Scopes::find(std::string_view name, std::uint32_t hash) {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (!s.data) return nullptr;
    if (s.hash == hash && s.key() == name) return &s;
  }
}

Scopes::Slot& Scopes::insert(std::string_view name, std::uint32_t hash) {
  if (Slot* s = find(name, hash)) return *s;
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].data) i = (i + 1) & mask;
  ++used_;
  Slot& s = slots_[i];
  s.data = name.data() ? name.data() : "";
  s.size = static_cast<std::uint32_t>(name.size());
  s.hash = hash;
  return s;
}

void Scopes::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : 2 * slots_.size()));
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.data) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].data) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// The stretch's own scopes first (they lie inside the top-level scope),
// then the module's top level.
Scopes::Visible Scopes::visible(std::string_view name, std::uint32_t hash) const {
  if (const Slot* s = find(name, hash); s && s->entry.ident) {
    const UniqueIdent& u = *(*bindings_)[firstBinding_ + (s->entry.ident & ~kLocal)];
    return Visible{s->entry.ident, s->entry.depth, u.idType};
  }
  if (const ScopeEntry* e = module_.topLevel(name, hash)) return Visible{e->ident, 0, module_.ident(e->ident).idType};
  return Visible{};
}

void Scopes::record(const LIdent& occ, std::uint32_t target, Event::Kind kind) {
  const Event e{occ.nodeId().unNodeId, target, kind, depth_ == 0};
  if (!direct_) {
    events_->push_back(e);
    return;
  }
  // The binding, if any, is the stretch's only one.
  direct_->apply({&e, 1}, {bindings_->data() + firstBinding_, bindings_->size() - firstBinding_});
  bindings_->resize(firstBinding_);
}

std::uint32_t Scopes::addBinding(UniqueIdent u, std::string_view name, std::uint32_t hash) {
  const std::uint32_t target = kLocal | static_cast<std::uint32_t>(bindings_->size() - firstBinding_);
  bindings_->emplace_back(std::move(u));
  // Taken at once, a binding at top level is visible there.
  if (direct_ && depth_ == 0) return target;
  Slot& slot = insert(name, hash);
  undo_.push_back({slot.key(), hash, slot.entry});
  slot.entry = ScopeEntry{target, depth_};
  return target;
}

std::size_t Scopes::openScope() {
  ++depth_;
  return undo_.size();
}

void Scopes::closeScopes(std::size_t mark, std::uint32_t n) {
  while (undo_.size() > mark) {
    const Undo& u = undo_.back();
    find(u.name, u.hash)->entry = u.previous;
    undo_.pop_back();
  }
  depth_ -= n;
}

void Scopes::bindIdent(IDType type, const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  const std::uint32_t hash = RenameState::hashOf(name);
  if (const Visible v = visible(name, hash); v.target) {
    if (v.depth == depth_) {
      // Where the top level makes the built-in visible, its use here is no
      // binding of this scope.
      if (v.type == IDType::BuiltInID && (v.target & kLocal)) redefinedBuiltIn_ = name;
      fail("Redefinition of " + name, occ);
    }
    if (v.type == IDType::ChannelID || v.type == IDType::ConstrID) {
      if (type == IDType::VarID) {
        // The pattern matches that channel or constructor.
        record(occ, v.target, Event::kRefer);
        return;
      }
      fail((v.type == IDType::ChannelID ? "Illigal reuse of Channel " : "Illigal reuse of Contructor ") + name, occ);
    }
  }
  // Numbered and named when the stretch is applied.
  const std::uint32_t target =
      addBinding(UniqueIdent{0, occ.nodeId(), occ.srcLoc(), type, name, std::string(), prologMode_, bindType_},
                 name, hash);
  record(occ, target, Event::kBind);
}

void Scopes::bindTopIdent(IDType type, const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  if (visible(name, RenameState::hashOf(name)).target) fail("Redefinition of toplevel name " + name, occ);
  bindIdent(type, occ);
}

void Scopes::useIdent(const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  const std::uint32_t hash = RenameState::hashOf(name);
  if (const Visible v = visible(name, hash); v.target) {
    record(occ, v.target, Event::kUse);
    return;
  }
  if (!isBuiltIn(name)) fail("Unbound Identifier :" + name, occ);
  // Recorded like a binding of this scope: later uses here find it.
  const std::uint32_t target =
      addBinding(UniqueIdent{-1, occ.nodeId(), occ.srcLoc(), IDType::BuiltInID, name, name, prologMode_, bindType_}, name,
                 hash);
  record(occ, target, Event::kBuiltIn);
}

}  // namespace tarnik::rename
