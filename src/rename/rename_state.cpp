#include "rename/rename_state.h"

#include <algorithm>
#include <utility>

namespace tarnik::rename {

using syntax::IDType;
using syntax::LIdent;

namespace {

// A node-id map keeps ids in its vector up to this many; a module this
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

RenameState::RenameState(std::size_t nodeIds)
    : idents_(std::make_shared<IdentTable>()),
      visible_(std::make_shared<NameTable<ScopeEntry>>()),
      identDefinition_(std::make_shared<NodeMap::Data>()),
      identUse_(std::make_shared<NodeMap::Data>()),
      usedNames_(std::make_shared<NameSet::Data>()) {
  for (NodeMap::Data* m : {identDefinition_.get(), identUse_.get()}) {
    m->idents = idents_;
    m->dense.assign(std::min(nodeIds, kDenseLimit), 0);
  }
}

void RenameState::fail(std::string msg, const LIdent& occ) {
  throw RenameException(RenameError(std::move(msg), occ.srcLoc()));
}

void RenameState::setOccurrence(NodeMap::Data& map, std::int64_t nodeId, std::uint32_t i) {
  std::uint32_t* slot = nullptr;
  if (nodeId >= 0 && static_cast<std::uint64_t>(nodeId) < kDenseLimit) {
    const auto at = static_cast<std::size_t>(nodeId);
    // Ids a little past the expected ones still go to the vector.
    if (at >= map.dense.size() && at < 2 * map.dense.size() + 1024) map.dense.resize(std::max(at + 1, 2 * map.dense.size()), 0);
    if (at < map.dense.size()) slot = &map.dense[at];
  }
  if (!slot) slot = &map.sparse[nodeId];
  if (*slot == 0) ++map.size;
  *slot = i;
}

std::uint32_t RenameState::addIdent(UniqueIdent u) {
  idents_->emplace_back(std::move(u));
  return static_cast<std::uint32_t>(idents_->size());
}

void RenameState::enterScope(std::uint32_t i) {
  const std::string_view name = ident(i).realName;  // lives as long as the table
  ScopeEntry& e = visible_->insert(name);
  if (depth_ > 0) undo_.push_back({name, e});
  e = ScopeEntry{i, depth_};
}

std::size_t RenameState::openScope() {
  ++depth_;
  return undo_.size();
}

void RenameState::closeScopes(std::size_t mark, std::uint32_t n) {
  while (undo_.size() > mark) {
    *visible_->find(undo_.back().name) = undo_.back().previous;
    undo_.pop_back();
  }
  depth_ -= n;
}

bool RenameState::nameTaken(std::string_view candidate) const {
  if (candidate.find('\'') == std::string_view::npos) return usedNames_->byForm.find(candidate) != nullptr;
  return usedNames_->byForm.find(prologForm(candidate)) != nullptr;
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
  std::int64_t* last = lastNumber_.find(name);
  std::string candidate(name);
  if (!last) {
    if (!nameTaken(candidate)) return candidate;
    for (char digit = '2'; digit <= '9'; ++digit) {
      candidate.resize(name.size());
      candidate += digit;
      if (!nameTaken(candidate)) return candidate;
    }
    last = &lastNumber_.insert(numberedNames_.emplace_back(name));
    *last = number + 9;
  }
  for (std::int64_t n = std::max(number + 10, *last + 1);; ++n) {
    candidate.resize(name.size());
    candidate += std::to_string(n);
    if (!nameTaken(candidate)) {
      *last = n;
      return candidate;
    }
  }
}

std::uint32_t RenameState::newBinding(IDType type, const LIdent& occ, const std::string& name) {
  const std::int64_t number = nameSupply_++;
  const std::uint32_t i = addIdent(UniqueIdent{number, occ.nodeId(), occ.srcLoc(), type, name,
                                               freshName(name, number), prologMode_, bindType_});
  const std::string& newName = ident(i).newName;
  if (newName.find('\'') == std::string::npos) {
    usedNames_->byForm.insert(newName) = i;
  } else {
    usedNames_->byForm.insert(usedNames_->forms.emplace_back(prologForm(newName))) = i;
  }
  setOccurrence(*identDefinition_, occ.nodeId().unNodeId, i);
  enterScope(i);
  return i;
}

void RenameState::bindIdent(IDType type, const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  if (const ScopeEntry* e = visible_->find(name); e && e->ident) {
    if (e->depth == depth_) fail("Redefinition of " + name, occ);
    const IDType seen = ident(e->ident).idType;
    if (seen == IDType::ChannelID || seen == IDType::ConstrID) {
      if (type == IDType::VarID) {
        // The pattern matches that channel or constructor.
        setOccurrence(*identDefinition_, occ.nodeId().unNodeId, e->ident);
        ++constructorPatterns_;
        return;
      }
      fail((seen == IDType::ChannelID ? "Illigal reuse of Channel " : "Illigal reuse of Contructor ") + name, occ);
    }
  }
  newBinding(type, occ, name);
}

void RenameState::bindTopIdent(IDType type, const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  if (const ScopeEntry* e = visible_->find(name); e && e->ident) fail("Redefinition of toplevel name " + name, occ);
  bindIdent(type, occ);
}

void RenameState::useIdent(const LIdent& occ) {
  const std::string& name = syntax::unIdent(occ.unLabel());
  if (const ScopeEntry* e = visible_->find(name); e && e->ident) {
    setOccurrence(*identUse_, occ.nodeId().unNodeId, e->ident);
    return;
  }
  if (!isBuiltIn(name)) fail("Unbound Identifier :" + name, occ);
  // Recorded like a binding of this scope: later uses here find it.
  const std::uint32_t i =
      addIdent(UniqueIdent{-1, occ.nodeId(), occ.srcLoc(), IDType::BuiltInID, name, name, prologMode_, bindType_});
  setOccurrence(*identDefinition_, occ.nodeId().unNodeId, i);
  enterScope(i);
}

RenameInfo RenameState::finish() {
  RenameInfo info;
  info.nameSupply = nameSupply_;
  info.localBindings = NameMap(visible_, idents_, depth_, true);
  info.visible = NameMap(visible_, idents_, depth_, false);
  info.identDefinition.data_ = identDefinition_;
  info.identUse.data_ = identUse_;
  info.usedNames = NameSet(usedNames_, idents_);
  info.prologMode = prologMode_;
  info.bindType = bindType_;
  return info;
}

}  // namespace tarnik::rename
