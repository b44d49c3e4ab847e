#include "base/allocator_tuning.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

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
