#include "rename/rename_info.h"

#include <algorithm>

#include "rename/rename_state.h"

namespace tarnik::rename {

namespace {

const std::shared_ptr<const IdentTable>& noIdents() {
  static const std::shared_ptr<const IdentTable> none = std::make_shared<const IdentTable>();
  return none;
}

}  // namespace

// --- NodeMap ----------------------------------------------------------------

NodeMap::NodeMap() : data_(std::make_shared<Data>()) { data_->idents = noIdents(); }

std::uint32_t NodeMap::numberOf(std::int64_t nodeId) const {
  if (nodeId >= 0 && static_cast<std::uint64_t>(nodeId) < data_->dense.size())
    return data_->dense[static_cast<std::size_t>(nodeId)];
  const auto it = data_->sparse.find(nodeId);
  return it == data_->sparse.end() ? 0 : it->second;
}

const syntax::Box<UniqueIdent>* NodeMap::findShared(std::int64_t nodeId) const {
  const std::uint32_t i = numberOf(nodeId);
  return i ? &(*data_->idents)[i - 1] : nullptr;
}

const UniqueIdent* NodeMap::find(std::int64_t nodeId) const {
  const syntax::Box<UniqueIdent>* b = findShared(nodeId);
  return b ? &**b : nullptr;
}

// --- NameMap ----------------------------------------------------------------

NameMap::NameMap() : table_(std::make_shared<const NameTable<ScopeEntry>>()), idents_(noIdents()) {}

NameMap::NameMap(std::shared_ptr<const NameTable<ScopeEntry>> table, std::shared_ptr<const IdentTable> idents,
                 std::uint32_t depth, bool innermostOnly)
    : table_(std::move(table)), idents_(std::move(idents)), depth_(depth), innermostOnly_(innermostOnly) {}

const UniqueIdent* NameMap::find(std::string_view name) const {
  const ScopeEntry* e = table_->find(name);
  if (!e || !e->ident || (innermostOnly_ && e->depth != depth_)) return nullptr;
  return &*(*idents_)[e->ident - 1];
}

std::vector<std::pair<std::string_view, const UniqueIdent*>> NameMap::entries() const {
  std::vector<std::pair<std::string_view, const UniqueIdent*>> out;
  table_->forEach([&](std::string_view name, const ScopeEntry& e) {
    if (e.ident && (!innermostOnly_ || e.depth == depth_)) out.emplace_back(name, &*(*idents_)[e.ident - 1]);
  });
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::size_t NameMap::size() const { return entries().size(); }

// --- NameSet ----------------------------------------------------------------

NameSet::NameSet() : data_(std::make_shared<const Data>()), idents_(noIdents()) {}

NameSet::NameSet(std::shared_ptr<const Data> data, std::shared_ptr<const IdentTable> idents)
    : data_(std::move(data)), idents_(std::move(idents)) {}

bool NameSet::contains(std::string_view name) const {
  const std::uint32_t* i = data_->byForm.find(prologForm(name));
  return i && (*idents_)[*i - 1]->newName == name;
}

std::size_t NameSet::size() const { return data_->byForm.keyCount(); }

std::vector<std::string_view> NameSet::names() const {
  std::vector<std::string_view> out;
  data_->byForm.forEach([&](std::string_view, std::uint32_t i) { out.push_back((*idents_)[i - 1]->newName); });
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tarnik::rename
