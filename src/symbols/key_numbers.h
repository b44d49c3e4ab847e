#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "containers/text_hash.h"

namespace phpq::symbols {

// The numbers of distinct texts, found by their content: an open-addressing
// table of 8 bytes a slot, each the number and a hash of its text, for a
// table held once per index that node maps make several times as large.
// The texts themselves are the caller's: `text_of(number)` gives them. A
// caller that finds a text and then numbers it hashes it once (Hash).
class KeyNumbers {
 public:
  static uint32_t Hash(std::string_view text) {
    const uint64_t h = containers::TextHash(text);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  template <class TextOf>
  std::optional<uint32_t> Find(std::string_view text, const TextOf& text_of) const {
    return Find(text, Hash(text), text_of);
  }
  // The same with the text's Hash.
  template <class TextOf>
  std::optional<uint32_t> Find(std::string_view text, uint32_t hash, const TextOf& text_of) const {
    if (count_ == 0) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i].number_plus_one != 0; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.hash == hash && text_of(s.number_plus_one - 1) == text) return s.number_plus_one - 1;
    }
    return std::nullopt;
  }

  // Adds a text not yet numbered.
  void Add(std::string_view text, uint32_t number) { AddHashed(Hash(text), number); }
  // The same with the text's Hash.
  void AddHashed(uint32_t hash, uint32_t number) {
    if ((count_ + 1) * 2 > slots_.size()) Resize(std::max<size_t>(16, slots_.size() * 2));
    Place(Slot{hash, number + 1});
    ++count_;
  }

  // Room for `n` texts without growing.
  void Reserve(size_t n) {
    size_t length = 16;
    while (length < n * 2) length *= 2;
    if (length > slots_.size()) Resize(length);
  }

  void Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
  }
  size_t size() const { return count_; }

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
  void Resize(size_t length) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(length, Slot{});
    for (const Slot& s : old) {
      if (s.number_plus_one != 0) Place(s);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace phpq::symbols
