#include "workspace/pass_memory.h"

#include <gtest/gtest.h>

#include <memory>

#include "infer/kept_scratch.h"
#include "infer/type_graph.h"
#include "typecache/cache_store.h"
#include "typecache/flat_records.h"
#include "types/type_text.h"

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

struct Scratch {
  bool made = true;
};

// The release packs the graphs the trimmed store keeps, which then answer as
// before, unless they are kept for what comes next, and frees the scratch
// the threads kept.
TEST(PassMemoryTest, ReleasePacksTheKeptGraphsAndFreesKeptScratch) {
  for (const bool graphs_kept : {false, true}) {
    const std::shared_ptr<typecache::CacheStore> store = typecache::NewCacheStore();
    PassMemory memory(*store);
    memory.SetGraphsKept(graphs_kept);
    auto graph = std::make_shared<infer::TypeGraph>(1, 1);
    graph->MutableVertices().push_back({3, 7, types::ParseTypeText("?Foo")});
    graph->MutableBindings().push_back({"$x", 3, types::ParseTypeText("?Foo"), true});
    const typecache::TypeGraphRecord record = typecache::TypeGraphRecordOf(*graph);
    std::weak_ptr<const infer::TypeGraph> built = graph;
    store->Put("/p/a.php", std::move(graph));
    std::weak_ptr<Scratch> scratch;
    {
      // A scratch object of this thread's, seen through a pointer it owns.
      const infer::KeptScratch<std::shared_ptr<Scratch>>::Lease lease =
          infer::KeptScratch<std::shared_ptr<Scratch>>::Take();
      *lease = std::make_shared<Scratch>();
      scratch = *lease;
    }
    memory.Release();
    memory.WaitForRelease();
    EXPECT_TRUE(scratch.expired());
    EXPECT_EQ(built.expired(), !graphs_kept);
    ASSERT_NE(store->Get("/p/a.php"), nullptr);
    EXPECT_EQ(typecache::TypeGraphRecordOf(*store->Get("/p/a.php")), record);
  }
}

}  // namespace
}  // namespace phpq::workspace
