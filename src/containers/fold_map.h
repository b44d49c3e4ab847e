#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/key_hasher.h"
#include "containers/probe_table.h"

namespace phpq::containers {

// Hash and equality of FoldMap keys: both by Unicode simple case folding
// (invalid UTF-8 reads as U+FFFD), so keys that match without regard to case
// always share a home slot.
uint64_t FoldHash(std::string_view key);
bool FoldEqual(std::string_view a, std::string_view b);

// A map keyed by text without regard to letter case; the stored key keeps the
// spelling of its first insertion. Key is std::string (owned) or
// std::string_view (the caller keeps the bytes alive). Same probing and
// deletion as HashMap; a default-constructed map is absent.
template <typename V, typename Key = std::string>
class FoldMap {
 public:
  struct Slot {
    Key key{};
    V value{};
    bool used = false;
  };

  FoldMap() = default;
  // Table length: the smallest power of two at least 2 * max(capacity, 8).
  explicit FoldMap(int64_t capacity)
      : table_(CeilPow2(2 * static_cast<uint64_t>(std::max<int64_t>(capacity, 8)))),
        mask_(table_.size() - 1) {}

  bool IsAbsent() const { return table_.empty(); }
  int64_t Len() const { return count_; }
  size_t TableLength() const { return table_.size(); }
  // Every slot, used or not, in slot order.
  std::span<const Slot> Slots() const { return table_; }

  const V* Get(std::string_view key) const {
    const Slot* s = Find(key);
    return s ? &s->value : nullptr;
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  bool Set(Key key, V value, bool overwrite) {
    if (IsAbsent()) Fatal("containers: write into a FoldMap made by no constructor");
    if (static_cast<double>(count_) / static_cast<double>(table_.size()) > 0.5) Grow();
    const size_t i = ProbeFor(key);
    if (table_[i].used) {
      if (overwrite) table_[i].value = std::move(value);
      return false;
    }
    table_[i].key = std::move(key);
    table_[i].value = std::move(value);
    table_[i].used = true;
    ++count_;
    return true;
  }

  bool Delete(std::string_view key) {
    if (IsAbsent()) return false;
    const size_t i = ProbeFor(key);
    if (!table_[i].used) return false;
    internal::EraseAt(table_, mask_, i, SlotHash);
    --count_;
    return true;
  }

  // Set(key, value, overwrite) of every entry into other.
  void AddAllTo(FoldMap* other, bool overwrite) const {
    if (other == nullptr || IsAbsent() || other->IsAbsent()) return;
    for (const Slot& s : table_)
      if (s.used) other->Set(s.key, s.value, overwrite);
  }

  void Reset() {
    // Free slots are already empty: a pooled map's table stays as large as
    // its largest use, and most uses hold a few keys.
    if (count_ == 0) return;
    for (Slot& s : table_) {
      if (s.used) s = Slot{};
    }
    count_ = 0;
  }

  FoldMap Clone() const { return *this; }

  template <typename Fn>
  void ForEach(Fn fn) const {
    for (const Slot& s : table_)
      if (s.used) fn(s.key, s.value);
  }

 private:
  static uint64_t SlotHash(const Slot& s) { return FoldHash(s.key); }

  size_t ProbeFor(std::string_view key) const {
    return internal::ProbeFor(table_, mask_, FoldHash(key),
                              [key](const Slot& s) { return FoldEqual(s.key, key); });
  }

  const Slot* Find(std::string_view key) const {
    if (IsAbsent()) return nullptr;
    const Slot& s = table_[ProbeFor(key)];
    return s.used ? &s : nullptr;
  }

  void Grow() {
    internal::Rehash(table_, table_.size() * 2, SlotHash);
    mask_ = table_.size() - 1;
  }

  std::vector<Slot> table_;
  size_t mask_ = 0;
  int64_t count_ = 0;
};

template <typename V, typename Key = std::string>
FoldMap<V, Key> NewFoldMap(int64_t capacity) {
  return FoldMap<V, Key>(capacity);
}

// A FoldMap filled from a plain map (any range of key/value pairs). Of keys
// that differ only in case, one value survives.
template <typename V, typename Key = std::string, typename Plain>
FoldMap<V, Key> FoldMapFrom(const Plain& plain) {
  FoldMap<V, Key> out(std::max<int64_t>(static_cast<int64_t>(std::size(plain)), 8));
  for (const auto& [k, v] : plain) out.Set(Key(k), v, true);
  return out;
}

}  // namespace phpq::containers
