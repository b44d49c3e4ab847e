// What the workspace holds once the first pass and its save are over: the
// type-graph store back at its idle bound, with every file still known and
// every graph still in the cache written by the pass.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "discovery/project_scan.h"
#include "infer/flow_scope.h"
#include "infer/type_graph.h"
#include "typecache/cache_store.h"
#include "typecache/flat_records.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

constexpr int kFunctions = 300;  // more files than the store keeps between passes
constexpr size_t kFiles = kFunctions + 1;

class IndexPassMemoryTest : public ::testing::Test {
 protected:
  IndexPassMemoryTest() {
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("phpq-index-mem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(root_);
    // No declarations, no references: only its scope tree (and its graph)
    // tell that it was indexed. First in path order, so trimmed first.
    Write("a_template.php", "<?php\necho 1;\n");
    for (int i = 0; i < kFunctions; ++i) {
      const std::string n = std::to_string(i);
      // Each calls f0: edges with a position, as every real project has.
      Write("f" + n + ".php",
            "<?php\nfunction f" + n + "() { $x = " + n + "; f0(); return $x; }\n");
    }
  }
  ~IndexPassMemoryTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }

  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel, std::ios::binary | std::ios::trunc) << text;
  }

  std::shared_ptr<Workspace> Open() {
    auto ws = Workspace::Create(root_.string(), "").value();
    EXPECT_TRUE(ws->CacheFiles().has_value());
    return ws;
  }

  void ExpectEveryFileKnown(const Workspace& ws) {
    EXPECT_TRUE(ws.IsFileKnown(Path("a_template.php")));
    for (int i = 0; i < kFunctions; ++i) {
      EXPECT_TRUE(ws.IsFileKnown(Path("f" + std::to_string(i) + ".php"))) << i;
    }
  }

  size_t GraphsInSnapshot(const Workspace& ws) {
    auto loaded = ws.CacheFiles()->LoadSnapshot();
    EXPECT_TRUE(loaded.has_value());
    if (!loaded || !*loaded || !(*loaded)->types) return 0;
    return (*loaded)->types->Len();
  }

  fs::path root_;
};

TEST_F(IndexPassMemoryTest, StoreIsTrimmedAfterThePassAndItsSave) {
  auto ws = Open();
  ws->PinFile(Path("f0.php"));  // open in the editor: keeps its graph
  ASSERT_FALSE(ws->EnsureIndexed({}));
  ws->ReferencesDone()->Wait();
  EXPECT_EQ(ws->LastPassCounts().parsed, kFiles);

  typecache::CacheStore& store = ws->TypeGraphs();
  EXPECT_EQ(store.Capacity(), typecache::CacheStore::kIdleCapacity);
  EXPECT_LE(store.Len(), typecache::CacheStore::kIdleCapacity + 1);
  EXPECT_NE(store.Get(Path("f0.php")), nullptr);
  EXPECT_EQ(store.Get(Path("a_template.php")), nullptr);
  ExpectEveryFileKnown(*ws);
  // The save came before the trim: it wrote every graph.
  EXPECT_EQ(GraphsInSnapshot(*ws), kFiles);
  // The flow scopes the pass pooled for reuse went with its memory.
  ws->WaitForPassMemoryRelease();
  EXPECT_EQ(infer::PooledFlowScopes(), 0u);
  // A dropped graph is built again when asked for.
  auto rebuilt = ws->TypeGraphFor(Path("f1.php"));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_FALSE(rebuilt->Vertices().empty());
}

// Kept for the analysis of every file that follows: nothing is trimmed
// until it trims the store itself.
TEST_F(IndexPassMemoryTest, GraphsKeptAfterThePassStayUntilTrimmed) {
  auto ws = Open();
  ws->SetTypeGraphsKeptAfterPass(true);
  ASSERT_FALSE(ws->EnsureIndexed({}));
  ws->ReferencesDone()->Wait();
  ws->WaitForPassMemoryRelease();
  typecache::CacheStore& store = ws->TypeGraphs();
  EXPECT_EQ(store.Len(), kFiles);
  EXPECT_NE(store.Get(Path("a_template.php")), nullptr);
  EXPECT_EQ(GraphsInSnapshot(*ws), kFiles);
  store.Trim();
  EXPECT_EQ(store.Capacity(), typecache::CacheStore::kIdleCapacity);
  EXPECT_LE(store.Len(), typecache::CacheStore::kIdleCapacity);
}

TEST_F(IndexPassMemoryTest, WarmStartsAfterTrimmedSavesParseNothing) {
  {
    auto cold = Open();
    ASSERT_FALSE(cold->EnsureIndexed({}));
    cold->ReferencesDone()->Wait();
  }
  auto warm = Open();
  EXPECT_EQ(warm->LastPassCounts().from_cache, kFiles);
  // The loaded graphs are in, then trimmed.
  EXPECT_LE(warm->TypeGraphs().Len(), typecache::CacheStore::kIdleCapacity);
  ASSERT_FALSE(warm->EnsureIndexed({}));
  warm->ReferencesDone()->Wait();
  EXPECT_TRUE(warm->IsIndexUpToDate());
  EXPECT_EQ(warm->ParseCount(), 0u);
  ExpectEveryFileKnown(*warm);
  // Closing writes the full cache from the trimmed store: fewer graphs,
  // but the next start still finds every file known and up to date.
  ASSERT_FALSE(warm->Close());
  EXPECT_LE(GraphsInSnapshot(*warm), typecache::CacheStore::kIdleCapacity);

  auto next = Open();
  ASSERT_FALSE(next->EnsureIndexed({}));
  next->ReferencesDone()->Wait();
  EXPECT_TRUE(next->IsIndexUpToDate());
  EXPECT_EQ(next->ParseCount(), 0u);
  EXPECT_EQ(next->LastPassCounts().parsed, 0u);
  // The template, with no Symbols or edges and now no graph either, is
  // covered by its scope tree.
  EXPECT_EQ(next->LastPassCounts().from_cache, kFiles);
  ExpectEveryFileKnown(*next);
  EXPECT_NE(next->LookupSymbol("f0"), nullptr);
}

// A warm start builds only the graphs its trimmed store keeps: the store
// then holds what it held when every graph was built and then trimmed.
TEST_F(IndexPassMemoryTest, WarmStoreHoldsWhatATrimmedFullLoadHeld) {
  {
    auto cold = Open();
    ASSERT_FALSE(cold->EnsureIndexed({}));
    cold->ReferencesDone()->Wait();
  }
  typecache::CacheStore expected;
  {
    auto loaded = Open()->CacheFiles()->LoadSnapshot();
    ASSERT_TRUE(loaded && *loaded);
    (*loaded)->CopyTypeGraphsTo(expected);
    expected.Trim();
  }
  ASSERT_GT(kFiles, typecache::CacheStore::kIdleCapacity);
  auto warm = Open();
  EXPECT_EQ(warm->LastPassCounts().from_cache, kFiles);
  typecache::CacheStore& store = warm->TypeGraphs();
  EXPECT_EQ(store.Capacity(), expected.Capacity());
  ASSERT_EQ(store.RecentPaths(), expected.RecentPaths());
  EXPECT_EQ(store.Len(), expected.Len());
  for (const auto& [path, graph] : expected.Snapshot()) {
    ASSERT_NE(store.Get(path), nullptr) << path;
    EXPECT_EQ(typecache::TypeGraphRecordOf(*store.Get(path)), typecache::TypeGraphRecordOf(*graph));
  }
  ExpectEveryFileKnown(*warm);
}

// Files of a directory come before the file named like it in the walk, and
// after it in path order; the save still writes every graph of the pass in
// path order, and the store keeps what it kept when it held them all.
TEST_F(IndexPassMemoryTest, ColdSaveWritesEveryGraphAndTheStoreKeepsTheMostRecent) {
  fs::create_directories(root_ / "lib");
  Write("lib/inner.php", "<?php\nfunction inner() { $y = 'a'; return $y; }\n");
  Write("lib.php", "<?php\nfunction outer() { $z = 2.5; return $z; }\n");
  auto ws = Open();
  ws->PinFile(Path("f0.php"));
  ASSERT_FALSE(ws->EnsureIndexed({}));
  ws->ReferencesDone()->Wait();
  ASSERT_EQ(ws->LastPassCounts().parsed, kFiles + 2);

  // The store a pass that kept every graph until the save left, trimmed.
  auto scan = discovery::ScanProject(root_.string());
  ASSERT_TRUE(scan);
  typecache::CacheStore expected;
  expected.Pin(Path("f0.php"));
  for (const std::string& path : scan->files) {
    expected.Put(path, std::make_shared<const infer::TypeGraph>(0, 0));
  }
  expected.Trim();
  typecache::CacheStore& store = ws->TypeGraphs();
  EXPECT_EQ(store.RecentPaths(), expected.RecentPaths());
  EXPECT_EQ(store.Len(), expected.Len());
  for (const auto& [path, graph] : expected.Snapshot()) EXPECT_NE(store.Get(path), nullptr) << path;

  auto loaded = ws->CacheFiles()->LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded && (*loaded)->types);
  const typecache::TypeGraphMap graphs = (*loaded)->types->Snapshot();
  ASSERT_EQ(graphs.size(), kFiles + 2);
  // Each as the file's own graph is built again.
  for (const char* rel : {"lib.php", "lib/inner.php", "f7.php"}) {
    ASSERT_TRUE(graphs.contains(Path(rel))) << rel;
    auto again = ws->TypeGraphFor(Path(rel));
    ASSERT_NE(again, nullptr) << rel;
    EXPECT_EQ(typecache::TypeGraphRecordOf(*graphs.at(Path(rel))),
              typecache::TypeGraphRecordOf(*again))
        << rel;
  }
}

}  // namespace
}  // namespace phpq::workspace
