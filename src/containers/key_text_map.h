#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/key_text.h"
#include "containers/text_hash.h"

namespace phpq::containers {

// A map from interned keys to values in two flat arrays: the entries (key
// and value) one after another, and an open-addressing index of 8 bytes a
// slot, each an entry's number and 32 bits of its key's hash, so a probe
// reads a key's text only when the hashes agree. A node map takes a block
// of some 64 bytes an entry and a bucket word besides.
//
// Looked up by any text, so asking about a name interns nothing. Erasing
// moves the last entry into the hole: a pointer to a value lasts until the
// next insert or erase. The order of the entries is not kept; no answer may
// depend on it. Not safe for concurrent writes.
template <typename V>
class KeyTextMap {
 public:
  static uint32_t Hash(std::string_view text) {
    const uint64_t h = TextHash(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

  // The value of the text's key, or null; hash is Hash(text).
  const V* Find(std::string_view text, uint32_t hash) const {
    const size_t slot = SlotOf(text, hash);
    return slot == kMissing ? nullptr : &entries_[slots_[slot].number_plus_one - 1].second;
  }
  V* Find(std::string_view text, uint32_t hash) {
    return const_cast<V*>(std::as_const(*this).Find(text, hash));
  }
  const V* Find(std::string_view text) const { return Find(text, Hash(text)); }
  V* Find(std::string_view text) { return Find(text, Hash(text)); }
  bool contains(std::string_view text) const { return Find(text) != nullptr; }

  // The key's value, made by V() when the key is new.
  V& operator[](KeyText key) {
    const uint32_t hash = Hash(key.view());
    if (V* found = Find(key.view(), hash)) return *found;
    if ((entries_.size() + 1) * 4 > slots_.size() * 3)
      Resize(std::max<size_t>(16, slots_.size() * 2));
    // A quarter more room at a time, not twice as much: the tables of an
    // index hold their keys for the index's life.
    if (entries_.size() == entries_.capacity())
      entries_.reserve(entries_.size() + entries_.size() / 4 + 16);
    entries_.emplace_back(key, V());
    Place(Slot{hash, static_cast<uint32_t>(entries_.size())});
    return entries_.back().second;
  }

  // Removes the text's key and its value, if there.
  void Erase(std::string_view text) {
    const uint32_t hash = Hash(text);
    const size_t slot = SlotOf(text, hash);
    if (slot == kMissing) return;
    const uint32_t number = slots_[slot].number_plus_one - 1;
    EraseSlot(slot);
    const auto last = static_cast<uint32_t>(entries_.size() - 1);
    if (number != last) {
      // The last entry takes the hole; its slot follows it.
      const uint32_t moved_hash = Hash(entries_[last].first.view());
      const size_t mask = slots_.size() - 1;
      size_t i = moved_hash & mask;
      while (slots_[i].number_plus_one != last + 1) i = (i + 1) & mask;
      slots_[i].number_plus_one = number + 1;
      entries_[number] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }

  void clear() {
    std::vector<std::pair<KeyText, V>>().swap(entries_);
    std::vector<Slot>().swap(slots_);
  }

  // Each key and its value, in no order an answer may rely on.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& [key, value] : entries_) visit(key, value);
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t number_plus_one = 0;  // 0: empty
  };
  static constexpr size_t kMissing = SIZE_MAX;

  size_t SlotOf(std::string_view text, uint32_t hash) const {
    if (entries_.empty()) return kMissing;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i].number_plus_one != 0; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.hash == hash && entries_[s.number_plus_one - 1].first.view() == text) return i;
    }
    return kMissing;
  }

  void Place(Slot slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = slot.hash & mask;
    while (slots_[i].number_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  // Empties the slot and moves back each later slot of the run that a probe
  // from its home would no longer reach.
  void EraseSlot(size_t i) {
    const size_t mask = slots_.size() - 1;
    slots_[i] = Slot{};
    size_t hole = i;
    for (size_t j = (i + 1) & mask; slots_[j].number_plus_one != 0; j = (j + 1) & mask) {
      const size_t home = slots_[j].hash & mask;
      const bool reachable = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (reachable) continue;
      slots_[hole] = slots_[j];
      slots_[j] = Slot{};
      hole = j;
    }
  }

  void Resize(size_t length) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(length, Slot{});
    for (const Slot& s : old) {
      if (s.number_plus_one != 0) Place(s);
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::pair<KeyText, V>> entries_;
};

}  // namespace phpq::containers
