#include "base/allocator_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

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

bool Apply() {
#ifdef PHPQ_SANITIZED_MALLOC
  return false;
#else
  return mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && mallopt(M_TOP_PAD, kTopPad) == 1 &&
         mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1 &&
         mallopt(M_ARENA_MAX, kArenasPerProcessor * ProcessorCount()) == 1;
#endif
}

}  // namespace

bool TuneAllocator() {
  static const bool tuned = Apply();
  return tuned;
}

bool AdviseHugePages(void* at, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(at);
  const uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  if (last <= first) return false;
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}

}  // namespace phpq::base
