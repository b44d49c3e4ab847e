#include "lexer/block_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PHPQ_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PHPQ_POOL_ASAN 1
#endif
#endif
#ifdef PHPQ_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace phpq::lexer {
namespace {

// A class per power of two from 4 KiB to kMaxPooledBlockBytes: every block
// spans whole pages, so a free one's pages can be given back alone.
constexpr int kMinShift = 12;
constexpr int kMaxShift = std::countr_zero(kMaxPooledBlockBytes);
constexpr size_t kClasses = kMaxShift - kMinShift + 1;
static_assert(std::has_single_bit(kMaxPooledBlockBytes));

// Address space is taken in regions of this size and carved front to back;
// only the pages of blocks handed out become resident.
constexpr size_t kRegionBytes = size_t{64} << 20;

#ifdef PHPQ_POOL_ASAN
// A poisoned page after each block, so that a write past a block's end is
// caught rather than landing in its neighbour.
constexpr size_t kGuardBytes = 4096;
#else
constexpr size_t kGuardBytes = 0;
#endif

// A small front per thread on the shared lists: a block dropped on a thread
// is taken again by that thread's next parse while its lines are still in
// that core's caches (a block last written on another core makes the
// lexer's stores wait). Classes up to kFrontMaxBytes, at most kFrontBytes a
// thread.
constexpr size_t kFrontBytes = size_t{1} << 20;
constexpr size_t kFrontMaxBytes = 512 * 1024;
constexpr size_t kFrontSlots = 16;

// The free blocks kept resident follow the blocks out: once they pass twice
// the bytes out plus kBlockBlockTrimSlackBytes, the oldest are given back down to
// the bytes out plus kBlockBlockTrimSlackBytes. A pass holds its most blocks
// while its parse results wait for the include stage and far fewer during
// inference, when its memory peaks; within a stage the bytes out move too
// little for this to give back pages that are taken again soon.

struct SizeClass {
  std::mutex mu;
  // Free blocks whose pages are resident, oldest first (taken from the back),
  // and free blocks whose pages were given back; both guarded by mu.
  std::vector<void*> warm;
  std::vector<void*> cold;
};

struct Pool {
  std::array<SizeClass, kClasses> classes;
  // Class bytes handed out and not back, and in the classes' warm lists and
  // the threads' fronts.
  std::atomic<size_t> out{0};
  std::atomic<size_t> warm{0};
  // Held by the one thread trimming.
  std::mutex trim_mu;
  // The region being carved; guarded by mu, which is taken only to carve.
  std::mutex mu;
  std::byte* next = nullptr;
  size_t left = 0;

  // A new block of class k, or nullptr when no address space is to be had.
  void* Carve(int k);
  void MaybeTrim();
};

// Leaked on purpose: blocks may be given back during static destruction.
Pool& ThePool() {
  static auto* pool = new Pool();
  return *pool;
}

int ClassOf(size_t bytes) {
  const int shift = static_cast<int>(std::bit_width(bytes - 1));
  return shift < kMinShift ? 0 : shift - kMinShift;
}

size_t ClassBytes(int k) { return size_t{1} << (k + kMinShift); }

void Poison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef PHPQ_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
}

void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef PHPQ_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}

struct Front {
  std::mutex mu;     // only ever contended by EmptyBlockCaches
  size_t bytes = 0;  // guarded by mu, as are the blocks
  std::array<size_t, kClasses> count{};
  std::array<std::array<void*, kFrontSlots>, kClasses> blocks{};

  Front();
  ~Front();
  // Moves every block to the shared lists; mu held.
  void SpillLocked();
};

// Every thread's front while its thread lives, so that EmptyBlockCaches
// reaches the fronts of idle threads. Leaked on purpose, like the pool.
struct Fronts {
  std::mutex mu;
  std::vector<Front*> list;  // guarded by mu
};

Fronts& AllFronts() {
  static auto* all = new Fronts();
  return *all;
}

// Set once the thread's front is gone (at thread exit), so that storage
// dropped later still goes to the shared lists; trivially destructible, so
// it outlives the front.
thread_local bool front_gone = false;

Front* ThisFront() {
  if (front_gone) return nullptr;
  thread_local Front front;
  return &front;
}

Front::Front() {
  Fronts& all = AllFronts();
  std::lock_guard lock(all.mu);
  all.list.push_back(this);
}

Front::~Front() {
  {
    Fronts& all = AllFronts();
    std::lock_guard lock(all.mu);
    std::erase(all.list, this);
  }
  std::lock_guard lock(mu);
  SpillLocked();
  front_gone = true;
}

void Front::SpillLocked() {
  Pool& pool = ThePool();
  for (size_t k = 0; k < kClasses; ++k) {
    if (count[k] == 0) continue;
    SizeClass& c = pool.classes[k];
    std::lock_guard lock(c.mu);
    c.warm.insert(c.warm.end(), blocks[k].begin(), blocks[k].begin() + count[k]);
    count[k] = 0;
  }
  bytes = 0;
}

// The whole pages of a free block back to the system.
void GivePagesBack(void* block, size_t bytes) { ::madvise(block, bytes, MADV_DONTNEED); }

void* Pool::Carve(int k) {
  const size_t bytes = ClassBytes(k);
  const size_t need = bytes + kGuardBytes;
  std::lock_guard lock(mu);
  if (left < need) {
    // The old region's tail becomes free blocks of the classes it holds, so
    // no address space is lost; it was never touched, so it is cold.
    for (int j = k - 1; j >= 0 && left > 0; --j) {
      const size_t piece = ClassBytes(j) + kGuardBytes;
      while (left >= piece) {
        SizeClass& c = classes[j];
        {
          std::lock_guard class_lock(c.mu);
          c.cold.push_back(next);
        }
        next += piece;
        left -= piece;
      }
    }
    void* region = ::mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    next = static_cast<std::byte*>(region);
    left = kRegionBytes;
    Poison(next, left);
  }
  void* block = next;
  next += need;
  left -= need;
  return block;
}

void Pool::MaybeTrim() {
  const size_t now_out = out.load(std::memory_order_relaxed);
  if (warm.load(std::memory_order_relaxed) <= 2 * now_out + kBlockTrimSlackBytes) return;
  std::unique_lock trim(trim_mu, std::try_to_lock);
  if (!trim.owns_lock()) return;
  // The largest classes first: fewer calls for the same bytes.
  for (int k = static_cast<int>(kClasses) - 1; k >= 0; --k) {
    const size_t keep = out.load(std::memory_order_relaxed) + kBlockTrimSlackBytes;
    const size_t have = warm.load(std::memory_order_relaxed);
    if (have <= keep) break;
    const size_t bytes = ClassBytes(k);
    SizeClass& c = classes[k];
    std::vector<void*> oldest;
    {
      std::lock_guard lock(c.mu);
      const size_t n = std::min(c.warm.size(), (have - keep + bytes - 1) / bytes);
      oldest.assign(c.warm.begin(), c.warm.begin() + static_cast<ptrdiff_t>(n));
      c.warm.erase(c.warm.begin(), c.warm.begin() + static_cast<ptrdiff_t>(n));
    }
    if (oldest.empty()) continue;
    warm.fetch_sub(oldest.size() * bytes, std::memory_order_relaxed);
    // Outside the lock: the blocks are ours until they are listed again.
    for (void* block : oldest) GivePagesBack(block, bytes);
    std::lock_guard lock(c.mu);
    c.cold.insert(c.cold.end(), oldest.begin(), oldest.end());
  }
}

}  // namespace

void* TakeBlock(size_t bytes) {
  if (bytes < kMinPooledBlockBytes || bytes > kMaxPooledBlockBytes) return ::operator new(bytes);
  Pool& pool = ThePool();
  const int k = ClassOf(bytes);
  const size_t class_bytes = ClassBytes(k);
  void* block = nullptr;
  bool was_warm = false;
  if (Front* f = class_bytes <= kFrontMaxBytes ? ThisFront() : nullptr; f != nullptr) {
    std::lock_guard lock(f->mu);
    if (f->count[k] > 0) {
      f->bytes -= class_bytes;
      block = f->blocks[k][--f->count[k]];
      was_warm = true;
    }
  }
  if (block == nullptr) {
    SizeClass& c = pool.classes[k];
    std::lock_guard lock(c.mu);
    if (!c.warm.empty()) {
      block = c.warm.back();
      c.warm.pop_back();
      was_warm = true;
    } else if (!c.cold.empty()) {
      block = c.cold.back();
      c.cold.pop_back();
    }
  }
  if (block == nullptr) block = pool.Carve(k);
  if (block == nullptr) throw std::bad_alloc();
  if (was_warm) pool.warm.fetch_sub(class_bytes, std::memory_order_relaxed);
  pool.out.fetch_add(class_bytes, std::memory_order_relaxed);
  Unpoison(block, bytes);
  return block;
}

void GiveBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kMinPooledBlockBytes || bytes > kMaxPooledBlockBytes) {
    ::operator delete(block);
    return;
  }
  Pool& pool = ThePool();
  const int k = ClassOf(bytes);
  const size_t class_bytes = ClassBytes(k);
  Poison(block, class_bytes);
  pool.out.fetch_sub(class_bytes, std::memory_order_relaxed);
  pool.warm.fetch_add(class_bytes, std::memory_order_relaxed);
  if (Front* f = class_bytes <= kFrontMaxBytes ? ThisFront() : nullptr; f != nullptr) {
    std::lock_guard lock(f->mu);
    if (f->count[k] < kFrontSlots && f->bytes + class_bytes <= kFrontBytes) {
      f->blocks[k][f->count[k]++] = block;
      f->bytes += class_bytes;
      return;
    }
  }
  {
    SizeClass& c = pool.classes[k];
    std::lock_guard lock(c.mu);
    c.warm.push_back(block);
  }
  pool.MaybeTrim();
}

size_t CachedBlockBytes() { return ThePool().warm.load(std::memory_order_relaxed); }

void EmptyBlockCaches() {
  {
    Fronts& all = AllFronts();
    std::lock_guard lock(all.mu);
    for (Front* f : all.list) {
      std::lock_guard front_lock(f->mu);
      f->SpillLocked();
    }
  }
  Pool& pool = ThePool();
  for (int k = 0; k < static_cast<int>(kClasses); ++k) {
    SizeClass& c = pool.classes[k];
    std::vector<void*> warm;
    {
      std::lock_guard lock(c.mu);
      warm.swap(c.warm);
    }
    pool.warm.fetch_sub(warm.size() * ClassBytes(k), std::memory_order_relaxed);
    for (void* block : warm) GivePagesBack(block, ClassBytes(k));
    std::lock_guard lock(c.mu);
    c.cold.insert(c.cold.end(), warm.begin(), warm.end());
  }
}

}  // namespace phpq::lexer
