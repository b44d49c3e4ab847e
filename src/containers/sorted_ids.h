#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace phpq::containers {

// An ascending set of 32-bit numbers in two words, for the many small lists
// a table holds one of per entry: most hold one number, which lives in the
// list itself; longer ones are one heap block (their count, their room,
// then the numbers). A vector would take three words and a block even for
// one number.
class SortedIds {
 public:
  SortedIds() = default;
  SortedIds(const SortedIds&) = delete;
  SortedIds& operator=(const SortedIds&) = delete;
  SortedIds(SortedIds&& other) noexcept : lo_(other.lo_), hi_(other.hi_) {
    other.lo_ = other.hi_ = 0;
  }
  SortedIds& operator=(SortedIds&& other) noexcept {
    if (this != &other) {
      Free();
      lo_ = std::exchange(other.lo_, 0);
      hi_ = std::exchange(other.hi_, 0);
    }
    return *this;
  }
  ~SortedIds() { Free(); }

  bool empty() const { return lo_ == 0 && hi_ == 0; }
  size_t size() const { return IsBlock() ? Block()[0] : lo_; }
  const uint32_t* begin() const { return IsBlock() ? Block() + kHeader : &hi_; }
  const uint32_t* end() const { return begin() + size(); }

  bool Contains(uint32_t id) const {
    const uint32_t* at = std::lower_bound(begin(), end(), id);
    return at != end() && *at == id;
  }

  // False when the number was there already.
  bool Insert(uint32_t id) {
    if (empty()) {
      lo_ = kOne;
      hi_ = id;
      return true;
    }
    const uint32_t* first = begin();
    const uint32_t* at = std::lower_bound(first, end(), id);
    if (at != end() && *at == id) return false;
    const auto index = static_cast<size_t>(at - first);
    const size_t n = size();
    if (!IsBlock()) {
      uint32_t* block = NewBlock(4);
      block[kHeader] = hi_;
      Set(block);
    } else if (n == Block()[1]) {
      uint32_t* block = NewBlock(2 * n);
      std::copy(Block() + kHeader, Block() + kHeader + n, block + kHeader);
      delete[] Block();
      Set(block);
    }
    uint32_t* ids = Block() + kHeader;
    std::copy_backward(ids + index, ids + n, ids + n + 1);
    ids[index] = id;
    Block()[0] = static_cast<uint32_t>(n + 1);
    return true;
  }

  // False when the number was not there.
  bool Erase(uint32_t id) {
    if (!IsBlock()) {
      if (lo_ != kOne || hi_ != id) return false;
      lo_ = hi_ = 0;
      return true;
    }
    uint32_t* ids = Block() + kHeader;
    const size_t n = Block()[0];
    uint32_t* at = std::lower_bound(ids, ids + n, id);
    if (at == ids + n || *at != id) return false;
    std::copy(at + 1, ids + n, at);
    if (n - 1 == 1) {
      const uint32_t last = ids[0];
      delete[] Block();
      lo_ = kOne;
      hi_ = last;
    } else {
      Block()[0] = static_cast<uint32_t>(n - 1);
    }
    return true;
  }

 private:
  // Both 0: empty; lo_ kOne: the one number is hi_; else the block's
  // address, its low word in lo_ (even: blocks are aligned) and its high
  // word in hi_.
  static constexpr uint32_t kOne = 1;
  static constexpr size_t kHeader = 2;  // count, room

  bool IsBlock() const { return lo_ != kOne && !empty(); }
  uint32_t* Block() const {
    return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(uint64_t{hi_} << 32 | lo_));
  }
  static uint32_t* NewBlock(size_t room) {
    auto* block = new uint32_t[kHeader + room];
    block[0] = 0;
    block[1] = static_cast<uint32_t>(room);
    return block;
  }
  void Set(uint32_t* block) {
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
    lo_ = static_cast<uint32_t>(address);
    hi_ = static_cast<uint32_t>(address >> 32);
  }
  void Free() {
    if (IsBlock()) delete[] Block();
    lo_ = hi_ = 0;
  }

  uint32_t lo_ = 0;
  uint32_t hi_ = 0;
};

}  // namespace phpq::containers
