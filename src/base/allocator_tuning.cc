#include "base/allocator_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/processor_count.h"
#include "base/sched/executor.h"

// Sanitizers replace malloc; glibc's settings would not reach it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PHPQ_SANITIZED_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define PHPQ_SANITIZED_MALLOC 1
#endif
#endif

namespace phpq::base {
namespace {

constexpr int kMiB = 1 << 20;

// Blocks below this come from the heaps, where a freed one is used again
// instead of being unmapped and faulted in anew. Larger ones (the buffers
// of a save) are mapped alone: kept in the heaps, they leave holes across
// every thread's heap and raise the peak.
constexpr int kMmapThreshold = 1 * kMiB;
// Each heap grows by this much beyond a request, in one memory-map change
// instead of many that every faulting thread waits for. Untouched, it costs
// no memory; but a trim keeps this much of a heap's free top, touched or not.
constexpr int kTopPad = 256 * 1024;
// A heap gives back its free top once it is this large; malloc_trim after a
// pass gives back the free memory inside the heaps. Kept low, the free tops
// of the heaps whose threads are done go back during a pass too.
constexpr int kTrimThreshold = 1 * kMiB;
// Heaps per processor. glibc's default (eight) lets a pass with a few
// thread groups at once (inference workers, the include stage, the save's
// compressors) spread over dozens of heaps, each holding its own free
// memory; one heap per processor makes the threads wait for each other.
constexpr int kArenasPerProcessor = 2;

#ifndef PHPQ_SANITIZED_MALLOC
// How far each thread heap is made writable before the program starts. The
// heaps of threads other than the first ignore M_TOP_PAD: each grows by the
// pages a request lacks, one memory-map change each, thousands in a pass,
// which every faulting thread then waits for. Made writable once, a heap
// grows inside that room without one; untouched, it costs no memory. Two
// blocks just below the largest threshold fill most of a heap's 64 MiB.
constexpr int kHeapRoomBlocks = 2;
constexpr size_t kHeapRoomBlock = 30 * size_t{kMiB};
constexpr int kLargestMmapThreshold = 32 * kMiB;
// A freed block this large (glibc's consolidation threshold, 64 KiB, and
// more) makes its heap give back the free top beyond M_TOP_PAD.
constexpr size_t kTopTrimBlock = 128 * 1024;

// The thread heaps the settings allow (all but the first thread's); set once
// they are in force.
std::atomic<int> thread_heaps{0};

// On one new thread per heap, all at once, so that no thread takes another's
// heap while a free one is left: takes `count` blocks of `bytes` each, waits
// for the others, and frees them. The caller runs `meanwhile`, when given,
// while the threads do.
void TakeAndFreeOnEveryHeap(int heaps, int count, size_t bytes, void (*meanwhile)() = nullptr) {
  constexpr int kMaxBlocks = 2;
  if (heaps <= 0 || count > kMaxBlocks) return;
  std::barrier all(heaps);
  std::vector<HeapThread> threads;
  threads.reserve(heaps);
  for (int i = 0; i < heaps; ++i) {
    try {
      threads.push_back(StartHeapThread([&all, count, bytes] {
        void* blocks[kMaxBlocks] = {};
        for (int b = 0; b < count; ++b) {
          blocks[b] = std::malloc(bytes);
          // A write the compiler must keep, so that the block is really taken.
          if (blocks[b] != nullptr) *static_cast<volatile char*>(blocks[b]) = 0;
        }
        all.arrive_and_wait();
        for (int b = 0; b < count; ++b) std::free(blocks[b]);
      }));
    } catch (const std::system_error&) {
      // No more threads: the heaps left stay as they are.
      for (int left = i; left < heaps; ++left) all.arrive_and_drop();
      break;
    }
  }
  if (meanwhile != nullptr) meanwhile();
  for (HeapThread& t : threads) t.join();
}

// Makes every heap the settings allow and gives it its room. The heaps go
// back to the free list as the threads end, for the program's threads to
// take.
void MakeHeapsRoomy(int heaps) {
  if (mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold) != 1) return;
  TakeAndFreeOnEveryHeap(heaps, kHeapRoomBlocks, kHeapRoomBlock);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

void TrimHeaps() { malloc_trim(0); }

// malloc_trim gives back the free pages inside every heap, but the free top
// of a thread's heap only when a free in that heap finds it above
// M_TRIM_THRESHOLD, and then down to M_TOP_PAD: up to 1.25 MiB a heap stay.
// With both at zero for a moment, a block freed on each heap gives its top
// back whole. malloc_trim runs on the caller's thread while the heaps'
// threads start: each takes a heap's lock only for its own part.
void TrimHeapsAndTheirTops() {
  // Untuned, the settings restored below would not be the ones in force.
  const int heaps = thread_heaps.load(std::memory_order_acquire);
  if (heaps == 0) return TrimHeaps();
  static std::mutex mu;
  std::lock_guard lock(mu);
  if (mallopt(M_TOP_PAD, 0) == 1 && mallopt(M_TRIM_THRESHOLD, 0) == 1) {
    TakeAndFreeOnEveryHeap(heaps, 1, kTopTrimBlock, TrimHeaps);
  } else {
    TrimHeaps();
  }
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
}
#endif

bool Apply() {
#ifdef PHPQ_SANITIZED_MALLOC
  return false;
#else
  const int heaps = kArenasPerProcessor * ProcessorCount();
  const bool set =
      mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && mallopt(M_TOP_PAD, kTopPad) == 1 &&
      mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1 && mallopt(M_ARENA_MAX, heaps) == 1;
  // The first thread's heap is not among them: it grows by M_TOP_PAD.
  if (set) {
    MakeHeapsRoomy(heaps - 1);
    thread_heaps.store(heaps - 1, std::memory_order_release);
  }
  return set;
#endif
}

}  // namespace

struct FreeMemoryHooks {
  std::mutex mu;
  std::vector<void (*)()> hooks;
};

FreeMemoryHooks& Hooks() {
  static FreeMemoryHooks* hooks = new FreeMemoryHooks();
  return *hooks;
}

bool TuneAllocator() {
  static const bool tuned = Apply();
  return tuned;
}

void AddFreeMemoryHook(void (*hook)()) {
  FreeMemoryHooks& all = Hooks();
  std::lock_guard lock(all.mu);
  if (std::find(all.hooks.begin(), all.hooks.end(), hook) == all.hooks.end()) {
    all.hooks.push_back(hook);
  }
}

void ReturnFreeMemory() {
  std::vector<void (*)()> hooks;
  {
    FreeMemoryHooks& all = Hooks();
    std::lock_guard lock(all.mu);
    hooks = all.hooks;
  }
  for (void (*hook)() : hooks) hook();
#ifndef PHPQ_SANITIZED_MALLOC
  TrimHeapsAndTheirTops();
#endif
}

bool AdviseHugePages(void* at, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(at);
  const uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  if (last <= first) return false;
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}

}  // namespace phpq::base
