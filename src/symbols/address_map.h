#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "containers/address_slot.h"

namespace phpq::symbols {

// Values by the address of an interned text, which names the text (one copy
// each): open addressing on a multiplicative hash of the address, inserts
// only. Clear empties just the slots in use, so one map serves many short
// lists in turn without zeroing its whole table for each. Not safe for
// concurrent use.
template <typename V>
class AddressMap {
 public:
  // The value of `key` (not null), a V{} added when there was none, and
  // whether it was added. The reference holds until the next insert.
  std::pair<V&, bool> TryEmplace(const char* key) {
    if ((used_.size() + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key);
    while (slots_[i].key != nullptr) {
      if (slots_[i].key == key) return {slots_[i].value, false};
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i].key = key;
    used_.push_back(static_cast<uint32_t>(i));
    return {slots_[i].value, true};
  }

  size_t size() const { return used_.size(); }

  // Room for `n` keys without growing.
  void Reserve(size_t n) {
    int bits = bits_;
    while ((size_t{1} << bits) < n * 2) ++bits;
    if (bits == bits_ && !slots_.empty()) return;
    if (used_.empty()) {
      bits_ = bits;
      slots_.assign(size_t{1} << bits_, Slot{});
      used_.reserve(n);
      return;
    }
    while (bits_ < bits) Grow();
  }

  // Empties the map; it keeps its room.
  void Clear() {
    for (uint32_t i : used_) slots_[i] = Slot{};
    used_.clear();
  }

 private:
  struct Slot {
    const char* key = nullptr;
    V value{};
  };

  size_t Home(const char* key) const { return containers::AddressSlot(key, bits_); }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    ++bits_;
    slots_.assign(size_t{1} << bits_, Slot{});
    used_.clear();
    for (Slot& s : old) {
      if (s.key == nullptr) continue;
      size_t i = Home(s.key);
      while (slots_[i].key != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = std::move(s);
      used_.push_back(static_cast<uint32_t>(i));
    }
  }

  std::vector<Slot> slots_;
  // The slots in use, in no order.
  std::vector<uint32_t> used_;
  int bits_ = 3;
};

}  // namespace phpq::symbols
