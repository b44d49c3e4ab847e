#pragma once

// A scope's name table: interned keys in one sorted vector. Scopes hold a
// few names each and live as long as the workspace, so a map node and a
// key copy per entry cost several times the entry itself.

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/key_text.h"

namespace phpq::symbols {

template <typename Value>
class ScopeTable {
 public:
  using value_type = std::pair<containers::KeyText, Value>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // Sets the key's value at once, as a map would: the last one set wins.
  void Set(containers::KeyText key, Value value) {
    auto it = LowerBound(key.view());
    if (it != entries_.end() && it->first == key) {
      it->second = std::move(value);
      return;
    }
    entries_.insert(it, value_type(key, std::move(value)));
  }

  // Room for `n` entries in all, as a batch of Appends of known size wants.
  void reserve(size_t n) { entries_.reserve(n); }

  // Adds an entry without ordering the table: a batch of these ends with
  // Seal, which keeps the last one appended for a key, as Set would.
  void Append(containers::KeyText key, Value value) {
    entries_.emplace_back(key, std::move(value));
  }

  void Seal() {
    const auto unordered = std::adjacent_find(
        entries_.begin(), entries_.end(),
        [](const value_type& a, const value_type& b) { return !(a.first < b.first); });
    if (unordered == entries_.end()) {
      entries_.shrink_to_fit();
      return;
    }
    const auto before = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    if (entries_.size() <= kSortedInPlace) {
      // Stable as stable_sort, without its buffer: most tables hold a few
      // names.
      for (auto it = std::next(entries_.begin()); it != entries_.end(); ++it) {
        if (!before(*it, *std::prev(it))) continue;
        value_type moved = std::move(*it);
        auto to = it;
        do {
          *to = std::move(*std::prev(to));
          --to;
        } while (to != entries_.begin() && before(moved, *std::prev(to)));
        *to = std::move(moved);
      }
    } else {
      std::stable_sort(entries_.begin(), entries_.end(), before);
    }
    // Keeps the last of each run of equal keys.
    auto out = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (std::next(it) != entries_.end() && std::next(it)->first == it->first) continue;
      if (out != it) *out = std::move(*it);
      ++out;
    }
    entries_.erase(out, entries_.end());
    entries_.shrink_to_fit();
  }

  void clear() { entries_.clear(); }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const value_type& e, std::string_view k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // The key's value; throws std::out_of_range, as a map does, when absent.
  const Value& at(std::string_view key) const {
    const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("scope table: no such key");
    return it->second;
  }

 private:
  // Tables up to this size are sorted by insertion.
  static constexpr size_t kSortedInPlace = 32;

  typename std::vector<value_type>::iterator LowerBound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& e, std::string_view k) { return e.first < k; });
  }

  std::vector<value_type> entries_;
};

}  // namespace phpq::symbols
