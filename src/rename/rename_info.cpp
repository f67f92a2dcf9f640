/*
 * Answers lookups and ordered walks over the tables a finished renaming leaves behind. Table
 * entries hold ident numbers that start at 1, so a lookup finds a number and then reads the shared
 * ident table at that number minus one. The views own their tables jointly through shared
 * pointers, and the pointers and string views they return point into the ident table, so they last
 * only as long as it does.
 */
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

NodeMap::NodeMap() : data_(std::make_shared<Occurrences>()) {
  // The cast is legal because the object was created non-const just above. Without an ident table,
  // walking an empty map would dereference null.
  std::const_pointer_cast<Occurrences>(data_)->idents = noIdents();
}

std::uint32_t NodeMap::numberOf(std::int64_t nodeId) const {
  if (nodeId >= 0 && static_cast<std::uint64_t>(nodeId) < data_->dense.size()) {
    const std::uint32_t e = data_->dense[static_cast<std::size_t>(nodeId)];
    // An entry of the other kind falls through to the ordered map, where a node recorded as both
    // kinds has its second one. For example, 0x80000005 is a use of ident 5, stored at index 4.
    if (e != 0 && (e >> 31) == kind_) return e & ~Occurrences::kUseBit;
  }
  const auto it = data_->sparse[kind_].find(nodeId);
  return it == data_->sparse[kind_].end() ? 0 : it->second;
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

NameMap::NameMap() : table_(std::make_shared<const ScopeTable>()), idents_(noIdents()) {}

NameMap::NameMap(std::shared_ptr<const ScopeTable> table, std::shared_ptr<const IdentTable> idents, std::uint32_t depth,
                 bool innermostOnly)
    : table_(std::move(table)), idents_(std::move(idents)), depth_(depth), innermostOnly_(innermostOnly) {}

const UniqueIdent* NameMap::find(std::string_view name) const {
  const IdentTable& idents = *idents_;
  const ScopeTable::Slot* s = table_->find(name, ScopeTable::hashOf(name), [&](std::uint32_t key, std::string_view n) {
    return idents[key - 1]->realName == n;
  });
  // A slot can remain with ident 0, which counts as absent.
  if (!s || !s->value.ident || (innermostOnly_ && s->value.depth != depth_)) return nullptr;
  return &*idents[s->value.ident - 1];
}

std::vector<const UniqueIdent*> NameMap::entries() const {
  std::vector<const UniqueIdent*> out;
  table_->forEach([&](const ScopeTable::Slot& s) {
    if (s.value.ident && (!innermostOnly_ || s.value.depth == depth_)) out.push_back(&*(*idents_)[s.value.ident - 1]);
  });
  std::sort(out.begin(), out.end(), [](const UniqueIdent* a, const UniqueIdent* b) { return a->realName < b->realName; });
  return out;
}

// Builds and sorts the whole list on each call.
std::size_t NameMap::size() const { return entries().size(); }

// --- NameSet ----------------------------------------------------------------

NameSet::NameSet() : tables_(std::make_shared<const std::vector<UsedNameTable>>()), idents_(noIdents()) {}

NameSet::NameSet(std::shared_ptr<const std::vector<UsedNameTable>> tables, std::shared_ptr<const IdentTable> idents)
    : tables_(std::move(tables)), idents_(std::move(idents)) {}

bool NameSet::contains(std::string_view name) const {
  // With no tables, the part computed below would be 0 and index an empty vector.
  if (tables_->empty()) return false;
  const std::string form = prologForm(name);
  const IdentTable& idents = *idents_;
  // The part count must be the one used when the names were handed out, or the wrong table is
  // searched.
  const UsedNameTable& table = (*tables_)[namePart(form, tables_->size())];
  const UsedNameTable::Slot* s = table.find(form, UsedNameTable::hashOf(form), [&](std::uint32_t key, std::string_view f) {
    return prologFormIs(idents[key - 1]->newName, f);
  });
  // The slot matches by Prolog form only: if x' was handed out, x_quote finds its slot but is not
  // in the set.
  return s && idents[s->key - 1]->newName == name;
}

std::size_t NameSet::size() const {
  std::size_t n = 0;
  for (const UsedNameTable& t : *tables_) n += t.keyCount();
  return n;
}

std::vector<std::string_view> NameSet::names() const {
  std::vector<std::string_view> out;
  for (const UsedNameTable& t : *tables_)
    t.forEach([&](const UsedNameTable::Slot& s) { out.push_back((*idents_)[s.key - 1]->newName); });
  // Names are spread over the tables by hash, so order exists only after this sort.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tarnik::rename
