#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "containers/number_slots.h"

namespace phpq::symbols {

// The numbers of distinct texts, found by their content: an open-addressing
// table of 8 bytes a slot, each the number and a hash of its text, for a
// table held once per index that node maps make several times as large.
// The texts themselves are the caller's: `text_of(number)` gives them. A
// caller that finds a text and then numbers it hashes it once (Hash).
class KeyNumbers {
 public:
  static uint32_t Hash(std::string_view text) { return containers::NumberSlots::Hash(text); }

  template <class TextOf>
  std::optional<uint32_t> Find(std::string_view text, const TextOf& text_of) const {
    return Find(text, Hash(text), text_of);
  }
  // The same with the text's Hash.
  template <class TextOf>
  std::optional<uint32_t> Find(std::string_view text, uint32_t hash, const TextOf& text_of) const {
    if (count_ == 0) return std::nullopt;
    const size_t slot = slots_.Find(hash, [&](uint32_t n) { return text_of(n) == text; });
    if (slot == containers::NumberSlots::kMissing) return std::nullopt;
    return slots_.NumberAt(slot);
  }

  // Adds a text not yet numbered.
  void Add(std::string_view text, uint32_t number) { AddHashed(Hash(text), number); }
  // The same with the text's Hash.
  void AddHashed(uint32_t hash, uint32_t number) {
    if ((count_ + 1) * 2 > slots_.capacity())
      slots_.Resize(std::max<size_t>(16, slots_.capacity() * 2));
    slots_.Place(hash, number);
    ++count_;
  }

  // Room for `n` texts without growing.
  void Reserve(size_t n) {
    size_t length = 16;
    while (length < n * 2) length *= 2;
    if (length > slots_.capacity()) slots_.Resize(length);
  }

  void Clear() {
    slots_.Release();
    count_ = 0;
  }
  size_t size() const { return count_; }

 private:
  containers::NumberSlots slots_;
  size_t count_ = 0;
};

}  // namespace phpq::symbols
