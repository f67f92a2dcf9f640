// A hash table from written names to small values, for the scopes and the
// names handed out: open addressing with linear probing, eight bytes a slot
// besides the value. A slot keeps the name as the number of a UniqueIdent
// whose text it is (the renaming's UniqueIdents live as long as its
// tables), so the caller says how a key's text compares. Entries are never
// removed; a name's value is set back instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <string_view>
#include <utility>
#include <vector>

#include "support/prefault.h"

namespace tarnik::rename {

template <class V>
class NameTable {
 public:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t key = 0;  // 0: an empty slot
    [[no_unique_address]] V value{};
  };

  static std::uint32_t hashOf(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
  }

  // The slot whose key is `name` (keyIs(key, name)), or nullptr.
  template <class KeyIs>
  Slot* find(std::string_view name, std::uint32_t hash, KeyIs&& keyIs) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.key == 0) return nullptr;
      if (s.hash == hash && keyIs(s.key, name)) return &s;
    }
  }
  template <class KeyIs>
  const Slot* find(std::string_view name, std::uint32_t hash, KeyIs&& keyIs) const {
    return const_cast<NameTable*>(this)->find(name, hash, keyIs);
  }

  // The slot of the key numbered `key` itself (no text compared).
  Slot* findKey(std::uint32_t key, std::uint32_t hash) {
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      if (slots_[i].key == key) return &slots_[i];
    }
  }

  // A new slot for a name that is not in the table, keyed by `key`.
  Slot& insertNew(std::uint32_t key, std::uint32_t hash) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::size_t i = hash & mask();
    while (slots_[i].key != 0) i = (i + 1) & mask();
    ++used_;
    slots_[i].hash = hash;
    slots_[i].key = key;
    return slots_[i];
  }

  std::size_t keyCount() const { return used_; }

  // Room for `keys` keys in all, made at once rather than by growing.
  void reserve(std::size_t keys) {
    std::size_t size = slots_.empty() ? 64 : slots_.size();
    while (2 * keys > size) size *= 2;
    if (size > slots_.size()) growTo(size);
  }

  // Where a name of this hash is looked for first: to fetch ahead.
  void prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask()]);
  }

  // f(slot) for every key, in no particular order.
  template <class F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_)
      if (s.key != 0) f(s);
  }

 private:
  std::size_t mask() const { return slots_.size() - 1; }

  void grow() { growTo(slots_.empty() ? 64 : 2 * slots_.size()); }
  void growTo(std::size_t size) {
    std::vector<Slot> fresh;
    support::reserveBacked(fresh, size);  // a large table is backed on several threads
    fresh.resize(size);
    std::vector<Slot> old = std::exchange(slots_, std::move(fresh));
    for (const Slot& s : old) {
      if (s.key == 0) continue;
      std::size_t i = s.hash & mask();
      while (slots_[i].key != 0) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The same keyed by the text itself, a view of a text that outlives the
// table (the tree's): for the renamer's own working tables.
template <class V>
class TextTable {
 public:
  struct Slot {
    const char* data = nullptr;  // null: an empty slot
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    V value{};
    std::string_view key() const { return {data, size}; }
  };

  Slot* find(std::string_view name, std::uint32_t hash) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.data) return nullptr;
      if (s.hash == hash && s.key() == name) return &s;
    }
  }
  const Slot* find(std::string_view name, std::uint32_t hash) const {
    return const_cast<TextTable*>(this)->find(name, hash);
  }

  // The slot of `name`, made with V{} when new.
  Slot& insert(std::string_view name, std::uint32_t hash) {
    if (Slot* s = find(name, hash)) return *s;
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::size_t i = hash & mask();
    while (slots_[i].data) i = (i + 1) & mask();
    ++used_;
    Slot& s = slots_[i];
    s.data = name.data() ? name.data() : "";
    s.size = static_cast<std::uint32_t>(name.size());
    s.hash = hash;
    return s;
  }

 private:
  std::size_t mask() const { return slots_.size() - 1; }

  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : 2 * slots_.size()));
    for (const Slot& s : old) {
      if (!s.data) continue;
      std::size_t i = s.hash & mask();
      while (slots_[i].data) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace tarnik::rename
