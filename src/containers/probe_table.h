#pragma once

// The probing shared by HashMap and FoldMap: linear probing over a table
// whose length is a power of two, with backward-shift deletion. Slots have a
// `used` flag; the maps bring their own hash and key equality.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace phpq::containers::internal {

// The slot whose entry `matches`, or the empty slot where the probe from
// `hash` ends (where a new key goes).
template <typename Slot, typename Matches>
size_t ProbeFor(const std::vector<Slot>& table, size_t mask, uint64_t hash, Matches matches) {
  size_t i = hash & mask;
  while (table[i].used && !matches(table[i])) i = (i + 1) & mask;
  return i;
}

// Empties slot `i` and closes the gap: every later entry of the run whose
// home slot does not lie cyclically after the hole up to its own slot moves
// back into the hole, so no probe stops short of its key.
template <typename Slot, typename HashOf>
void EraseAt(std::vector<Slot>& table, size_t mask, size_t i, HashOf hash_of) {
  table[i] = Slot{};
  size_t hole = i;
  for (size_t j = (i + 1) & mask; table[j].used; j = (j + 1) & mask) {
    const size_t home = hash_of(table[j]) & mask;
    const bool reachable = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (reachable) continue;
    table[hole] = std::move(table[j]);
    table[j] = Slot{};
    hole = j;
  }
}

// Moves every entry into a new table of `length` slots (a power of two).
template <typename Slot, typename HashOf>
void Rehash(std::vector<Slot>& table, size_t length, HashOf hash_of) {
  std::vector<Slot> old(length);
  old.swap(table);
  const size_t mask = length - 1;
  for (Slot& s : old) {
    if (!s.used) continue;
    size_t i = hash_of(s) & mask;
    while (table[i].used) i = (i + 1) & mask;
    table[i] = std::move(s);
  }
}

}  // namespace phpq::containers::internal
