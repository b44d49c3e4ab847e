#include "typecache/cache_store.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "binser/stream.h"
#include "infer/type_graph.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_sets.h"
#include "typecache/flat_records.h"
#include "types/type_text.h"

namespace phpq::typecache {
namespace {

TypeGraphPtr Graph() { return std::make_shared<const infer::TypeGraph>(0, 0); }

std::string P(int i) { return "/p/" + std::to_string(i) + ".php"; }

// A store trimmed to the idle bound with paths 0..n-1 stored in order.
std::shared_ptr<CacheStore> Filled(int n) {
  auto store = NewCacheStore();
  store->Trim();
  for (int i = 0; i < n; ++i) store->Put(P(i), Graph());
  return store;
}

TEST(CacheStoreTest, BoundAndPins) {
  auto store = Filled(257);
  EXPECT_EQ(store->Len(), 256u);
  EXPECT_EQ(store->Get(P(0)), nullptr);
  EXPECT_NE(store->Get(P(256)), nullptr);

  store = Filled(256);
  store->Pin(P(0));  // the least recent path
  store->Put(P(256), Graph());
  EXPECT_NE(store->Get(P(0)), nullptr);
  EXPECT_EQ(store->RecentPaths().front(), P(0));
  EXPECT_EQ(store->Get(P(1)), nullptr);  // pushed out by the re-insertion
  EXPECT_EQ(store->RecentPaths().size(), 256u);
}

TEST(CacheStoreTest, ReplaceRemovePinCounts) {
  auto store = Filled(256);
  auto newer = Graph();
  store->Put(P(0), newer);
  EXPECT_EQ(store->Get(P(0)), newer);
  EXPECT_EQ(store->RecentPaths().front(), P(0));
  EXPECT_EQ(store->Len(), 256u);

  store->Remove(P(5));
  EXPECT_EQ(store->Get(P(5)), nullptr);
  EXPECT_EQ(store->RecentPaths().size(), 256u);

  store->Unpin(P(9));
  EXPECT_FALSE(store->Pinned(P(9)));
  store->Pin(P(9));
  store->Pin(P(9));
  store->Unpin(P(9));
  EXPECT_TRUE(store->Pinned(P(9)));
  store->Unpin(P(9));
  EXPECT_FALSE(store->Pinned(P(9)));
}

TEST(CacheStoreTest, ReserveTrimClear) {
  auto store = NewCacheStore();
  EXPECT_EQ(store->Capacity(), CacheStore::kPassCapacity);
  for (int i = 0; i < 1000; ++i) store->Put(P(i), Graph());
  store->Pin(P(0));
  store->Trim();
  EXPECT_EQ(store->Capacity(), 256u);
  EXPECT_EQ(store->Len(), 256u);
  EXPECT_NE(store->Get(P(0)), nullptr);  // pinned
  EXPECT_NE(store->Get(P(999)), nullptr);
  EXPECT_EQ(store->Get(P(744)), nullptr);  // pushed out by the pinned path
  EXPECT_NE(store->Get(P(745)), nullptr);

  store->Reserve(50000);
  EXPECT_EQ(store->Capacity(), 256u);
  store->Reserve(200000);
  EXPECT_EQ(store->Capacity(), 200000u);

  store->Clear();
  EXPECT_EQ(store->Len(), 0u);
  EXPECT_EQ(store->Capacity(), 256u);
  EXPECT_TRUE(store->Pinned(P(0)));
}

TEST(CacheStoreTest, HoldsExactlyTheSameGraphsUnderTheSamePaths) {
  auto store = NewCacheStore();
  const TypeGraphPtr a = Graph(), b = Graph();
  store->Put("/p/b.php", b);
  store->Put("/p/a.php", a);
  const std::vector<HeldGraph> held{{"/p/a.php", a}, {"/p/b.php", b}};
  EXPECT_TRUE(store->HoldsExactly(held));
  struct Case {
    const char* name;
    std::vector<HeldGraph> graphs;
  };
  const Case cases[] = {
      {"out of path order", {{"/p/b.php", b}, {"/p/a.php", a}}},
      {"one missing", {{"/p/a.php", a}}},
      {"one more", {{"/p/a.php", a}, {"/p/b.php", b}, {"/p/c.php", Graph()}}},
      {"another object", {{"/p/a.php", Graph()}, {"/p/b.php", b}}},
      {"swapped paths", {{"/p/a.php", b}, {"/p/b.php", a}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(store->HoldsExactly(c.graphs)) << c.name;
  // A graph gone and replaced is not the one held, wherever the new one is.
  std::weak_ptr<const infer::TypeGraph> gone;
  {
    auto first = Graph();
    gone = first;
    store->Put("/p/c.php", first);
  }
  store->Put("/p/c.php", Graph());
  EXPECT_FALSE(store->HoldsExactly(
      std::vector<HeldGraph>{{"/p/a.php", a}, {"/p/b.php", b}, {"/p/c.php", gone}}));
  EXPECT_TRUE(NewCacheStore()->HoldsExactly({}));
}

TEST(CacheStoreTest, AMarkHoldsAPathsPlaceWithoutItsGraph) {
  // A marked path is held, listed and bounded like a graph, but gives no
  // graph and is left out of what a save copies; a graph put later
  // replaces the mark, and the mark no longer stands for the path.
  auto store = NewCacheStore();
  store->Trim();
  const auto mark = std::make_shared<const char>('m');
  const TypeGraphPtr a = Graph();
  store->Put("/p/a.php", a);
  store->PutMark("/p/b.php", mark);
  EXPECT_TRUE(store->Has("/p/b.php"));
  EXPECT_EQ(store->Get("/p/b.php"), nullptr);
  EXPECT_FALSE(store->Has("/p/c.php"));
  EXPECT_EQ(store->Len(), 2u);
  EXPECT_EQ(store->Paths(), (std::vector<std::string>{"/p/a.php", "/p/b.php"}));
  EXPECT_EQ(store->Snapshot().size(), 1u);
  EXPECT_TRUE(store->HoldsExactly(std::vector<HeldGraph>{{"/p/a.php", a}, {"/p/b.php", mark}}));
  EXPECT_FALSE(store->HoldsExactly(std::vector<HeldGraph>{{"/p/a.php", a}, {"/p/b.php", a}}));
  EXPECT_FALSE(store->HoldsExactly(std::vector<HeldGraph>{{"/p/a.php", mark}, {"/p/b.php", mark}}));
  store->Put("/p/b.php", Graph());
  EXPECT_NE(store->Get("/p/b.php"), nullptr);
  EXPECT_FALSE(store->HoldsExactly(std::vector<HeldGraph>{{"/p/a.php", a}, {"/p/b.php", mark}}));
  // Pushed out by the bound, a mark goes and hands back no graph.
  store->PutMark("/p/b.php", mark);
  for (int i = 0; i < 255; ++i) store->Put(P(i), Graph());
  std::vector<TypeGraphPtr> dropped = store->TrimTaking();
  EXPECT_TRUE(dropped.empty());
  store->Put(P(255), Graph());
  EXPECT_FALSE(store->Has("/p/a.php"));
  store->Put(P(256), Graph());
  EXPECT_FALSE(store->Has("/p/b.php"));
  EXPECT_EQ(store->Len(), 256u);
}

class StreamBytes final : public binser::ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t> data;
};

// The bytes a save writes for the store's graphs.
std::vector<uint8_t> SavedBytes(CacheStore& store) {
  StreamBytes sink;
  EXPECT_FALSE(binser::WriteStream(sink, TypeGraphSet::Of(&store), 2, true));
  return sink.data;
}

TEST(CacheStoreTest, PackedGraphsAnswerAsBuiltOnesAndSaveTheSameBytes) {
  // Built graphs nothing else holds become packed records, built again
  // when asked for: the same records and answers, the same saved bytes, the
  // recency list as it was. A graph held elsewhere, a pinned path's, a mark
  // and a record not built yet stay as they are.
  RegisterCacheCodecs();
  const auto graph_of = [](int n) {
    auto graph = std::make_shared<infer::TypeGraph>(n, 1);
    for (int v = 0; v < n; ++v) {
      graph->MutableVertices().push_back(
          {4 * v, 4 * v + 3, types::ParseTypeText(v % 2 ? "int|string" : "array<int, Foo\\Bar>")});
    }
    graph->MutableBindings().push_back({"$x", 4, types::ParseTypeText("?Foo"), true});
    return graph;
  };
  auto store = NewCacheStore();
  store->Trim();
  store->Put("/p/a.php", graph_of(3));
  store->Put("/p/b.php", graph_of(40));
  store->Put("/p/empty.php", std::make_shared<infer::TypeGraph>(0, 0));
  const TypeGraphPtr held = graph_of(2);
  store->Put("/p/held.php", held);
  store->Put("/p/pinned.php", graph_of(5));
  store->Pin("/p/pinned.php");
  store->PutMark("/p/marked.php", std::make_shared<const char>('m'));
  binser::Packer packer;
  store->PutStored("/p/stored.php", PackGraph(*graph_of(7), packer));
  const std::vector<std::string> recent = store->RecentPaths();
  const std::vector<uint8_t> saved = SavedBytes(*store);
  std::map<std::string, TypeGraphRecord> records;
  for (const auto& [path, graph] : store->Snapshot()) records[path] = TypeGraphRecordOf(*graph);
  const TypeGraphPtr pinned = store->Get("/p/pinned.php");

  EXPECT_EQ(store->PackBuiltGraphs(), 3u);  // a, b and empty
  EXPECT_EQ(store->RecentPaths(), recent);
  EXPECT_EQ(store->Len(), 7u);
  EXPECT_EQ(SavedBytes(*store), saved);
  GraphRecordMap unbuilt;
  (void)store->SnapshotKeepingRecords(unbuilt);
  EXPECT_EQ(unbuilt.size(), 3u);  // a, b and empty; stored was built by Snapshot
  EXPECT_EQ(store->Get("/p/held.php"), held);
  EXPECT_EQ(store->Get("/p/pinned.php"), pinned);
  EXPECT_EQ(store->Get("/p/marked.php"), nullptr);
  EXPECT_TRUE(store->Has("/p/marked.php"));
  for (const auto& [path, graph] : store->Snapshot()) {
    EXPECT_EQ(TypeGraphRecordOf(*graph), records.at(path)) << path;
  }
  EXPECT_EQ(store->Get("/p/b.php")->VarTypeAt("x", 5).type.TypeString(), "?Foo");
  EXPECT_EQ(store->Get("/p/b.php"), store->Get("/p/b.php"));
  EXPECT_EQ(SavedBytes(*store), saved);
  // Built again, they are not packed a second time.
  EXPECT_EQ(store->PackBuiltGraphs(), 0u);
}

}  // namespace
}  // namespace phpq::typecache
