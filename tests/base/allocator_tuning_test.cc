#include "base/allocator_tuning.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace phpq::base {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int hook_runs = 0;
void CountHookRun() { ++hook_runs; }

TEST(AllocatorTuning, FreeMemoryHooksRunOnceEachBeforeTheTrim) {
  // Under a sanitizer too: the pools they empty are the program's own.
  AddFreeMemoryHook(&CountHookRun);
  AddFreeMemoryHook(&CountHookRun);
  hook_runs = 0;
  ReturnFreeMemory();
  EXPECT_EQ(hook_runs, 1);
  ReturnFreeMemory();
  EXPECT_EQ(hook_runs, 2);
}

// Bytes glibc holds in blocks mapped on their own.
size_t MappedBlockBytes() { return mallinfo2().hblkhd; }

TEST(AllocatorTuning, AppliesOnceAndMovesLargeBlocksToTheHeap) {
  const bool tuned = TuneAllocator();
  EXPECT_EQ(tuned, !kSanitized);
  EXPECT_EQ(TuneAllocator(), tuned);  // a second call changes nothing
  if (!tuned) GTEST_SKIP() << "the sanitizer's allocator is not glibc's";

  // Half a MiB was mapped alone by default; now it comes from the heap.
  const size_t before = MappedBlockBytes();
  void* medium = std::malloc(512 * 1024);
  ASSERT_NE(medium, nullptr);
  std::memset(medium, 1, 512 * 1024);
  EXPECT_EQ(MappedBlockBytes(), before);
  // A file-sized block is still mapped alone, so dropping it gives it back.
  void* large = std::malloc(64u << 20);
  ASSERT_NE(large, nullptr);
  EXPECT_GT(MappedBlockBytes(), before);
  std::free(large);
  EXPECT_EQ(MappedBlockBytes(), before);
  std::free(medium);
}

// The bytes of the writable mapping that starts at `at`, from the process's
// memory map; 0 for none.
uintptr_t WritableBytesAt(uintptr_t at) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos) continue;
    const uintptr_t begin = std::stoull(line.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
    if (begin == at) return line.compare(space + 1, 2, "rw") == 0 ? end - begin : 0;
  }
  return 0;
}

// A thread's heap is writable far beyond its first block from the start, so
// that it grows without changing the memory map.
TEST(AllocatorTuning, ThreadHeapsAreWritableAhead) {
  if (!TuneAllocator()) GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
  uintptr_t block = 0;
  std::thread([&block] {
    void* small = std::malloc(64);
    block = reinterpret_cast<uintptr_t>(small);
    std::free(small);
  }).join();
  ASSERT_NE(block, 0u);
  // glibc's thread heaps lie on 64 MiB boundaries.
  const uintptr_t heap = block & ~((uintptr_t{64} << 20) - 1);
  EXPECT_GE(WritableBytesAt(heap), uintptr_t{48} << 20);
}

// Resident bytes of the process.
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Memory a thread touched and freed in its heap is back with the system once
// the pass's memory is returned: a large top as it is freed, one below the
// size at which a free gives it back with the trim, and free memory inside
// the heap, below a block still held.
TEST(AllocatorTuning, ReturnsTheFreeMemoryOfThreadHeaps) {
  if (!TuneAllocator()) GTEST_SKIP() << "the sanitizer's allocator is not glibc's";
  struct Case {
    size_t block, blocks;
    bool keep_last;
  };
  void* kept = nullptr;
  for (const Case c : {Case{64 * 1024, 192, false} /* 12 MiB */,
                       Case{4 * 1024, 200, false} /* 800 KiB */, Case{64 * 1024, 192, true}}) {
    SCOPED_TRACE(c.block * c.blocks);
    SCOPED_TRACE(c.keep_last);
    const size_t before = ResidentBytes();
    std::thread([c, &kept] {
      std::vector<void*> blocks;
      for (size_t i = 0; i < c.blocks; ++i) {
        blocks.push_back(std::malloc(c.block));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, c.block);
      }
      if (c.keep_last) {
        kept = blocks.back();
        blocks.pop_back();
      }
      for (void* b : blocks) std::free(b);
    }).join();
    ReturnFreeMemory();
    EXPECT_LE(ResidentBytes(), before + c.block * c.blocks / 4);
  }
  std::free(kept);
}

TEST(AllocatorTuning, AdvisesOnlyWholeHugePages) {
  const size_t length = 3 * kHugePageBytes;
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(at, MAP_FAILED);
  auto* bytes = static_cast<char*>(at);
  // Three huge pages' worth holds at least two whole ones wherever it starts.
  EXPECT_TRUE(AdviseHugePages(bytes, length));
  // Less than a huge page, or a range that crosses one boundary only, holds none.
  EXPECT_FALSE(AdviseHugePages(bytes, kHugePageBytes - 1));
  char* boundary = reinterpret_cast<char*>(
      (reinterpret_cast<uintptr_t>(bytes) + kHugePageBytes - 1) & ~(kHugePageBytes - 1));
  EXPECT_FALSE(AdviseHugePages(boundary - 4096, kHugePageBytes));
  EXPECT_TRUE(AdviseHugePages(boundary, kHugePageBytes));
  // The memory stays ordinary memory.
  std::memset(bytes, 7, length);
  EXPECT_EQ(bytes[length - 1], 7);
  ::munmap(at, length);
}

}  // namespace
}  // namespace phpq::base
