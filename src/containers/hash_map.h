#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/key_hasher.h"
#include "containers/probe_table.h"

namespace phpq::containers {

// An open-addressing hash map with linear probing and backward-shift
// deletion. The table length is a power of two and the load stays at or
// below one half. Iteration visits used slots in slot order, which follows
// from the fixed key hash, so it is the same in every run. Not safe for
// concurrent use. A default-constructed map is "absent": reads answer as an
// empty map does, writes stop the program.
template <typename K, typename V>
class HashMap {
 public:
  struct Slot {
    K key{};
    V value{};
    bool used = false;
  };

  // What reads take: an owned string key is looked up by a view, so a read
  // never builds a string.
  using Probe = std::conditional_t<std::is_same_v<K, std::string>, std::string_view, K>;

  HashMap() = default;
  // Table length: the smallest power of two at least 2 * max(capacity, 1).
  explicit HashMap(int64_t capacity)
      : table_(CeilPow2(2 * static_cast<uint64_t>(std::max<int64_t>(capacity, 1)))),
        mask_(table_.size() - 1),
        hasher_(HasherFor<K>()) {}

  bool IsAbsent() const { return table_.empty(); }
  int64_t Len() const { return count_; }
  size_t TableLength() const { return table_.size(); }
  // Every slot, used or not, in slot order.
  std::span<const Slot> Slots() const { return table_; }

  // The value stored for key, or nullptr.
  const V* Get(const Probe& key) const {
    const Slot* s = Find(key);
    return s ? &s->value : nullptr;
  }
  V* GetMutable(const Probe& key) {
    const Slot* s = Find(key);
    return s ? const_cast<V*>(&s->value) : nullptr;
  }
  V ValueOf(const Probe& key) const {
    const V* v = Get(key);
    return v ? *v : V{};
  }
  bool Contains(const Probe& key) const { return Find(key) != nullptr; }

  // True when the key was new and stored; an existing key keeps its value
  // unless overwrite is set (and still gives false).
  bool Set(K key, V value, bool overwrite) {
    Slot& s = SlotForWrite(key);
    if (s.used) {
      if (overwrite) s.value = std::move(value);
      return false;
    }
    Fill(s, std::move(key), std::move(value));
    return true;
  }

  // Stores fn(old value, true) for an existing key, else fn(V{}, false).
  template <typename Fn>
  void Update(K key, Fn fn) {
    Slot& s = SlotForWrite(key);
    if (s.used) {
      s.value = fn(std::move(s.value), true);
      return;
    }
    Fill(s, std::move(key), fn(V{}, false));
  }

  // The removed value, or nullopt when the key was missing.
  std::optional<V> Delete(const Probe& key) {
    if (IsAbsent()) return std::nullopt;
    const size_t i = ProbeFor(key);
    if (!table_[i].used) return std::nullopt;
    std::optional<V> old(std::move(table_[i].value));
    internal::EraseAt(table_, mask_, i, SlotHash());
    --count_;
    return old;
  }

  // Empties every slot; the table keeps its length.
  void Reset() {
    std::fill(table_.begin(), table_.end(), Slot{});
    count_ = 0;
  }

  HashMap Clone() const { return *this; }

  // Makes dst hold exactly this map's entries.
  void CopyInto(HashMap* dst) const {
    if (dst == nullptr || dst == this || IsAbsent() || dst->IsAbsent()) return;
    if (count_ == 0) {
      dst->Reset();
      return;
    }
    if (dst->count_ == 0 && dst->table_.size() == table_.size()) {
      dst->table_ = table_;
      dst->mask_ = mask_;
      dst->count_ = count_;
      dst->hasher_ = hasher_;
      return;
    }
    if (dst->table_.size() < table_.size()) {
      dst->table_.assign(std::max<uint64_t>(8, CeilPow2(2 * static_cast<uint64_t>(count_))),
                         Slot{});
      dst->mask_ = dst->table_.size() - 1;
    } else {
      dst->Reset();
    }
    dst->count_ = 0;
    for (const Slot& s : table_)
      if (s.used) dst->Set(s.key, s.value, true);
  }

  // Visits used slots in slot order.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (const Slot& s : table_)
      if (s.used) fn(s.key, s.value);
  }

  class Iterator {
   public:
    Iterator(const Slot* p, const Slot* end) : p_(p), end_(end) { Skip(); }
    const Slot& operator*() const { return *p_; }
    const Slot* operator->() const { return p_; }
    Iterator& operator++() {
      ++p_;
      Skip();
      return *this;
    }
    bool operator==(const Iterator& o) const { return p_ == o.p_; }

   private:
    void Skip() {
      while (p_ != end_ && !p_->used) ++p_;
    }
    const Slot* p_;
    const Slot* end_;
  };
  Iterator begin() const { return {table_.data(), table_.data() + table_.size()}; }
  Iterator end() const { return {table_.data() + table_.size(), table_.data() + table_.size()}; }

 private:
  // A string and its view hash alike (both mix their bytes).
  uint64_t HashOf(const Probe& key) const {
    if constexpr (std::is_same_v<Probe, K>) {
      return hasher_->Hash(key);
    } else {
      return HasherFor<Probe>()->Hash(key);
    }
  }
  bool Matches(const K& stored, const Probe& key) const {
    if constexpr (std::is_same_v<Probe, K>) {
      return hasher_->Equal(stored, key);
    } else {
      return std::string_view(stored) == key;
    }
  }

  size_t ProbeFor(const Probe& key) const {
    return internal::ProbeFor(table_, mask_, HashOf(key),
                              [&](const Slot& s) { return Matches(s.key, key); });
  }
  auto SlotHash() const {
    return [this](const Slot& s) { return hasher_->Hash(s.key); };
  }

  const Slot* Find(const Probe& key) const {
    if (IsAbsent()) return nullptr;
    const Slot& s = table_[ProbeFor(key)];
    return s.used ? &s : nullptr;
  }

  // Grows first (so writing an existing key can grow too), then finds the
  // key's slot or the empty slot that would take it.
  Slot& SlotForWrite(const K& key) {
    if (IsAbsent()) Fatal("containers: write into a HashMap made by no constructor");
    if (static_cast<uint64_t>(count_) * 2 >= table_.size()) Grow();
    return table_[internal::ProbeFor(table_, mask_, hasher_->Hash(key),
                                     [&](const Slot& s) { return hasher_->Equal(s.key, key); })];
  }

  void Fill(Slot& s, K key, V value) {
    s.key = std::move(key);
    s.value = std::move(value);
    s.used = true;
    ++count_;
  }

  void Grow() {
    internal::Rehash(table_, table_.size() * 2, SlotHash());
    mask_ = table_.size() - 1;
  }

  std::vector<Slot> table_;
  size_t mask_ = 0;
  int64_t count_ = 0;
  const KeyHasher<K>* hasher_ = nullptr;
};

template <typename K, typename V>
HashMap<K, V> NewHashMap(int64_t capacity) {
  return HashMap<K, V>(capacity);
}

// The value type of sets.
struct Empty {
  bool operator==(const Empty&) const = default;
};

}  // namespace phpq::containers
