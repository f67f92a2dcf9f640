#include "rename/rename_state.h"

#include <algorithm>
#include <utility>

namespace tarnik::rename {

using syntax::IDType;
using syntax::LIdent;

namespace {

// Node ids go to the occurrences' vector up to this many; a module this
// large would not fit in memory anyway.
constexpr std::size_t kDenseLimit = std::size_t{1} << 31;

bool isBuiltIn(std::string_view name) {
  const std::vector<std::string_view>& names = builtInsRename();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::vector<std::string_view>& builtInsRename() {
  static const std::vector<std::string_view> names = {"union", "inter", "diff",   "Union",  "Inter", "member",
                                                      "card",  "empty", "set",    "head",   "tail",  "concat",
                                                      "null",  "elem",  "length", "Set",    "Seq",   "seq"};
  return names;
}

std::string prologForm(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\'')
      out += "_quote";
    else
      out += c;
  }
  return out;
}

bool prologFormIs(std::string_view name, std::string_view form) {
  constexpr std::string_view kQuote = "_quote";
  std::size_t at = 0;
  for (char c : name) {
    if (c == '\'') {
      if (form.substr(at, kQuote.size()) != kQuote) return false;
      at += kQuote.size();
    } else {
      if (at >= form.size() || form[at] != c) return false;
      ++at;
    }
  }
  return at == form.size();
}

RenameState::RenameState(std::size_t nodeIds)
    : idents_(std::make_shared<IdentTable>()),
      visible_(std::make_shared<ScopeTable>()),
      occurrences_(std::make_shared<Occurrences>()),
      usedNames_(std::make_shared<UsedNameTable>()) {
  occurrences_->idents = idents_;
  occurrences_->dense.assign(std::min(nodeIds, kDenseLimit), 0);
}

void RenameState::fail(std::string msg, const LIdent& occ) {
  throw RenameException(RenameError(std::move(msg), occ.srcLoc()));
}

void RenameState::setOccurrence(Occurrences::Kind kind, std::int64_t nodeId, std::uint32_t i) {
  Occurrences& o = *occurrences_;
  if (nodeId >= 0 && static_cast<std::uint64_t>(nodeId) < kDenseLimit) {
    const auto at = static_cast<std::size_t>(nodeId);
    // Ids a little past the expected ones still go to the vector.
    if (at >= o.dense.size() && at < 2 * o.dense.size() + 1024) o.dense.resize(std::max(at + 1, 2 * o.dense.size()), 0);
    if (at < o.dense.size()) {
      std::uint32_t& e = o.dense[at];
      if (e == 0) ++o.count[kind];
      if (e == 0 || (e >> 31) == kind) {
        e = i | (kind == Occurrences::kUse ? Occurrences::kUseBit : 0);
        return;
      }
    }
  }
  // Out of the vector's range, or the node holds the other kind already.
  auto [it, fresh] = o.sparse[kind].insert_or_assign(nodeId, i);
  (void)it;
  if (fresh) ++o.count[kind];
}

std::uint32_t RenameState::addIdent(UniqueIdent u) {
  idents_->emplace_back(std::move(u));
  return static_cast<std::uint32_t>(idents_->size());
}

ScopeTable::Slot* RenameState::visibleSlot(std::string_view name, std::uint32_t hash) {
  const IdentTable& idents = *idents_;
  return visible_->find(name, hash, [&](std::uint32_t key, std::string_view n) { return idents[key - 1]->realName == n; });
}

void RenameState::enterScope(std::uint32_t i, std::uint32_t hash) {
  ScopeTable::Slot* slot = visibleSlot(ident(i).realName, hash);
  if (!slot) slot = &visible_->insertNew(i, hash);
  if (depth_ > 0) undo_.push_back({hash, slot->key, slot->value});
  slot->value = ScopeEntry{i, depth_};
}

std::size_t RenameState::openScope() {
  ++depth_;
  return undo_.size();
}

void RenameState::closeScopes(std::size_t mark, std::uint32_t n) {
  while (undo_.size() > mark) {
    const Undo& u = undo_.back();
    visible_->findKey(u.key, u.hash)->value = u.previous;
    undo_.pop_back();
  }
  depth_ -= n;
}

bool RenameState::nameTaken(std::string_view candidate) const {
  const IdentTable& idents = *idents_;
  const auto keyIs = [&](std::uint32_t key, std::string_view form) { return prologFormIs(idents[key - 1]->newName, form); };
  if (candidate.find('\'') == std::string_view::npos)
    return usedNames_->find(candidate, UsedNameTable::hashOf(candidate), keyIs) != nullptr;
  const std::string form = prologForm(candidate);
  return usedNames_->find(form, UsedNameTable::hashOf(form), keyIs) != nullptr;
}

// The written name, then the name with 2 to 9 after it, then with the
// binding's number plus 10, 11, ... after it: the first that is free. A
// candidate is taken when its Prolog form is that of a name handed out, so
// that no two variables meet in one Prolog variable (x' and x_quote).
// Names handed out stay taken: once a written name has run to numbers, its
// first nine candidates need no test again, and numbers are tried from
// where the last one was found when that is further on (every number
// between was taken then).
std::string RenameState::freshName(const std::string& name, std::int64_t number) {
  auto last = lastNumber_.find(name);
  std::string candidate(name);
  if (last == lastNumber_.end()) {
    if (!nameTaken(candidate)) return candidate;
    for (char digit = '2'; digit <= '9'; ++digit) {
      candidate.resize(name.size());
      candidate += digit;
      if (!nameTaken(candidate)) return candidate;
    }
    last = lastNumber_.emplace(name, number + 9).first;
  }
  for (std::int64_t n = std::max(number + 10, last->second + 1);; ++n) {
    candidate.resize(name.size());
    candidate += std::to_string(n);
    if (!nameTaken(candidate)) {
      last->second = n;
      return candidate;
    }
  }
}

void RenameState::newBinding(IDType type, const LIdent& occ, const std::string& name, std::uint32_t hash) {
  const std::int64_t number = nameSupply_++;
  const std::uint32_t i = addIdent(UniqueIdent{number, occ.nodeId(), occ.srcLoc(), type, name,
                                               freshName(name, number), prologMode_, bindType_});
  const std::string& newName = ident(i).newName;
  const std::uint32_t formHash = newName.find('\'') == std::string::npos ? UsedNameTable::hashOf(newName)
                                                                          : UsedNameTable::hashOf(prologForm(newName));
  usedNames_->insertNew(i, formHash);
  setOccurrence(Occurrences::kDefinition, occ.nodeId().unNodeId, i);
  enterScope(i, hash);
}

void RenameState::bindIdent(IDType type, const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  const std::uint32_t hash = ScopeTable::hashOf(name);
  if (const ScopeTable::Slot* s = visibleSlot(name, hash); s && s->value.ident) {
    if (s->value.depth == depth_) fail("Redefinition of " + name, occ);
    const IDType seen = ident(s->value.ident).idType;
    if (seen == IDType::ChannelID || seen == IDType::ConstrID) {
      if (type == IDType::VarID) {
        // The pattern matches that channel or constructor.
        setOccurrence(Occurrences::kDefinition, occ.nodeId().unNodeId, s->value.ident);
        ++constructorPatterns_;
        return;
      }
      fail((seen == IDType::ChannelID ? "Illigal reuse of Channel " : "Illigal reuse of Contructor ") + name, occ);
    }
  }
  newBinding(type, occ, name, hash);
}

void RenameState::bindTopIdent(IDType type, const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  if (const ScopeTable::Slot* s = visibleSlot(name, ScopeTable::hashOf(name)); s && s->value.ident)
    fail("Redefinition of toplevel name " + name, occ);
  bindIdent(type, occ);
}

void RenameState::useIdent(const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  const std::uint32_t hash = ScopeTable::hashOf(name);
  if (const ScopeTable::Slot* s = visibleSlot(name, hash); s && s->value.ident) {
    setOccurrence(Occurrences::kUse, occ.nodeId().unNodeId, s->value.ident);
    return;
  }
  if (!isBuiltIn(name)) fail("Unbound Identifier :" + name, occ);
  // Recorded like a binding of this scope: later uses here find it.
  const std::uint32_t i =
      addIdent(UniqueIdent{-1, occ.nodeId(), occ.srcLoc(), IDType::BuiltInID, name, name, prologMode_, bindType_});
  setOccurrence(Occurrences::kDefinition, occ.nodeId().unNodeId, i);
  enterScope(i, hash);
}

RenameInfo RenameState::finish() {
  RenameInfo info;
  info.nameSupply = nameSupply_;
  info.localBindings = NameMap(visible_, idents_, depth_, true);
  info.visible = NameMap(visible_, idents_, depth_, false);
  info.identDefinition = NodeMap(occurrences_, Occurrences::kDefinition);
  info.identUse = NodeMap(occurrences_, Occurrences::kUse);
  info.usedNames = NameSet(usedNames_, idents_);
  info.prologMode = prologMode_;
  info.bindType = bindType_;
  return info;
}

}  // namespace tarnik::rename
