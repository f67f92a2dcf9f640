/*
 * Binds and resolves names in nested scopes, one stretch at a time between begin and end. Each
 * binding or use becomes a Request, which take either queues or carries out at once through
 * bindStep or useStep. These look names up in the stretch's own scopes and then in the module's
 * top level, which is only read. Their results leave as events and bindings, while undo_ lets
 * closeScopes bring hidden names back.
 */
#include "rename/scopes.h"

#include <algorithm>
#include <utility>

#include "rename/rename_state.h"

namespace tarnik::rename {

using syntax::IDType;
using syntax::LIdent;
using syntax::NodeId;

// The vectors may already hold earlier stretches, so places count from firstBinding_: with 5
// bindings there, this stretch's third has target kLocal | 2 and lies at index 7. The depth and
// scope table are not reset here but by end.
void Scopes::begin(std::vector<Event>* events, std::vector<Binding>* bindings,
                   syntax::PrologMode mode, syntax::BindType type) {
  events_ = events;
  bindings_ = bindings;
  firstBinding_ = bindings->size();
  prologMode_ = mode;
  bindType_ = type;
  redefinedBuiltIn_.clear();
}

void Scopes::end() {
  // A step that threw skipped its own closeScopes, so everything still open is undone from mark 0.
  closeScopes(0, depth_);
  events_ = nullptr;
  bindings_ = nullptr;
}

void Scopes::fail(std::string msg, const LIdent& occ) {
  throw RenameException(RenameError(std::move(msg), occ.srcLoc()));
}

// The stretch's own scopes first (they lie inside the top-level scope),
// then the module's top level.
Scopes::Visible Scopes::visible(std::string_view name, std::uint32_t hash) const {
  // An entry with ident 0 is left over from a closed scope, whose slot stays in the table; the top
  // level is then asked.
  if (const auto* s = scopes_.find(name, hash); s && s->value.ident) {
    const UniqueIdent& u = *(*bindings_)[firstBinding_ + (s->value.ident & ~kLocal)].ident;
    return Visible{s->value.ident, s->value.depth, u.idType};
  }
  if (const ScopeEntry* e = module_.topLevel(name, hash)) return Visible{e->ident, 0, module_.ident(e->ident).idType};
  return Visible{};
}

void Scopes::record(std::int64_t nodeId, std::uint32_t target, Event::Kind kind) {
  events_->push_back(Event{nodeId, target, kind});
  if (kind == Event::kBind || kind == Event::kBuiltIn) {
    Binding& b = (*bindings_)[firstBinding_ + (target & ~kLocal)];
    b.builtIn = kind == Event::kBuiltIn;
    b.topLevel = depth_ == 0;
  }
}

std::uint32_t Scopes::addBinding(syntax::Box<UniqueIdent> u, std::string_view name, std::uint32_t hash) {
  const std::uint32_t target = kLocal | static_cast<std::uint32_t>(bindings_->size() - firstBinding_);
  bindings_->push_back(Binding{std::move(u), name, hash});
  auto& slot = scopes_.insert(name, hash);
  undo_.push_back({slot.key(), hash, slot.value});
  slot.value = ScopeEntry{target, depth_};
  return target;
}

std::size_t Scopes::openScope() {
  ++depth_;
  return undo_.size();
}

void Scopes::closeScopes(std::size_t mark, std::uint32_t n) {
  // Newest first, so a name bound in two of the closed scopes ends with the value it had before
  // the mark.
  while (undo_.size() > mark) {
    const Undo& u = undo_.back();
    scopes_.find(u.name, u.hash)->value = u.previous;
    undo_.pop_back();
  }
  depth_ -= n;
}

Scopes::Request Scopes::requestOf(Request::Op op, IDType type, const LIdent& occ) const {
  const std::string& name = syntax::unIdent(occ.unLabel());
  return Request{op, type, RenameState::hashOf(name), occ.nodeId().unNodeId, name, &occ, std::nullopt, nullptr};
}

void Scopes::bindIdent(IDType type, const LIdent& occ) {
  Request r = requestOf(Request::kBindIdent, type, occ);
  take(r);
}

void Scopes::bindTopIdent(IDType type, const LIdent& occ) {
  Request r = requestOf(Request::kBindTopIdent, type, occ);
  take(r);
}

void Scopes::useIdent(const LIdent& occ) {
  Request r = requestOf(Request::kUseIdent, IDType::BuiltInID, occ);
  take(r);
}

void Scopes::take(Request& r) {
  // Collecting looks nothing up, so no redefinition or unbound name is raised here. The ident
  // takes the current modes, which setModes may change later.
  if (requests_) {
    // What a binding step would make, made here.
    if (r.op != Request::kUseIdent)
      r.binding.emplace(UniqueIdent{0, NodeId{r.nodeId}, r.occ->srcLoc(), r.type, std::string(r.name), std::string(),
                                    prologMode_, bindType_});
    requests_->push_back(std::move(r));
    return;
  }
  if (r.op == Request::kUseIdent) {
    useStep(r);
    return;
  }
  if (r.op == Request::kBindTopIdent && visible(r.name, r.hash).target)
    fail("Redefinition of toplevel name " + std::string(r.name), *r.occ);
  bindStep(r);
}

void Scopes::bindStep(Request& r) {
  if (const Visible v = visible(r.name, r.hash); v.target) {
    const std::string name(r.name);
    // Tested before the kind: a variable named like a top-level channel fails at depth 0 but
    // refers to the channel at depth 2.
    if (v.depth == depth_) {
      // Where the top level makes the built-in visible, its use here is no
      // binding of this scope.
      if (v.type == IDType::BuiltInID && (v.target & kLocal)) redefinedBuiltIn_ = name;
      fail("Redefinition of " + name, *r.occ);
    }
    if (v.type == IDType::ChannelID || v.type == IDType::ConstrID) {
      if (r.type == IDType::VarID) {
        // The pattern matches that channel or constructor.
        record(r.nodeId, v.target, Event::kRefer);
        return;
      }
      fail((v.type == IDType::ChannelID ? "Illigal reuse of Channel " : "Illigal reuse of Contructor ") + name, *r.occ);
    }
  }
  // Numbered and named when the stretch is applied.
  syntax::Box<UniqueIdent> u = r.binding ? std::move(*r.binding)
                                         : syntax::Box<UniqueIdent>(UniqueIdent{0, NodeId{r.nodeId}, r.occ->srcLoc(), r.type,
                                                                                std::string(r.name), std::string(),
                                                                                prologMode_, bindType_});
  // addBinding, being an argument, runs first: record sets flags on the binding it appended.
  record(r.nodeId, addBinding(std::move(u), r.name, r.hash), Event::kBind);
}

// A built-in's entry goes with its scope: two sibling scopes using a name not visible outside them
// each record kBuiltIn, while later uses nested in either record kUse.
void Scopes::useStep(Request& r) {
  if (const Visible v = visible(r.name, r.hash); v.target) {
    record(r.nodeId, v.target, Event::kUse);
    return;
  }
  if (!isBuiltInName(r.name)) fail("Unbound Identifier :" + std::string(r.name), *r.occ);
  // Recorded like a binding of this scope: later uses here find it.
  const std::uint32_t target = addBinding(builtInIdent(r, prologMode_, bindType_), r.name, r.hash);
  record(r.nodeId, target, Event::kBuiltIn);
}

}  // namespace tarnik::rename
