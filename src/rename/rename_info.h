// RenameInfo, the renamer's state and its second result, with the tables it
// is made of: occurrences by node id, names in scope and the new names
// handed out. Every table shares the UniqueIdents the renaming made, which
// the renamed tree shares too; copying a RenameInfo copies no table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// An integer-keyed map from node ids to UniqueIdents (identDefinition,
// identUse). A parsed module numbers its nodes densely from 0, so the
// entries are kept in a vector indexed by node id; other ids go to an
// ordered map beside it.
class NodeMap {
 public:
  NodeMap();
  const UniqueIdent* find(std::int64_t nodeId) const;
  // The entry as the renamed tree shares it.
  const syntax::Box<UniqueIdent>* findShared(std::int64_t nodeId) const;
  bool contains(std::int64_t nodeId) const { return find(nodeId) != nullptr; }
  std::size_t size() const { return data_->size; }
  // f(nodeId, uniqueIdent) for every entry, in ascending node-id order.
  template <class F>
  void forEach(F&& f) const {
    const IdentTable& idents = *data_->idents;
    auto sparse = data_->sparse.begin();
    for (; sparse != data_->sparse.end() && sparse->first < 0; ++sparse) f(sparse->first, *idents[sparse->second - 1]);
    for (std::size_t id = 0; id < data_->dense.size(); ++id)
      if (const std::uint32_t i = data_->dense[id]) f(static_cast<std::int64_t>(id), *idents[i - 1]);
    for (; sparse != data_->sparse.end(); ++sparse) f(sparse->first, *idents[sparse->second - 1]);
  }

 private:
  friend class RenameState;
  struct Data {
    std::shared_ptr<const IdentTable> idents;
    std::vector<std::uint32_t> dense;
    std::map<std::int64_t, std::uint32_t> sparse;
    std::size_t size = 0;
  };
  std::uint32_t numberOf(std::int64_t nodeId) const;

  std::shared_ptr<Data> data_;
};

// What a scope table holds for one written name: the UniqueIdent visible
// under it (0: none) and the depth of the scope that bound it.
struct ScopeEntry {
  std::uint32_t ident = 0;
  std::uint32_t depth = 0;
};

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
    for (const auto& [name, ident] : entries()) f(name, *ident);
  }

 private:
  friend class RenameState;
  NameMap(std::shared_ptr<const NameTable<ScopeEntry>> table, std::shared_ptr<const IdentTable> idents,
          std::uint32_t depth, bool innermostOnly);
  std::vector<std::pair<std::string_view, const UniqueIdent*>> entries() const;

  std::shared_ptr<const NameTable<ScopeEntry>> table_;
  std::shared_ptr<const IdentTable> idents_;
  std::uint32_t depth_ = 0;
  bool innermostOnly_ = false;
};

// An ordered set of texts: the new names handed out (usedNames).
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
  // The names by their Prolog form, every apostrophe written as _quote (no
  // two names handed out share one), and the forms that differ from their
  // name.
  struct Data {
    NameTable<std::uint32_t> byForm;
    std::deque<std::string> forms;
  };
  NameSet(std::shared_ptr<const Data> data, std::shared_ptr<const IdentTable> idents);
  std::vector<std::string_view> names() const;

  std::shared_ptr<const Data> data_;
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
