// RenameInfo, the renamer's state and its second result, with the tables it
// is made of: occurrences by node id, names in scope and the new names
// handed out. Every table shares the UniqueIdents the renaming made, which
// the renamed tree shares too; copying a RenameInfo copies no table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rename/name_table.h"
#include "syntax/ast.h"

namespace tarnik::rename {

using syntax::UniqueIdent;

class RenameState;

// Every UniqueIdent of one renaming; a table refers to one by its number
// here plus one (0 is none).
using IdentTable = std::vector<syntax::Box<UniqueIdent>>;

// The occurrences of one renaming, binding and using, by node id. A parsed
// module numbers its nodes densely from 0 and gives every identifier its
// own node, so both kinds share one vector indexed by node id, each entry
// an ident's number with the kind in its top bit; other ids (and a node
// recorded as both kinds) go to an ordered map of their kind beside it.
struct Occurrences {
  enum Kind : std::uint32_t { kDefinition = 0, kUse = 1 };
  static constexpr std::uint32_t kUseBit = std::uint32_t{1} << 31;

  std::shared_ptr<const IdentTable> idents;
  std::vector<std::uint32_t> dense;
  std::map<std::int64_t, std::uint32_t> sparse[2];
  std::size_t count[2] = {0, 0};
};

// An integer-keyed map from node ids to UniqueIdents (identDefinition,
// identUse): a view of one kind of the occurrences.
class NodeMap {
 public:
  NodeMap();
  const UniqueIdent* find(std::int64_t nodeId) const;
  // The entry as the renamed tree shares it.
  const syntax::Box<UniqueIdent>* findShared(std::int64_t nodeId) const;
  bool contains(std::int64_t nodeId) const { return find(nodeId) != nullptr; }
  std::size_t size() const { return data_->count[kind_]; }
  // f(nodeId, uniqueIdent) for every entry, in ascending node-id order.
  template <class F>
  void forEach(F&& f) const {
    forEachIn(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), f);
  }
  // The same for the entries whose node ids lie in [from, to).
  template <class F>
  void forEachIn(std::int64_t from, std::int64_t to, F&& f) const {
    const IdentTable& idents = *data_->idents;
    const std::map<std::int64_t, std::uint32_t>& sparse = data_->sparse[kind_];
    auto s = sparse.lower_bound(from);
    for (; s != sparse.end() && s->first < 0 && s->first < to; ++s) f(s->first, *idents[s->second - 1]);
    const std::vector<std::uint32_t>& dense = data_->dense;
    const std::int64_t end = std::min(to, static_cast<std::int64_t>(dense.size()));
    for (std::int64_t id = std::max<std::int64_t>(from, 0); id < end; ++id) {
      const std::uint32_t e = dense[static_cast<std::size_t>(id)];
      if (e != 0 && (e >> 31) == kind_) {
        f(id, *idents[(e & ~Occurrences::kUseBit) - 1]);
      } else if (s != sparse.end() && s->first == id) {
        f(s->first, *idents[s->second - 1]);
        ++s;
      }
    }
    for (; s != sparse.end() && s->first < to; ++s) f(s->first, *idents[s->second - 1]);
  }
  // The least node id of an entry, and one past the largest (0 and 0 for
  // none): every entry's id lies in between.
  std::pair<std::int64_t, std::int64_t> idRange() const {
    const std::map<std::int64_t, std::uint32_t>& sparse = data_->sparse[kind_];
    const std::int64_t dense = static_cast<std::int64_t>(data_->dense.size());
    if (sparse.empty()) return {0, dense};
    return {std::min<std::int64_t>(sparse.begin()->first, 0), std::max(dense, sparse.rbegin()->first + 1)};
  }

 private:
  friend class RenameState;
  NodeMap(std::shared_ptr<const Occurrences> data, Occurrences::Kind kind) : data_(std::move(data)), kind_(kind) {}
  std::uint32_t numberOf(std::int64_t nodeId) const;

  std::shared_ptr<const Occurrences> data_;
  std::uint32_t kind_ = Occurrences::kDefinition;
};

// What the scope table holds for one written name: the UniqueIdent visible
// under it (0: none) and the depth of the scope that bound it.
struct ScopeEntry {
  std::uint32_t ident = 0;
  std::uint32_t depth = 0;
};
// Keyed by the written name of a UniqueIdent.
using ScopeTable = NameTable<ScopeEntry>;

// An ordered map from written names to UniqueIdents (localBindings,
// visible), as the renaming left it.
class NameMap {
 public:
  NameMap();
  const UniqueIdent* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::size_t size() const;
  // f(name, uniqueIdent) for every entry, in ascending name order.
  template <class F>
  void forEach(F&& f) const {
    for (const UniqueIdent* u : entries()) f(std::string_view(u->realName), *u);
  }

 private:
  friend class RenameState;
  NameMap(std::shared_ptr<const ScopeTable> table, std::shared_ptr<const IdentTable> idents, std::uint32_t depth,
          bool innermostOnly);
  std::vector<const UniqueIdent*> entries() const;

  std::shared_ptr<const ScopeTable> table_;
  std::shared_ptr<const IdentTable> idents_;
  std::uint32_t depth_ = 0;
  bool innermostOnly_ = false;
};

// Keyed by the Prolog form of a UniqueIdent's new name (every apostrophe
// written as _quote); no two names handed out share one.
struct NoValue {};
using UsedNameTable = NameTable<NoValue>;

// An ordered set of texts: the new names handed out (usedNames), kept in
// tables by the stem of their Prolog form (see namePart).
class NameSet {
 public:
  NameSet();
  bool contains(std::string_view name) const;
  std::size_t size() const;
  // f(name) for every name, in ascending order.
  template <class F>
  void forEach(F&& f) const {
    for (std::string_view n : names()) f(n);
  }

 private:
  friend class RenameState;
  NameSet(std::shared_ptr<const std::vector<UsedNameTable>> tables, std::shared_ptr<const IdentTable> idents);
  std::vector<std::string_view> names() const;

  std::shared_ptr<const std::vector<UsedNameTable>> tables_;
  std::shared_ptr<const IdentTable> idents_;
};

// The renamer's state: what the renaming steps read and update, and what a
// renaming returns when it ends.
struct RenameInfo {
  std::int64_t nameSupply = 0;  // the unique number of the next binding
  NameMap localBindings;        // names bound in the innermost scope
  NameMap visible;              // every name visible here, inner bindings first
  NodeMap identDefinition;      // binding occurrences (and the references of two special cases)
  NodeMap identUse;             // using occurrences
  NameSet usedNames;            // every new name handed out
  syntax::PrologMode prologMode = syntax::PrologMode::PrologGround;  // for the names bound from now on
  syntax::BindType bindType = syntax::BindType::LetBound;             // for the names bound from now on

  // f(nodeId, uniqueIdent) for every entry of identDefinition, in ascending
  // node-id order.
  template <class F>
  void forEachDefinition(F&& f) const {
    identDefinition.forEach(std::forward<F>(f));
  }
};

}  // namespace tarnik::rename
