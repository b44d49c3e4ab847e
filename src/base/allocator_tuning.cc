#include "base/allocator_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "base/processor_count.h"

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
// no memory.
constexpr int kTopPad = 4 * kMiB;
// A heap gives back its free top once it is this large; malloc_trim after a
// pass gives back the free memory inside the heaps.
constexpr int kTrimThreshold = 16 * kMiB;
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

// Makes every heap the settings allow, each on a thread of its own, and
// gives it its room. The heaps go back to the free list as the threads end,
// for the program's threads to take.
void MakeHeapsRoomy(int heaps) {
  if (mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold) != 1) return;
  // All at once, so that no thread takes another's heap.
  std::barrier all(heaps);
  std::vector<std::thread> threads;
  threads.reserve(heaps);
  for (int i = 0; i < heaps; ++i) {
    try {
      threads.emplace_back([&all] {
        void* blocks[kHeapRoomBlocks];
        for (void*& b : blocks) {
          b = std::malloc(kHeapRoomBlock);
          // A write the compiler must keep, so that the block is really taken.
          if (b != nullptr) *static_cast<volatile char*>(b) = 0;
        }
        all.arrive_and_wait();
        for (void* b : blocks) std::free(b);
      });
    } catch (const std::system_error&) {
      // No more threads: the heaps left grow as before.
      for (int left = i; left < heaps; ++left) all.arrive_and_drop();
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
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
  if (set) MakeHeapsRoomy(heaps - 1);
  return set;
#endif
}

}  // namespace

bool TuneAllocator() {
  static const bool tuned = Apply();
  return tuned;
}

void ReturnFreeMemory() {
#ifndef PHPQ_SANITIZED_MALLOC
  malloc_trim(0);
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
