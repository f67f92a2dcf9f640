// A hash table from names to small values, for the scopes and the names
// handed out: open addressing with linear probing. Keys are views of texts
// that outlive the table (the renamer's own UniqueIdents and texts); an
// entry is never removed, its value is set back instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnik::rename {

template <class V>
class NameTable {
 public:
  const V* find(std::string_view key) const { return const_cast<NameTable*>(this)->find(key); }
  V* find(std::string_view key) {
    if (slots_.empty()) return nullptr;
    const std::size_t h = hashOf(key);
    for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.data) return nullptr;
      if (s.hash == h && key == s.key()) return &s.value;
    }
  }

  // The value of `key`, made V{} when the key is new; a new key is kept as
  // the view given, which must live as long as the table.
  V& insert(std::string_view key) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::size_t h = hashOf(key);
    for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.data) {
        s.data = key.data() ? key.data() : "";
        s.size = key.size();
        s.hash = h;
        ++used_;
        return s.value;
      }
      if (s.hash == h && key == s.key()) return s.value;
    }
  }

  std::size_t keyCount() const { return used_; }

  // f(key, value) for every key, in no particular order.
  template <class F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_)
      if (s.data) f(s.key(), s.value);
  }

 private:
  struct Slot {
    const char* data = nullptr;  // null: an empty slot
    std::size_t size = 0;
    std::size_t hash = 0;
    V value{};
    std::string_view key() const { return {data, size}; }
  };

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  std::size_t mask() const { return slots_.size() - 1; }

  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : 2 * slots_.size()));
    for (Slot& s : old) {
      if (!s.data) continue;
      std::size_t i = s.hash & mask();
      while (slots_[i].data) i = (i + 1) & mask();
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace tarnik::rename
