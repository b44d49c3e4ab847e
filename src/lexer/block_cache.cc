#include "lexer/block_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <new>
#include <vector>

namespace phpq::lexer {
namespace {

// Powers of two from 2 KiB to 64 KiB are kept, one class each: smaller
// blocks are cheap to get, larger ones are memory the allocator maps for
// each of them anyway.
constexpr int kMinShift = 11;
constexpr int kMaxShift = 16;
constexpr size_t kClasses = kMaxShift - kMinShift + 1;
constexpr size_t kSlotsPerClass = 64;

// Per thread, so that parsing threads never wait for each other here. A
// block goes to the cache of the thread that drops it. Each cache is listed
// so that EmptyBlockCaches reaches the caches of threads that stay idle;
// its lock is only ever contended by that.
struct ThreadCache {
  std::mutex mu;
  size_t cached_bytes = 0;  // guarded by mu, as are the blocks
  std::array<size_t, kClasses> count{};
  std::array<std::array<void*, kSlotsPerClass>, kClasses> blocks{};

  ThreadCache();
  ~ThreadCache();
  // Frees every block kept; mu held.
  void FreeAllLocked();
};

// Every thread's cache while its thread lives. Leaked on purpose: caches of
// threads that end during static destruction still leave the list.
struct Caches {
  std::mutex mu;
  std::vector<ThreadCache*> list;  // guarded by mu
};

Caches& AllCaches() {
  static auto* all = new Caches();
  return *all;
}

// Set once the thread's cache is gone (at thread exit), so that a tree
// dropped later still frees its blocks; trivially destructible, so it
// outlives the cache.
thread_local bool cache_gone = false;

ThreadCache::ThreadCache() {
  Caches& all = AllCaches();
  std::lock_guard lock(all.mu);
  all.list.push_back(this);
}

ThreadCache::~ThreadCache() {
  {
    Caches& all = AllCaches();
    std::lock_guard lock(all.mu);
    std::erase(all.list, this);
  }
  std::lock_guard lock(mu);
  FreeAllLocked();
  cache_gone = true;
}

void ThreadCache::FreeAllLocked() {
  for (size_t k = 0; k < kClasses; ++k) {
    for (size_t i = 0; i < count[k]; ++i) ::operator delete(blocks[k][i]);
    count[k] = 0;
  }
  cached_bytes = 0;
}

ThreadCache* Cache() {
  if (cache_gone) return nullptr;
  thread_local ThreadCache cache;
  return &cache;
}

// The class of a kept size, or -1.
int ClassOf(size_t bytes) {
  if (!std::has_single_bit(bytes)) return -1;
  int shift = std::countr_zero(bytes);
  return shift >= kMinShift && shift <= kMaxShift ? shift - kMinShift : -1;
}

}  // namespace

void* TakeBlock(size_t bytes) {
  if (int k = ClassOf(bytes); k >= 0) {
    if (ThreadCache* c = Cache(); c != nullptr) {
      std::lock_guard lock(c->mu);
      if (c->count[k] > 0) {
        c->cached_bytes -= bytes;
        return c->blocks[k][--c->count[k]];
      }
    }
  }
  return ::operator new(bytes);
}

void GiveBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (int k = ClassOf(bytes); k >= 0) {
    if (ThreadCache* c = Cache(); c != nullptr) {
      std::lock_guard lock(c->mu);
      if (c->count[k] < kSlotsPerClass && c->cached_bytes + bytes <= kMaxCachedBlockBytes) {
        c->blocks[k][c->count[k]++] = block;
        c->cached_bytes += bytes;
        return;
      }
    }
  }
  ::operator delete(block);
}

size_t CachedBlockBytes() {
  ThreadCache* c = Cache();
  if (c == nullptr) return 0;
  std::lock_guard lock(c->mu);
  return c->cached_bytes;
}

void EmptyBlockCaches() {
  Caches& all = AllCaches();
  std::lock_guard lock(all.mu);
  for (ThreadCache* c : all.list) {
    std::lock_guard cache_lock(c->mu);
    c->FreeAllLocked();
  }
}

}  // namespace phpq::lexer
