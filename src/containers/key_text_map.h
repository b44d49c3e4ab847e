#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/key_text.h"
#include "containers/number_slots.h"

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
  static uint32_t Hash(std::string_view text) { return NumberSlots::Hash(text); }

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

  // The value of the text's key, or null; hash is Hash(text).
  const V* Find(std::string_view text, uint32_t hash) const {
    const size_t slot = SlotOf(text, hash);
    return slot == NumberSlots::kMissing ? nullptr : &entries_[slots_.NumberAt(slot)].second;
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
    if ((entries_.size() + 1) * 4 > slots_.capacity() * 3)
      slots_.Resize(std::max<size_t>(16, slots_.capacity() * 2));
    // A quarter more room at a time, not twice as much: the tables of an
    // index hold their keys for the index's life.
    if (entries_.size() == entries_.capacity())
      entries_.reserve(entries_.size() + entries_.size() / 4 + 16);
    entries_.emplace_back(key, V());
    slots_.Place(hash, static_cast<uint32_t>(entries_.size() - 1));
    return entries_.back().second;
  }

  // Removes the text's key and its value, if there.
  void Erase(std::string_view text) {
    const uint32_t hash = Hash(text);
    const size_t slot = SlotOf(text, hash);
    if (slot == NumberSlots::kMissing) return;
    const uint32_t number = slots_.NumberAt(slot);
    slots_.Erase(slot);
    const auto last = static_cast<uint32_t>(entries_.size() - 1);
    if (number != last) {
      // The last entry takes the hole; its slot follows it.
      slots_.SetNumberAt(slots_.SlotOfNumber(Hash(entries_[last].first.view()), last), number);
      entries_[number] = std::move(entries_[last]);
    }
    entries_.pop_back();
  }

  void clear() {
    std::vector<std::pair<KeyText, V>>().swap(entries_);
    slots_.Release();
  }

  // Each key and its value, in no order an answer may rely on.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& [key, value] : entries_) visit(key, value);
  }

 private:
  size_t SlotOf(std::string_view text, uint32_t hash) const {
    if (entries_.empty()) return NumberSlots::kMissing;
    return slots_.Find(hash, [&](uint32_t n) { return entries_[n].first.view() == text; });
  }

  NumberSlots slots_;
  std::vector<std::pair<KeyText, V>> entries_;
};

}  // namespace phpq::containers
