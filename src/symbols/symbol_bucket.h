#pragma once

// The lists of SymbolIndex. The index holds one IndexedSymbol per Symbol
// (its insertion number and the Symbol); a list holds one word per entry,
// the address of that record, in insertion order. Erasing leaves a hole
// that keeps the number, found by binary search and closed once the holes
// outnumber the Symbols, so removal never scans the list. Most lists hold a
// single Symbol (one per name): that one lives in the list itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "symbols/symbol.h"

namespace phpq::symbols {

// A Symbol as the index holds it: its insertion number and the Symbol.
struct IndexedSymbol {
  uint64_t seq = 0;
  SymbolPtr symbol;
};

class SymbolBucket {
 public:
  class Iterator {
   public:
    Iterator(const uintptr_t* at, const uintptr_t* end) : at_(at), end_(end) { Skip(); }
    const IndexedSymbol& operator*() const { return *Node(*at_); }
    const IndexedSymbol* operator->() const { return Node(*at_); }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void Skip() {
      while (at_ != end_ && IsHole(*at_)) ++at_;
    }
    const uintptr_t* at_;
    const uintptr_t* end_;
  };

  SymbolBucket() = default;
  SymbolBucket(const SymbolBucket&) = delete;
  SymbolBucket& operator=(const SymbolBucket&) = delete;
  SymbolBucket(SymbolBucket&& other) noexcept { Take(other); }
  SymbolBucket& operator=(SymbolBucket&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ~SymbolBucket() { Free(); }

  // The record's number must not be below any added before; adding the last
  // one again changes nothing. The record must stay put while listed.
  void emplace(const IndexedSymbol* symbol) {
    if (count_ > 0 && SeqOf(Data()[count_ - 1]) == symbol->seq) return;
    if (count_ == capacity_) Reserve(capacity_ * 2);
    Data()[count_++] = reinterpret_cast<uintptr_t>(symbol);
    ++live_;
  }

  void erase(uint64_t seq) {
    uintptr_t* data = Data();
    uintptr_t* it = std::lower_bound(data, data + count_, seq,
                                     [](uintptr_t e, uint64_t s) { return SeqOf(e) < s; });
    if (it == data + count_ || IsHole(*it) || SeqOf(*it) != seq) return;
    *it = Hole(seq);
    --live_;
    if (live_ == 0) {
      clear();
    } else if (live_ * 2 < count_) {
      count_ = static_cast<uint32_t>(
          std::remove_if(data, data + count_, [](uintptr_t e) { return IsHole(e); }) - data);
      if (capacity_ > 1 && count_ * 4 < capacity_) Reserve(std::max<uint32_t>(1, count_ * 2));
    }
  }

  void clear() {
    Free();
    count_ = live_ = 0;
    capacity_ = 1;
  }
  bool empty() const { return live_ == 0; }
  size_t size() const { return live_; }
  Iterator begin() const { return {Data(), Data() + count_}; }
  Iterator end() const { return {Data() + count_, Data() + count_}; }

 private:
  // A hole keeps its number shifted up by one bit with the low bit set;
  // records are aligned, so a live entry's low bit is clear.
  static bool IsHole(uintptr_t e) { return (e & 1) != 0; }
  static uintptr_t Hole(uint64_t seq) { return static_cast<uintptr_t>(seq << 1) | 1; }
  static const IndexedSymbol* Node(uintptr_t e) {
    return reinterpret_cast<const IndexedSymbol*>(e);
  }
  static uint64_t SeqOf(uintptr_t e) { return IsHole(e) ? e >> 1 : Node(e)->seq; }

  uintptr_t* Data() { return capacity_ == 1 ? &one_ : many_; }
  const uintptr_t* Data() const { return capacity_ == 1 ? &one_ : many_; }

  void Reserve(uint32_t capacity) {
    uintptr_t* to = capacity == 1 ? &one_ : new uintptr_t[capacity];
    uintptr_t* from = Data();
    if (to != from) {
      std::memmove(to, from, count_ * sizeof(uintptr_t));
      if (capacity_ > 1) delete[] from;
    }
    if (capacity > 1) many_ = to;
    capacity_ = capacity;
  }
  void Free() {
    if (capacity_ > 1) delete[] many_;
  }
  void Take(SymbolBucket& other) {
    one_ = other.one_;  // the inline entry, or the address of the entries
    count_ = other.count_;
    capacity_ = other.capacity_;
    live_ = other.live_;
    other.count_ = other.live_ = 0;
    other.capacity_ = 1;
  }

  union {
    uintptr_t one_ = 0;
    uintptr_t* many_;
  };
  uint32_t count_ = 0;  // entries, holes included
  uint32_t capacity_ = 1;
  uint32_t live_ = 0;
};

// The records of one index, at fixed addresses; a released one is reused.
class IndexedSymbolPool {
 public:
  IndexedSymbol* New(uint64_t seq, SymbolPtr symbol) {
    IndexedSymbol* node;
    if (free_.empty()) {
      node = &nodes_.emplace_back();
    } else {
      node = free_.back();
      free_.pop_back();
    }
    node->seq = seq;
    node->symbol = std::move(symbol);
    return node;
  }
  void Release(IndexedSymbol* node) {
    node->symbol.reset();
    free_.push_back(node);
  }
  void Clear() {
    nodes_.clear();
    free_.clear();
  }

 private:
  std::deque<IndexedSymbol> nodes_;
  std::vector<IndexedSymbol*> free_;
};

}  // namespace phpq::symbols
