#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace phpq::lexer {

// Storage blocks of token and tree storage, kept out of the allocator's
// heaps. Blocks come from one process-wide pool carved out of large mapped
// regions, with a free list for each power-of-two size class shared by all
// threads: a block dropped on any thread serves the next parse on any
// thread. A pass's per-file blocks then cost the most it has out at once,
// not room for its largest file in the heap of every thread that parsed
// one (a freed block sits between allocations that live on, so the heap
// keeps it). The pages of free blocks are given back only once the free
// blocks far outnumber those out (kBlockTrimSlackBytes), so a block taken
// again is nearly always mapped still; EmptyBlockCaches gives all the free
// blocks' pages back once a pass is over. Blocks below kMinPooledBlockBytes
// or above kMaxPooledBlockBytes go to the allocator.
inline constexpr size_t kMinPooledBlockBytes = 2 * 1024;
inline constexpr size_t kMaxPooledBlockBytes = size_t{4} << 20;
// The free bytes kept resident beyond the bytes out (see block_cache.cc).
inline constexpr size_t kBlockTrimSlackBytes = size_t{8} << 20;

// Uninitialised memory of `bytes` bytes, aligned like operator new.
void* TakeBlock(size_t bytes);
// Returns memory that TakeBlock(bytes) handed out, from any thread.
void GiveBlock(void* block, size_t bytes);

// Bytes of free blocks the pool keeps resident for reuse right now, in the
// shared lists and the threads' fronts.
size_t CachedBlockBytes();

// Gives the pages of every free block back to the system, for when no parse
// is expected soon (after an index pass); the blocks stay in the pool and
// are faulted in again when taken.
void EmptyBlockCaches();

// Owns one block and gives it back when dropped.
template <class T>
struct BlockReturn {
  size_t bytes = 0;
  void operator()(T* p) const { GiveBlock(p, bytes); }
};
template <class T>
using BlockPtr = std::unique_ptr<T[], BlockReturn<T>>;

// n zeroed values of the trivial type T in a block of their own.
template <class T>
BlockPtr<T> TakeZeroedBlock(size_t n) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  const size_t bytes = n * sizeof(T);
  void* p = TakeBlock(bytes);
  // All-zero bytes are the zero value of every type stored this way.
  std::memset(p, 0, bytes);
  return BlockPtr<T>(static_cast<T*>(p), BlockReturn<T>{bytes});
}

}  // namespace phpq::lexer
