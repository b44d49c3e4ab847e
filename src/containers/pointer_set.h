#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "containers/key_hasher.h"

namespace phpq::containers {

// A set of objects by identity, hashed by address. A
// default-constructed set is absent: reads answer as empty, Add stops the
// program, as does a null key.
template <typename T>
class PointerSet {
 public:
  PointerSet() = default;
  explicit PointerSet(int64_t capacity)
      : table_(CeilPow2(2 * static_cast<uint64_t>(std::max<int64_t>(capacity, 1)))),
        mask_(table_.size() - 1) {}

  bool IsAbsent() const { return table_.empty(); }
  int64_t Len() const { return count_; }
  size_t TableLength() const { return table_.size(); }

  bool Contains(const T* key) const {
    if (IsAbsent() || key == nullptr) return false;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      if (table_[i] == nullptr) return false;
      if (table_[i] == key) return true;
    }
  }

  // True when the key was new.
  bool Add(T* key) {
    if (IsAbsent()) Fatal("containers: Add to a PointerSet made by no constructor");
    if (key == nullptr) Fatal("containers: null key added to a PointerSet");
    if (static_cast<uint64_t>(count_) * 2 >= table_.size()) Grow();
    size_t i = Home(key);
    while (table_[i] != nullptr) {
      if (table_[i] == key) return false;
      i = (i + 1) & mask_;
    }
    table_[i] = key;
    ++count_;
    return true;
  }

  void Reset() {
    std::fill(table_.begin(), table_.end(), nullptr);
    count_ = 0;
  }

  // Visits members in slot order.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (T* p : table_)
      if (p != nullptr) fn(p);
  }

 private:
  // Addresses of aligned objects share their low bits: mix them in from the
  // high bits, else such keys would crowd a fraction of the slots.
  size_t Home(const T* key) const {
    const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * kAddressMultiplier;
    return static_cast<size_t>(h ^ (h >> 32)) & mask_;
  }
  static constexpr uint64_t kAddressMultiplier = 0x9E3779B97F4A7C15ull;

  void Grow() {
    std::vector<T*> old(table_.size() * 2, nullptr);
    old.swap(table_);
    mask_ = table_.size() - 1;
    for (T* p : old) {
      if (p == nullptr) continue;
      size_t i = Home(p);
      while (table_[i] != nullptr) i = (i + 1) & mask_;
      table_[i] = p;
    }
  }

  // A null entry is an empty slot (keys are never null).
  std::vector<T*> table_;
  size_t mask_ = 0;
  int64_t count_ = 0;
};

template <typename T>
PointerSet<T> NewPointerSet(int64_t capacity) {
  return PointerSet<T>(capacity);
}

}  // namespace phpq::containers
