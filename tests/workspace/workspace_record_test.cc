/*
 * Checks what a workspace keeps around its indexes: files visible through includes, cached key
 * sets, readiness signals, flow scopes, edges and package files indexed from disk. The visibility
 * tests use made-up paths and an include graph filled by hand, while the file cache tests write
 * real files into a directory that is created and removed around each test. Several tests read the
 * generation before and after a change, because a cached key set is renewed when that number
 * moves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <thread>

#include "annotations.h"
#include "workspace/workspace.h"
#include "workspace_fixture.h"

namespace phpq::workspace {
namespace {

using symbols::SymbolKind;
using testing::Fill;
using testing::Fqcns;
using testing::MakeIndex;
using V = std::vector<std::string>;

void Include(Workspace& ws, const std::string& from, std::vector<std::string> to) {
  includes::IncludeInfo info;
  info.path = from;
  info.static_includes = std::move(to);
  ws.Includes()->Update(info);
}

class VisibilityTest : public ::testing::Test {
 protected:
  // a.php includes b.php, which includes c.php, so a.php sees all three files. lone.php neither
  // includes nor is included, and "Same" is declared in both b.php and c.php.
  VisibilityTest() : ws_("/p", "") {
    Fill(ws_.Symbols(), {{SymbolKind::kClass, "A", "/p/a.php", 1},
                         {SymbolKind::kClass, "B", "/p/b.php", 1},
                         {SymbolKind::kClass, "C", "/p/c.php", 1},
                         {SymbolKind::kClass, "Same", "/p/b.php", 2},
                         {SymbolKind::kClass, "Same", "/p/c.php", 2},
                         {SymbolKind::kClass, "Lone", "/p/lone.php", 1}});
    ws_.SetVendorSymbols(MakeIndex({{SymbolKind::kClass, "Vendor\\V", "/v/v.php", 1}}));
    Include(ws_, "/p/a.php", {"/p/b.php"});
    Include(ws_, "/p/b.php", {"/p/c.php"});
  }
  Workspace ws_;
};

TEST_F(VisibilityTest, FilesThroughIncludesAndCycles) {
  auto graph = ws_.Includes();
  EXPECT_EQ(ws_.VisibleFiles("/p/a.php", graph.get()), (V{"/p/a.php", "/p/b.php", "/p/c.php"}));
  // Without a graph, a file sees just itself.
  EXPECT_EQ(ws_.VisibleFiles("/p/lone.php", nullptr), V{"/p/lone.php"});
  // This closes the cycle a, b, c, a. The walk from b.php still ends and names each file once, and
  // a.php comes first because the list is in path order, not in the order visited.
  Include(ws_, "/p/c.php", {"/p/a.php"});
  EXPECT_EQ(ws_.VisibleFiles("/p/b.php", graph.get()), (V{"/p/a.php", "/p/b.php", "/p/c.php"}));
}

// Visibility hides project symbols of files that are not reached through includes: lone.php cannot
// see "C", though a plain lookup finds it. Package symbols are visible from any of the project
// files, by full and by short name.
TEST_F(VisibilityTest, LookupsNarrowOnlyTheProject) {
  EXPECT_EQ(Fqcns(ws_.LookupVisibleSymbolCandidates("/p/a.php", "C")), V{"C@/p/c.php"});
  EXPECT_TRUE(ws_.LookupVisibleSymbolCandidates("/p/lone.php", "C").empty());
  EXPECT_EQ(Fqcns(ws_.LookupSymbolCandidates("C")), V{"C@/p/c.php"});
  EXPECT_EQ(Fqcns(ws_.LookupVisibleSymbolCandidates("/p/lone.php", "Vendor\\V")),
            V{"Vendor\\V@/v/v.php"});
  EXPECT_EQ(Fqcns({ws_.LookupVisibleSymbolByShortName("/p/lone.php", "v")}),
            V{"Vendor\\V@/v/v.php"});
  EXPECT_EQ(ws_.LookupVisibleSymbolByShortName("/p/a.php", "  "), nullptr);
  // Two visible files declaring one fqcn give two entries.
  const auto visible = Fqcns(ws_.VisibleSymbols("/p/a.php"));
  EXPECT_EQ(std::count(visible.begin(), visible.end(), "Same@/p/b.php") +
                std::count(visible.begin(), visible.end(), "Same@/p/c.php"),
            2);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), "Lone@/p/lone.php"), 0);
}

TEST_F(VisibilityTest, KeySetsKeptUntilTheGenerationMoves) {
  EXPECT_EQ(ws_.VisibleSymbolKeys(""), nullptr);
  auto first = ws_.VisibleSymbolKeys("/p/a.php");
  ASSERT_NE(first, nullptr);
  // Equal pointers show that the set was reused, not built again with the same content.
  EXPECT_EQ(first, ws_.VisibleSymbolKeys("/p/a.php"));
  auto c = ws_.LookupSymbol("C");
  auto lone = ws_.LookupSymbol("Lone");
  auto vendor = ws_.LookupSymbol("Vendor\\V");
  EXPECT_TRUE(first->Contains(c->IdentityKey()));
  EXPECT_TRUE(first->Contains(vendor->IdentityKey()));
  EXPECT_FALSE(first->Contains(lone->IdentityKey()));
  // The order matters for the last check of this test: the third change installs an empty package
  // index, so the final set no longer holds the package symbol's key.
  const std::function<void()> changes[] = {
      [&] { ws_.SetPHPVersion("8.1"); },
      [&] { ws_.SetPHPVersion("8.1"); },  // the same text raises it too
      [&] { ws_.SetVendorSymbols(MakeIndex({})); },
      [&] { ws_.InvalidateLookups(); },
  };
  auto last = first;
  for (const auto& change : changes) {
    const uint64_t before = ws_.Generation();
    change();
    // Each change raises the generation by exactly one, and that alone is enough to get a new key
    // set.
    EXPECT_EQ(ws_.Generation(), before + 1);
    auto next = ws_.VisibleSymbolKeys("/p/a.php");
    EXPECT_NE(next, last);
    last = next;
  }
  EXPECT_FALSE(last->Contains(vendor->IdentityKey()));
}

// The workspace is ready once both the index and the packages are marked; the references signal is
// not needed for it.
TEST(WorkspaceReadinessTest, MarksResetsAndWaits) {
  Workspace ws("/p", "");
  EXPECT_FALSE(ws.IsReady());
  ws.MarkIndexDone();
  EXPECT_FALSE(ws.IsReady());
  ws.MarkVendorReady();
  EXPECT_TRUE(ws.IsReady());
  // A reset installs new signals instead of clearing the old ones. Whoever still holds an old
  // signal learns from Superseded that it belongs to an earlier run.
  auto old = ws.IndexDone();
  ws.ResetReadiness();
  EXPECT_FALSE(ws.IsReady());
  EXPECT_TRUE(old->Superseded());
  ws.MarkIndexDone();
  // Marking a signal that is already done is allowed and changes nothing.
  ws.MarkIndexDone();
  ws.MarkVendorReady();
  EXPECT_TRUE(ws.IsReady());
  // A cancelled wait returns.
  std::stop_source stop;
  // Nothing marks this signal, so the stop request is what ends the wait. The request may come
  // before or after the thread starts waiting, and the result must be the same.
  auto pending = ws.ReferencesDone();
  std::thread waiter(
      [&] { EXPECT_EQ(pending->Wait(stop.get_token()), base::Signal::WaitResult::kCancelled); });
  stop.request_stop();
  waiter.join();
  int runs = 0;
  ws.RunStartupOnce([&] { ++runs; });
  ws.RunStartupOnce([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

class FileCachesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share a directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("phpq-ws-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = (dir_ / name).string();
    // The temporary stream is closed before the path is returned, so a caller can read the file at
    // once.
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(FileCachesTest, FlowScopesAndOpenFiles) {
  auto ws = Workspace::Create(dir_.string(), "").value();
  EXPECT_EQ(ws->FlowScopeFor(""), nullptr);
  EXPECT_EQ(ws->FlowScopeFor((dir_ / "missing.php").string()), nullptr);
  EXPECT_EQ(ws->TypeGraphFor((dir_ / "missing.php").string()), nullptr);
  // Two offsets are marked: "def" at the assignment and an unnamed one at the use in the echo.
  const test::Annotations code("<?php\n$def^$a = 1;\necho $^a;\n");
  const int32_t use = code.point().offset;
  const std::string path = Write("f.php", code.text());
  auto scope = ws->FlowScopeFor(path);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope, ws->FlowScopeFor(path));
  // The variable is accepted with or without its "$", and the use leads back to the single
  // assignment.
  EXPECT_EQ(ws->VariableDefinitions(path, "$a", use).size(), 1u);
  EXPECT_EQ(ws->ReachingDefinitionStart(path, "a", use), code.point("def").offset);
  EXPECT_FALSE(ws->DefinitionIsGlobalStatement(path, "a", use));
  ws->DropFlowScope(path);
  // The dropped scope stays whole for its holder.
  EXPECT_EQ(scope->RootFrame() != nullptr, true);
  // Dropping a scope empties the cache entry, so the next request builds a new one. `scope` is
  // still held here, so the old object cannot be mistaken for the new.
  EXPECT_NE(ws->FlowScopeFor(path), scope);
  EXPECT_NE(ws->TypeGraphFor(path), nullptr);
  // Being open is a flag, not a count: one close undoes two opens, and unpinning a file that is
  // already closed leaves it closed.
  ws->SetFileOpen(path, true);
  ws->SetFileOpen(path, true);
  ws->SetFileOpen(path, false);
  EXPECT_FALSE(ws->IsFileOpen(path));
  ws->UnpinFile(path);
  EXPECT_FALSE(ws->FileCache().IsOpen(path));
}

TEST_F(FileCachesTest, MemberEdgesInFileMatchesAnyCase) {
  auto ws = Workspace::Create(dir_.string(), "").value();
  const std::string path = Write("m.php", "<?php\nclass Foo {}\nnew Foo();\nnew FOO();\n");
  // Both instantiations match whatever their letter case; the class declaration itself is not
  // counted as an edge.
  EXPECT_EQ(ws->MemberEdgesInFile(path, "foo").size(), 2u);
  EXPECT_TRUE(ws->MemberEdgesInFile((dir_ / "none.php").string(), "foo").empty());
}

TEST_F(FileCachesTest, ReindexVendorFileReplacesDeclarationsAndEdges) {
  auto ws = Workspace::Create(dir_.string(), "").value();
  // An empty result means no error. With no package index installed there is nothing to update, so
  // even a missing file is not reported.
  EXPECT_EQ(ws->ReindexVendorFile("/nowhere.php"), std::nullopt);  // no vendor index
  const std::string path = Write("v.php", "<?php\nclass Old {}\nnew Target();\n");
  auto vendor = std::make_shared<symbols::SymbolIndex>();
  ws->SetVendorSymbols(vendor);
  ASSERT_EQ(ws->ReindexVendorFile(path), std::nullopt);
  EXPECT_NE(ws->LookupSymbol("Old"), nullptr);
  ASSERT_EQ(ws->EdgesTo("Target").size(), 1u);
  EXPECT_EQ(ws->EdgesTo("Target")[0].pos->StartLine, 3);
  Write("v.php", "<?php\nclass Fresh {}\n\n\nnew Target();\n");
  const uint64_t before = ws->Generation();
  ASSERT_EQ(ws->ReindexVendorFile(path), std::nullopt);
  EXPECT_EQ(ws->Generation(), before + 1);
  EXPECT_EQ(ws->LookupSymbol("Old"), nullptr);
  ASSERT_EQ(ws->EdgesTo("Target").size(), 1u);
  EXPECT_EQ(ws->EdgesTo("Target")[0].pos->StartLine, 5);
  std::filesystem::remove(path);
  // A file that cannot be read gives an error and keeps its last declarations. They go away, along
  // with the edges, when RemoveVendorFile is called.
  EXPECT_NE(ws->ReindexVendorFile(path), std::nullopt);
  EXPECT_NE(ws->LookupSymbol("Fresh"), nullptr);
  ws->RemoveVendorFile(path);
  EXPECT_EQ(ws->LookupSymbol("Fresh"), nullptr);
  EXPECT_TRUE(ws->EdgesTo("Target").empty());
}

TEST(WorkspaceScopeTest, ScopeOutlivesAReplacedTree) {
  Workspace ws("/p", "");
  const test::Annotations code("<?php\nnamespace App;\nclass A { function ^f() { return 1; } }\n");
  auto parsed = parsecache::ParseText(std::make_shared<const std::string>(code.text()));
  const std::string path = "/p/a.php";
  ws.SetScopeTree(path, symbols::BuildScopeTree(path, parsed->root, {}));
  auto scope = ws.ScopeAt(path, code.point().offset);
  ASSERT_NE(scope, nullptr);
  const symbols::ScopeKind kind = scope->kind;
  // A null tree removes the file's entry, so later lookups find nothing, but the scope returned
  // earlier can still be read by its holder.
  ws.SetScopeTree(path, nullptr);
  EXPECT_EQ(ws.ScopeAt(path, code.point().offset), nullptr);
  EXPECT_EQ(scope->kind, kind);
  // The marked offset is at the method's name, so the scope found must be an inner one and not the
  // whole file's.
  EXPECT_NE(scope->kind, symbols::ScopeKind::kFile);
}

TEST(WorkspaceCreateTest, RootMadeAbsolute) {
  auto ws = Workspace::Create("some/./dir/", "7.4");
  ASSERT_TRUE(ws);
  // The relative root is joined to the current directory, and its "." part and trailing slash are
  // removed. An empty root is refused.
  EXPECT_EQ((*ws)->ProjectRoot(), (std::filesystem::current_path() / "some/dir").string());
  EXPECT_EQ((*ws)->PHPVersion(), "7.4");
  EXPECT_FALSE(Workspace::Create("", ""));
}

}  // namespace
}  // namespace phpq::workspace
