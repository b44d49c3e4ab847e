#include "lexer/token_pool.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace phpq::lexer {
namespace {

constexpr size_t kDefaultBlockSize = 4096;
constexpr size_t kFreshBlockSize = 32;
// Slabs start at 8 KiB and double up to 64 KiB, below the size at which the
// allocator maps memory of its own; powers of two, so the block cache keeps
// them.
constexpr size_t kFirstSlabBytes = 8 * 1024;
constexpr size_t kMaxSlabBytes = 64 * 1024;

}  // namespace

void TokenPool::NewBlock(size_t n) {
  blocks_.push_back(TakeZeroedBlock<Token>(n));
  Block = std::span<Token>(blocks_.back().get(), n);
  Next = 0;
}

void TokenPool::NewFreshBlock() {
  if (slab_left_ < kFreshBlockSize) {
    const size_t bytes = std::max(next_slab_, kFirstSlabBytes);
    // Whole blocks only; the slab's tail stays unused.
    const size_t n = bytes / sizeof(Token) / kFreshBlockSize * kFreshBlockSize;
    auto slab = BlockPtr<Token>(static_cast<Token*>(TakeBlock(bytes)), BlockReturn<Token>{bytes});
    blocks_.push_back(std::move(slab));
    slab_ = blocks_.back().get();
    slab_left_ = n;
    next_slab_ = std::min(bytes * 2, kMaxSlabBytes);
  }
  // Blocks are not cleared: whoever takes a record writes every field of
  // it, and each record is written once instead of twice.
  Block = std::span<Token>(slab_, kFreshBlockSize);
  slab_ += kFreshBlockSize;
  slab_left_ -= kFreshBlockSize;
  ++fresh_blocks_;
  Next = 0;
}

void TokenPool::ForgetSlab() {
  slab_ = nullptr;
  slab_left_ = 0;
  next_slab_ = 0;
  fresh_blocks_ = 0;
}

Token* TokenPool::GetSlow() {
  if (Fresh) {
    if (Next >= Block.size()) NewFreshBlock();
  } else {
    if (Block.empty()) {
      size_t n = BlockSize < 1 ? kDefaultBlockSize : static_cast<size_t>(BlockSize);
      NewBlock(std::max(n, HighWater));
    } else if (Next == Block.size()) {
      NewBlock(Block.size() * 2);
    }
    ++Used;
  }
  Token* t = &Block[Next++];
  return t;
}

void TokenPool::TakeBack() {
  if (Next == 0) return;
  --Next;
  if (!Fresh && Used > 0) --Used;
  Block[Next] = Token{};
}

void TokenPool::DropStorage() {
  blocks_.clear();
  ForgetSlab();
  Block = {};
  Next = 0;
  Used = 0;
}

void TokenPool::MoveBlocksTo(TokenStorage& storage) {
  for (auto& b : blocks_) storage.token_blocks.push_back(std::move(b));
  blocks_.clear();
  ForgetSlab();
  Block = {};
  Next = 0;
}

void TokenPool::Reset() {
  if (Fresh) {
    DropStorage();
    return;
  }
  if (Used == 0) return;
  HighWater = std::max(HighWater, Used);
  Used = 0;
  if (Block.size() < HighWater) {
    blocks_.clear();
    NewBlock(HighWater);
  } else {
    // Only the current block survives: older ones were smaller and are freed.
    if (blocks_.size() > 1) {
      auto keep = std::move(blocks_.back());
      blocks_.clear();
      blocks_.push_back(std::move(keep));
    }
    // All-zero bytes are the zero record; memset clears in wide stores.
    static_assert(std::is_trivially_copyable_v<Token>);
    std::memset(static_cast<void*>(Block.data()), 0, Next * sizeof(Token));
  }
  Next = 0;
}

}  // namespace phpq::lexer
