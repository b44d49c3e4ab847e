/*
 * Checks what a Workspace drops and what it keeps when it is reset, when one file is forgotten and
 * when a per-file list is replaced. The tests fill the stores, run an operation and read the
 * result back through lookups and snapshots. Lookups that return a pair give the list and whether
 * an entry exists, so an empty list and a missing entry can be told apart. The first test goes
 * through WorkspaceRegistry and a real temporary folder, while the other workspace tests build a
 * Workspace directly on made-up paths. RecordPool is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "workspace/record_pool.h"
#include "workspace/registry.h"
#include "workspace/workspace.h"
#include "workspace_fixture.h"

namespace phpq::workspace {
namespace {

using symbols::SymbolKind;
using V = std::vector<std::string>;

// Checked at compile time, so a Workspace that stops meeting the concept breaks the build before a
// test can run.
static_assert(RegistryWorkspace<Workspace>);

// Makes a new graph on each call; the tests look only at whether a graph is stored, not at what is
// in it.
std::shared_ptr<const infer::TypeGraph> SomeGraph() {
  return std::make_shared<const infer::TypeGraph>(0, 0);
}

TEST(WorkspaceResetTest, EmptiesStoresKeepsOutsideIndexes) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  const auto dir =
      std::filesystem::temp_directory_path() / ("phpq-ws-reset-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "f.php").string();
  std::ofstream(file) << "<?php\n$a = 1;\n";
  WorkspaceRegistry<Workspace> registry;
  auto opened = registry.Open({}, dir.string(), "8.2");
  ASSERT_NE(opened.workspace, nullptr);
  Workspace& ws = *opened.workspace;
  ws.TypeGraphs().Put(file, SomeGraph());
  ws.SetDiagnostics(file, {typecache::CachedDiagnostic{.code = "X"}});
  ASSERT_TRUE(ws.CacheFiles().has_value());
  ASSERT_FALSE(ws.CacheFiles()->SaveManifest(typecache::CacheManifest{}));
  ASSERT_TRUE(std::filesystem::exists(ws.CacheFiles()->ManifestPath()));
  testing::Fill(ws.Symbols(), {{SymbolKind::kClass, "P", file, 1}});
  ws.SetVendorSymbols(testing::MakeIndex({{SymbolKind::kClass, "Vend", "/v/v.php", 1}}));
  ws.MarkVendorReady();
  ws.SetTodoMarkers(file, {TodoItem{.key = "k", .marker = "TODO"}});
  ws.SetFileOpen(file, true);
  ws.SetAffectedFiles({file});
  ASSERT_NE(ws.FlowScopeFor(file), nullptr);
  auto held = ws.FlowScopeFor(file);
  ASSERT_TRUE(ws.IsReady());
  // Read after all the setup, so the step of exactly one checked below belongs to Reset alone.
  const uint64_t generation = ws.Generation();

  ws.Reset();
  EXPECT_FALSE(ws.IndexDone()->Fired());
  EXPECT_FALSE(ws.VendorReady()->Fired());
  EXPECT_EQ(ws.LookupSymbol("P"), nullptr);
  EXPECT_NE(ws.LookupSymbol("Vend"), nullptr);
  EXPECT_TRUE(ws.TodoMarkersSnapshot().empty());
  EXPECT_FALSE(ws.IsFileOpen(file));
  EXPECT_TRUE(ws.AffectedFiles().empty());
  EXPECT_EQ(ws.Generation(), generation + 1);
  EXPECT_EQ(ws.TypeGraphs().Len(), 0u);
  EXPECT_TRUE(ws.DiagnosticsSnapshot().empty());
  // The cache files on disk went with the index.
  EXPECT_FALSE(std::filesystem::exists(ws.CacheFiles()->ManifestPath()));
  EXPECT_FALSE(std::filesystem::exists(ws.CacheFiles()->SnapshotPath()));
  EXPECT_EQ(ws.PHPVersion(), "8.2");
  // A request still holding the old scope reads it whole.
  ASSERT_NE(held->RootFrame(), nullptr);
  // Since held keeps the old scope alive, a new scope cannot get the same address, and unequal
  // pointers do mean a new scope.
  EXPECT_NE(ws.FlowScopeFor(file), held);
  // A second open does not load again: the load would mark the index done.
  registry.Open({}, dir.string(), "8.2");
  EXPECT_FALSE(ws.IndexDone()->Fired());
  registry.CloseAll();
  std::filesystem::remove_all(dir);
}

TEST(WorkspaceResetTest, ForgetFileReachesIncluders) {
  Workspace ws("/p", "");
  for (const char* path : {"/p/a.php", "/p/b.php", "/p/lib.php", "/p/other.php"}) {
    ws.TypeGraphs().Put(path, SomeGraph());
  }
  ws.SetDiagnostics("/p/lib.php", {});
  testing::Fill(ws.Symbols(), {{SymbolKind::kClass, "Lib", "/p/lib.php", 1},
                               {SymbolKind::kClass, "Keep", "/p/a.php", 1}});
  // Two files include lib.php and other.php does not, so other.php shows that forgetting stops at
  // the includers.
  for (const char* includer : {"/p/a.php", "/p/b.php"}) {
    includes::IncludeInfo info;
    info.path = includer;
    info.static_includes = {"/p/lib.php"};
    ws.Includes()->Update(info);
  }
  ws.SetTodoMarkers("/p/lib.php", {});
  auto keys = ws.VisibleSymbolKeys("/p/a.php");
  ws.ForgetFile("/p/lib.php");
  EXPECT_EQ(ws.LookupSymbol("Lib"), nullptr);
  EXPECT_NE(ws.LookupSymbol("Keep"), nullptr);
  for (const char* gone : {"/p/a.php", "/p/b.php", "/p/lib.php"}) {
    EXPECT_EQ(ws.TypeGraphs().Get(gone), nullptr) << gone;
  }
  EXPECT_NE(ws.TypeGraphs().Get("/p/other.php"), nullptr);
  EXPECT_FALSE(ws.DiagnosticsOf("/p/lib.php").second);
  // The marker list stored above was empty but would still count as found; false here means the
  // entry itself is gone.
  EXPECT_FALSE(ws.TodoMarkersOf("/p/lib.php").second);
  EXPECT_NE(ws.VisibleSymbolKeys("/p/a.php"), keys);
}

TEST(WorkspaceResetTest, TodoMarkers) {
  Workspace ws("/p", "");
  EXPECT_FALSE(ws.TodoMarkersOf("/p/never.php").second);
  EXPECT_FALSE(ws.TodoMarkersOf("").second);
  ws.SetTodoMarkers("/p/empty.php", {});
  auto [list, found] = ws.TodoMarkersOf("/p/empty.php");
  EXPECT_TRUE(found);
  EXPECT_TRUE(list.empty());
  ws.SetTodoMarkers("/p/one.php", {TodoItem{.key = "a"}});
  auto copy = ws.TodoMarkersOf("/p/one.php").first;
  copy.clear();
  EXPECT_EQ(ws.TodoMarkersOf("/p/one.php").first.size(), 1u);
}

TEST(WorkspaceResetTest, DiagnosticsStore) {
  Workspace ws("/p", "");
  EXPECT_FALSE(ws.DiagnosticsOf("/p/never.php").second);
  // An empty list is kept as a list: the file was checked and is clean.
  ws.SetDiagnostics("/p/clean.php", {});
  EXPECT_TRUE(ws.DiagnosticsOf("/p/clean.php").second);
  ws.SetDiagnostics("/p/a.php", {{.start_line = 3, .code = "UndefinedMethod"}});
  // The map holds pointers to lists, so replacing a list must put a new one in the store and not
  // edit the old one in place.
  auto snapshot = ws.DiagnosticsSnapshot();
  ws.SetDiagnostics("/p/a.php", {});
  // A snapshot taken earlier keeps the list it saw.
  EXPECT_EQ(snapshot.at("/p/a.php")->at(0).code, "UndefinedMethod");
  EXPECT_TRUE(ws.DiagnosticsOf("/p/a.php").first.empty());
  ws.DropDiagnostics("/p/a.php");
  EXPECT_FALSE(ws.DiagnosticsOf("/p/a.php").second);
  ws.SetDiagnostics("", {});
  // The entry for a.php was dropped and clean.php remains, so a count of one shows that the empty
  // path stored nothing.
  EXPECT_EQ(ws.DiagnosticsSnapshot().size(), 1u);
}

TEST(RecordPoolTest, GetSizes) {
  RecordPool<int> pool;
  EXPECT_TRUE(pool.Get(0)->empty());
  auto small = pool.Get(3);
  EXPECT_EQ(small->size(), 3u);
  EXPECT_GE(small->capacity(), 8u);
  pool.Put(std::move(small));
  // Asks for more than the buffer just returned was asked to hold: the result must have all 20
  // elements, with the last one zero.
  auto big = pool.Get(20);
  EXPECT_EQ(big->size(), 20u);
  EXPECT_EQ((*big)[19], 0);
}

}  // namespace
}  // namespace phpq::workspace
