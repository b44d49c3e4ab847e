#include "workspace/pass_memory.h"

#include <gtest/gtest.h>

#include <memory>

#include "typecache/cache_store.h"

namespace phpq::workspace {
namespace {

// What is left for the release lives until it; the release frees it on its
// background task, and a due scope releases on its way out.
TEST(PassMemoryTest, LeftoversLiveUntilTheReleaseFreesThem) {
  const std::shared_ptr<typecache::CacheStore> store = typecache::NewCacheStore();
  PassMemory memory(*store);
  std::weak_ptr<const int> first;
  std::weak_ptr<const int> second;
  {
    const PassMemory::DueScope due(memory);
    EXPECT_TRUE(memory.Due());
    auto kept = std::make_shared<const int>(1);
    first = kept;
    memory.Leave(std::move(kept));
    memory.WaitForRelease();
    EXPECT_FALSE(first.expired());
  }
  EXPECT_FALSE(memory.Due());
  memory.WaitForRelease();
  EXPECT_TRUE(first.expired());

  auto kept = std::make_shared<const int>(2);
  second = kept;
  memory.Leave(std::move(kept));
  memory.Release();
  memory.WaitForRelease();
  EXPECT_TRUE(second.expired());
}

}  // namespace
}  // namespace phpq::workspace
