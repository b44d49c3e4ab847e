#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace phpq::lexer {

// Storage blocks of token and tree storage. A parse result that is dropped
// gives its blocks back here, and the next parse on that thread takes them
// again: warm in the cache and already mapped, where memory handed back to
// the system would be faulted in anew (many parsing threads then queue on
// the kernel's memory-map lock). Blocks whose size is a power of two from
// 2 KiB to 64 KiB are kept, up to kMaxCachedBlockBytes per thread; any
// other block goes straight to the allocator.

// What one thread keeps at most: the storage of a typical file's parse.
// Kept blocks serve only the next parse, never other allocations, so a
// larger cache shows in the peak memory of a many-threaded pass.
inline constexpr size_t kMaxCachedBlockBytes = 256 * 1024;

// Uninitialised memory of `bytes` bytes, aligned like operator new.
void* TakeBlock(size_t bytes);
// Returns memory that TakeBlock(bytes) handed out.
void GiveBlock(void* block, size_t bytes);

// Bytes kept for reuse by the calling thread right now (for tests).
size_t CachedBlockBytes();

// Frees the blocks every thread keeps, for when no parse is expected soon
// (after an index pass): the threads of a pass's pool stay, and each would
// keep up to kMaxCachedBlockBytes for the life of the process.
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
