#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "containers/text_hash.h"

namespace phpq::containers {

// The open-addressing index under the flat tables of texts: 8 bytes a slot,
// each an entry number and 32 bits of its text's hash, probed linearly from
// the hash's home slot. The entries and their texts are the caller's; a
// probe asks the caller whether a number's text is the one sought only when
// the hashes agree. The slot count is a power of two (or zero); the caller
// decides when to grow.
class NumberSlots {
 public:
  static constexpr size_t kMissing = SIZE_MAX;

  static uint32_t Hash(std::string_view text) {
    const uint64_t h = TextHash(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  size_t capacity() const { return slots_.size(); }

  // The slot of the number whose text `matches(number)` accepts, or kMissing.
  template <class Matches>
  size_t Find(uint32_t hash, const Matches& matches) const {
    if (slots_.empty()) return kMissing;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i].number_plus_one != 0; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.hash == hash && matches(s.number_plus_one - 1)) return i;
    }
    return kMissing;
  }
  // The slot that holds `number`, which must be there under `hash`.
  size_t SlotOfNumber(uint32_t hash, uint32_t number) const {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].number_plus_one != number + 1) i = (i + 1) & mask;
    return i;
  }
  uint32_t NumberAt(size_t slot) const { return slots_[slot].number_plus_one - 1; }
  void SetNumberAt(size_t slot, uint32_t number) { slots_[slot].number_plus_one = number + 1; }

  // Files a number not yet filed; there must be a free slot.
  void Place(uint32_t hash, uint32_t number) { Place(Slot{hash, number + 1}); }

  // Empties the slot and moves back each later slot of the run that a probe
  // from its home would no longer reach.
  void Erase(size_t i) {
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

  // `length` slots (a power of two), every number filed again.
  void Resize(size_t length) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(length, Slot{});
    for (const Slot& s : old) {
      if (s.number_plus_one != 0) Place(s);
    }
  }

  // No slots, and their memory given back.
  void Release() { std::vector<Slot>().swap(slots_); }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t number_plus_one = 0;  // 0: empty
  };

  void Place(Slot slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = slot.hash & mask;
    while (slots_[i].number_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  std::vector<Slot> slots_;
};

}  // namespace phpq::containers
