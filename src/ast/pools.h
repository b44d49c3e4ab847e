#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "ast/tree_storage.h"
#include "lexer/list_view.h"

namespace phpq::ast {

namespace internal {

// Block sizes of the list pools: from the larger of 256 and `from`, doubled
// below 1024 and grown by a quarter above, until at least `need`.
inline size_t GrowTo(size_t from, size_t need) {
  size_t s = from;
  while (s < need) s = s < 1024 ? s * 2 : s + s / 4;
  return s;
}

// Zeroed storage of n values of T.
template <class T>
std::unique_ptr<T[]> ZeroBlock(size_t n) {
  return std::unique_ptr<T[]>(new T[n]());
}

// Sets n records back to their zero value. Every record and list element
// type is plain data whose zero value is all zero bytes (null pointers, empty
// views and lists, zero numbers), so one memset does it; assigning T() slot
// by slot was measurably slower on the blocks of a parse.
template <class T>
void ZeroFill(T* p, size_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(p), 0, n * sizeof(T));
}

}  // namespace internal

// The block bookkeeping the record and list pools share: one block that is
// rewound, not freed, between cycles, the blocks given up within a cycle, the
// learned size, and the FreshArea that holds fresh-mode storage.
template <class T>
class PoolBlocks {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  PoolBlocks() = default;
  PoolBlocks(const PoolBlocks&) = delete;
  PoolBlocks& operator=(const PoolBlocks&) = delete;
  PoolBlocks(PoolBlocks&&) = default;
  PoolBlocks& operator=(PoolBlocks&&) = default;

  // Ends a cycle. Outside fresh mode the pool keeps (or grows to) a block of
  // the learned size and clears only the slots the cycle used.
  void Reset() {
    retired_.clear();
    if (fresh_) {
      block_.reset();
      block_len_ = 0;
      next_ = 0;
      handed_out_ = 0;
      if (own_area_) own_area_->Drop();
      return;
    }
    block_size_ = std::max(block_size_, handed_out_);
    handed_out_ = 0;
    if (block_len_ < block_size_) {
      block_.reset();  // the old block is done with, not retired
      NewBlock(block_size_);
    } else if (next_ > 0) {
      internal::ZeroFill(block_.get(), next_);
    }
    next_ = 0;
  }

  // Switches the mode; a change forgets the block and the learned size.
  void SetFreshMode(bool fresh) {
    if (fresh == fresh_) return;
    fresh_ = fresh;
    block_.reset();
    retired_.clear();
    block_len_ = 0;
    next_ = 0;
    handed_out_ = 0;
    block_size_ = 0;
  }

  // Makes fresh-mode storage go to `area` (owned by the caller, e.g. the
  // arena) instead of the pool's own area.
  void UseArea(FreshArea* area) {
    shared_area_ = area;
    own_area_.reset();
  }

  // The storage that holds this cycle's fresh-mode records.
  std::shared_ptr<TreeStorage> FreshStorage() { return area().Share(); }

  std::span<const T> Block() const { return {block_.get(), block_len_}; }
  size_t Next() const { return next_; }
  bool Fresh() const { return fresh_; }
  size_t HandedOut() const { return handed_out_; }
  size_t BlockSize() const { return block_size_; }

 protected:
  // Retires the current block (its slots stay in use until Reset) and starts
  // a zeroed one of n slots.
  void NewBlock(size_t n) {
    if (block_) retired_.push_back(std::move(block_));
    block_ = internal::ZeroBlock<T>(n);
    block_len_ = n;
    next_ = 0;
  }

  FreshArea& area() {
    if (shared_area_ != nullptr) return *shared_area_;
    if (!own_area_) own_area_ = std::make_unique<FreshArea>();
    return *own_area_;
  }

  std::unique_ptr<T[]> block_;
  size_t block_len_ = 0;
  size_t next_ = 0;
  bool fresh_ = false;
  size_t handed_out_ = 0;
  size_t block_size_ = 0;
  // Full blocks given up during the cycle; the tree still uses their slots.
  std::vector<std::unique_ptr<T[]>> retired_;
  FreshArea* shared_area_ = nullptr;
  std::unique_ptr<FreshArea> own_area_;
};

// Hands out zero records of one type T from a block that is rewound, not
// freed, between cycles. Outside fresh mode the pool learns the largest
// number of records one cycle needed and from then on holds one block at
// least that large, so a repeated cycle allocates nothing. In fresh mode
// every record is an allocation of its own in the pool's FreshArea and is
// never touched again.
template <class T>
class NodePool : public PoolBlocks<T> {
  using B = PoolBlocks<T>;
  using B::block_;
  using B::block_len_;
  using B::block_size_;
  using B::fresh_;
  using B::handed_out_;
  using B::next_;

 public:
  // The first block holds at most 256 records and about 16 KiB.
  static constexpr size_t kFirstBlock = std::min<size_t>(256, 16384 / sizeof(T));

  // A zero record; a node record comes with its type tag set.
  T* Alloc() {
    T* r;
    if (fresh_) {
      // Value-initialised: the storage hands out memory as it is.
      r = ::new (this->area().AllocateUninitialized(sizeof(T), alignof(T))) T();
    } else {
      ++handed_out_;
      if (block_len_ == 0) {
        this->NewBlock(std::max(block_size_, kFirstBlock));
      } else if (next_ == block_len_) {
        // Blocks do not double: within one cycle each new one is as long as
        // the first. The full block stays alive until the next Reset.
        this->NewBlock(std::max(block_len_, block_size_));
      }
      r = &block_[next_++];
    }
    if constexpr (requires { T::kType; }) r->node_type = T::kType;
    return r;
  }
};

// Carves lists of E out of a rewindable block, with the same learning and
// modes as NodePool. A list is a lexer::ListView: start, length, capacity.
template <class E>
class ListPool : public PoolBlocks<E> {
  using B = PoolBlocks<E>;
  using B::block_;
  using B::block_len_;
  using B::fresh_;
  using B::handed_out_;
  using B::next_;

 public:
  using List = lexer::ListView<E>;

  // A list of `len` zero elements with capacity max(len, cap).
  List Make(size_t len, size_t cap) {
    size_t n = std::max(len, cap);
    if (n == 0) return {};
    E* data;
    if (fresh_) {
      data = FreshArray(n);
    } else {
      handed_out_ += n;
      if (block_len_ == 0 || block_len_ - next_ < n) {
        this->NewBlock(internal::GrowTo(std::max<size_t>(256, block_len_), n));
      }
      data = block_.get() + next_;
      next_ += n;
    }
    return List{data, static_cast<uint32_t>(len), static_cast<uint32_t>(n)};
  }

  // Make(1, 1) with e as its item; in fresh mode the item is written once,
  // not cleared first.
  List MakeOne(E e) {
    if (!fresh_) {
      List list = Make(1, 1);
      list.data[0] = e;
      return list;
    }
    static_assert(std::is_trivially_copyable_v<E>);
    auto* data = static_cast<E*>(this->area().AllocateUninitialized(sizeof(E), alignof(E)));
    data[0] = e;
    return List{data, 1, 1};
  }

  // The list with e added at its end; callers keep the result, which may
  // live elsewhere than the argument.
  List Append(List list, E e) {
    if (list.len < list.cap) [[likely]] {
      list.data[list.len++] = e;
      return list;
    }
    return AppendGrown(list, e);
  }

 private:
  // Append's rare path, kept out of line so the common one inlines.
  [[gnu::noinline]] List AppendGrown(List list, E e) {
    size_t cap = internal::GrowTo(list.cap == 0 ? 1 : list.cap, size_t{list.len} + 1);
    List grown;
    if (fresh_) {
      // The room past the new length is not cleared: nothing reads a list
      // past its length, and Append writes an item there before any read.
      static_assert(std::is_trivially_copyable_v<E>);
      auto* p = static_cast<E*>(this->area().AllocateUninitialized(sizeof(E) * cap, alignof(E)));
      grown = List{p, list.len, static_cast<uint32_t>(cap)};
    } else {
      grown = Make(list.len, cap);
    }
    if (list.len > 0) std::copy_n(list.data, list.len, grown.data);
    grown.data[grown.len++] = e;
    return grown;
  }

  E* FreshArray(size_t n) {
    auto* p = static_cast<E*>(this->area().AllocateUninitialized(sizeof(E) * n, alignof(E)));
    std::uninitialized_value_construct_n(p, n);
    return p;
  }
};

}  // namespace phpq::ast
