#pragma once

// The lists of SymbolIndex: Symbols in insertion order, by insertion
// number. An entry costs a number and a pointer in one array, not a tree
// node; erasing leaves a hole, found by binary search and closed once the
// holes outnumber the Symbols, so removal never scans the list.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "symbols/symbol.h"

namespace phpq::symbols {

class SymbolBucket {
 public:
  struct Entry {
    uint64_t seq;
    SymbolPtr symbol;  // null: erased
  };

  class Iterator {
   public:
    Iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { Skip(); }
    const Entry& operator*() const { return *at_; }
    const Entry* operator->() const { return at_; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void Skip() {
      while (at_ != end_ && at_->symbol == nullptr) ++at_;
    }
    const Entry* at_;
    const Entry* end_;
  };

  // seq must not be below any number added before; adding the last one
  // again changes nothing.
  void emplace(uint64_t seq, SymbolPtr symbol) {
    if (!entries_.empty() && entries_.back().seq == seq) return;
    entries_.push_back(Entry{seq, std::move(symbol)});
    ++live_;
  }

  void erase(uint64_t seq) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), seq,
                               [](const Entry& e, uint64_t s) { return e.seq < s; });
    if (it == entries_.end() || it->seq != seq || it->symbol == nullptr) return;
    it->symbol.reset();
    --live_;
    if (live_ == 0) {
      entries_.clear();
    } else if (live_ * 2 < entries_.size()) {
      std::erase_if(entries_, [](const Entry& e) { return e.symbol == nullptr; });
    }
  }

  void clear() {
    entries_.clear();
    live_ = 0;
  }
  bool empty() const { return live_ == 0; }
  size_t size() const { return live_; }
  Iterator begin() const { return {Data(), Data() + entries_.size()}; }
  Iterator end() const { return {Data() + entries_.size(), Data() + entries_.size()}; }

 private:
  const Entry* Data() const { return entries_.data(); }

  std::vector<Entry> entries_;
  size_t live_ = 0;
};

}  // namespace phpq::symbols
