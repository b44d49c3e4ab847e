// The project index pass end to end on a small project in a scratch folder:
// first pass, warm starts from the cache, edits, additions and deletions,
// the save policy, the debounced save and closing.

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stop_token>
#include <thread>

#include "binser/version_stamp.h"
#include "parsecache/parse_text.h"
#include "workspace/kept_manifest.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// The paths the include graph holds records of.
V RecordedPaths(const includes::IncludeGraph& graph) {
  V paths;
  graph.ForEach([&](const std::string& path, const includes::IncludeInfo&) {
    paths.push_back(path);
    return true;
  });
  return paths;
}

class IndexPassTest : public ::testing::Test {
 protected:
  IndexPassTest() {
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("phpq-index-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(root_ / "sub");
    Write("a.php", "<?php\nclass A {}\n// TODO: first marker\n");
    Write("b.php", "<?php\nrequire __DIR__ . '/lib.php';\nfunction b() { return lib(); }\n");
    Write("lib.php", "<?php\n// FIXME: lib marker\nfunction lib() { return 1; }\n");
    Write("sub/c.php", "<?php\nnamespace N;\nclass C extends \\A {}\n");
  }
  ~IndexPassTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }

  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel, std::ios::binary | std::ios::trunc) << text;
  }

  // Moves a file's time, so an edit within the clock's resolution counts.
  void Touch(const std::string& rel, int seconds) {
    fs::last_write_time(root_ / rel,
                        fs::last_write_time(root_ / rel) + std::chrono::seconds(seconds));
  }

  std::shared_ptr<Workspace> Open() {
    auto ws = Workspace::Create(root_.string(), "").value();
    EXPECT_TRUE(ws->CacheFiles().has_value());
    return ws;
  }

  std::shared_ptr<Workspace> Indexed() {
    auto ws = Open();
    EXPECT_FALSE(ws->EnsureIndexed({}));
    ws->ReferencesDone()->Wait();
    return ws;
  }

  fs::file_time_type TimeOf(const std::string& file) const { return fs::last_write_time(file); }

  fs::path root_;
};

// Files parsed at another language level may declare other things: a cache
// of another level is not loaded, and a pass after the project's PHP version
// changed indexes every file again.
TEST_F(IndexPassTest, CacheOfAnotherLanguageLevelIsNotTaken) {
  { auto first = Indexed(); }
  {
    ::testing::internal::CaptureStderr();
    auto older = Workspace::Create(root_.string(), "7.4").value();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("project cache was parsed at PHP level 85, want 74: not loaded"),
              std::string::npos)
        << err;
    EXPECT_EQ(older->LastPassCounts().from_cache, 0u);
    EXPECT_FALSE(older->EnsureIndexed({}));
    older->ReferencesDone()->Wait();
    EXPECT_EQ(older->LastPassCounts().parsed, 4u);
  }
  auto warm = Workspace::Create(root_.string(), "7.4").value();
  EXPECT_EQ(warm->LastPassCounts().from_cache, 4u);
  EXPECT_FALSE(warm->EnsureIndexed({}));
  warm->ReferencesDone()->Wait();
  EXPECT_EQ(warm->LastPassCounts().parsed, 0u);
  warm->SetPHPVersion("8.2");
  warm->Reset();
  EXPECT_FALSE(warm->IndexAndSave({}));
  warm->ReferencesDone()->Wait();
  EXPECT_EQ(warm->LastPassCounts().parsed, 4u);
  EXPECT_NE(warm->LookupSymbol("N\\C"), nullptr);
}

TEST_F(IndexPassTest, FirstPassThenWarmStartParsesNothing) {
  auto first = Indexed();
  EXPECT_EQ(first->LastPassCounts().files, 4u);
  EXPECT_EQ(first->LastPassCounts().parsed, 4u);
  EXPECT_NE(first->LookupSymbol("N\\C"), nullptr);
  EXPECT_TRUE(first->IndexDone()->Fired());
  EXPECT_FALSE(first->IsIndexUpToDate());
  // Every file changed, with its includers.
  EXPECT_EQ(first->AffectedFiles(),
            (V{Path("a.php"), Path("b.php"), Path("lib.php"), Path("sub/c.php")}));
  EXPECT_FALSE(first->EdgesTo("A").empty());
  EXPECT_TRUE(fs::exists(first->CacheFiles()->SnapshotPath()));

  auto warm = Open();
  EXPECT_EQ(warm->LastPassCounts().from_cache, 4u);
  EXPECT_FALSE(warm->EnsureIndexed({}));
  EXPECT_TRUE(warm->IsIndexUpToDate());
  EXPECT_EQ(warm->ParseCount(), 0u);
  EXPECT_EQ(warm->LastPassCounts().parsed, 0u);
  // The stages run empty, and the edge writer still signals.
  warm->ReferencesDone()->Wait();
  EXPECT_TRUE(warm->AffectedFiles().empty());
  EXPECT_NE(warm->LookupSymbol("lib"), nullptr);
  EXPECT_EQ(warm->EdgesTo("A").size(), first->EdgesTo("A").size());
  // Type graphs and scope trees come back from the snapshot, the trees with
  // the file's declarations attached.
  EXPECT_NE(warm->TypeGraphs().Get(Path("b.php")), nullptr);
  auto scope = warm->ScopeAt(Path("sub/c.php"), 40);
  ASSERT_NE(scope, nullptr);
  EXPECT_NE(scope->Resolve("C"), nullptr);
  EXPECT_EQ(warm->TodoMarkersOf(Path("lib.php")).first.size(), 1u);
  ASSERT_TRUE(warm->IncludeRecordFor(Path("b.php")));
  EXPECT_EQ(warm->IncludeRecordFor(Path("b.php"))->static_includes, V{Path("lib.php")});
}

// What a workspace holds, file by file, as text: declarations in index
// order, edges, usage counts, TODO markers, include records, scope trees.
std::vector<std::string> HeldState(Workspace& ws, const V& files) {
  std::vector<std::string> out;
  symbols::SymbolList all;
  ws.Symbols().AllTo(all);
  for (const symbols::SymbolPtr& s : all) out.push_back("symbol " + s->IdentityKey());
  for (const auto& [file, edges] : ws.Symbols().SnapshotEdgesByFile()) {
    for (const symbols::RefEdge& e : edges) {
      out.push_back("edge " + file + " " + e.file + " " + e.target_fqcn + " " +
                    e.target_fqcn_lower + " " + std::to_string(static_cast<int>(e.kind)) + " " +
                    std::to_string(e.pos ? e.pos->StartPos : -1));
    }
  }
  for (const auto& [key, counts] : ws.Symbols().SnapshotUsageCounts()) {
    out.push_back("count " + key + " " + std::to_string(counts.Total()));
  }
  for (const std::string& file : files) {
    for (const TodoItem& t : ws.TodoMarkersOf(file).first) {
      out.push_back("todo " + file + " " + t.key + " " + t.message + " " +
                    std::to_string(t.position.StartPos));
    }
    if (auto record = ws.IncludeRecordFor(file)) {
      for (const std::string& target : record->static_includes) {
        out.push_back("include " + file + " " + target);
      }
    }
    out.push_back("scope " + file + " " + (ws.ScopeAt(file, 10) ? "yes" : "no"));
    out.push_back("graph " + file + " " + (ws.TypeGraphs().Get(file) ? "yes" : "no"));
    out.push_back(std::string("known ") + file + " " + (ws.IsFileKnown(file) ? "yes" : "no"));
  }
  return out;
}

// The parts of the snapshot go in side by side: the warm start must hold
// what the first pass left, in the same order.
// A file or folder name that is not UTF-8 (Latin-1, say) leaves the cache
// usable: the warm start is up to date and parses nothing.
TEST_F(IndexPassTest, NamesThatAreNotUtf8KeepTheCache) {
  fs::create_directories(root_ / "caf\xe9");
  Write("caf\xe9/d\xe9j\xe0.php", "<?php\nfunction latin1() {}\n");
  auto first = Indexed();
  EXPECT_EQ(first->LastPassCounts().parsed, 5u);

  auto warm = Open();
  EXPECT_EQ(warm->LastPassCounts().from_cache, 5u);
  EXPECT_FALSE(warm->EnsureIndexed({}));
  EXPECT_TRUE(warm->IsIndexUpToDate());
  EXPECT_EQ(warm->ParseCount(), 0u);
  EXPECT_NE(warm->LookupSymbol("latin1"), nullptr);
}

TEST_F(IndexPassTest, WarmStartHoldsWhatTheFirstPassLeft) {
  Write("sub/d.php",
        "<?php\nnamespace N;\nuse A as Base;\ntrait T { function t() {} }\n"
        "class D extends Base { use T; const K = 1; function m(): C { new C(); b(); "
        "return new C(); } }\n// TODO: d marker\n");
  const V files{Path("a.php"), Path("b.php"), Path("lib.php"), Path("sub/c.php"),
                Path("sub/d.php")};
  auto first = Indexed();
  auto warm = Indexed();
  ASSERT_TRUE(warm->IsIndexUpToDate());
  EXPECT_EQ(warm->ParseCount(), 0u);
  EXPECT_EQ(HeldState(*warm, files), HeldState(*first, files));
  EXPECT_FALSE(warm->Symbols().SnapshotEdgesByFile().empty());
}

typecache::FileTime StatTimeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return typecache::FileTime{std::chrono::nanoseconds(
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)};
}

// The cached tree holds while every directory it checks keeps its time and
// every file is there; a hidden directory counts only on the way to a file.
TEST_F(IndexPassTest, CachedTreeCheck) {
  fs::create_directories(root_ / ".hidden/in");
  fs::create_directories(root_ / ".other");
  fs::create_directories(root_ / "node_modules");
  Write(".hidden/in/h.php", "<?php\n");
  const typecache::FileTime stale{std::chrono::nanoseconds(1)};
  const auto files = [&](std::vector<std::string> rels) {
    typecache::FileTimes out;
    for (const std::string& rel : rels) out.emplace(Path(rel), stale);
    return out;
  };
  const auto dirs = [&](std::vector<std::pair<std::string, bool>> rels) {
    typecache::FileTimes out;
    for (const auto& [rel, current] : rels) {
      out.emplace(rel.empty() ? root_.string() : Path(rel),
                  current ? StatTimeOf(rel.empty() ? root_ : root_ / rel) : stale);
    }
    return out;
  };
  const typecache::FileTimes all = files({"sub/c.php", "a.php", ".hidden/in/h.php"});
  auto held = Workspace::CheckCachedTree(all, dirs({{"", true},
                                                    {"sub", true},
                                                    {".hidden", true},
                                                    {".hidden/in", true},
                                                    {".other", false},
                                                    {"node_modules", false}}));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->files, (V{Path(".hidden/in/h.php"), Path("a.php"), Path("sub/c.php")}));
  EXPECT_EQ(held->fileMTimes.at(Path("a.php")),
            StatTimeOf(root_ / "a.php").time_since_epoch().count());
  EXPECT_EQ(held->dirMTimes.size(), 4u) << "neither .other nor node_modules is checked";

  EXPECT_FALSE(Workspace::CheckCachedTree(all, dirs({{"", true}, {"sub", false}})));
  EXPECT_FALSE(Workspace::CheckCachedTree(all, dirs({{"", true}, {".hidden/in", false}})))
      << "a hidden directory on the way to a file is checked";
  EXPECT_FALSE(Workspace::CheckCachedTree(files({"a.php", "gone.php"}), dirs({{"", true}})));
  EXPECT_FALSE(Workspace::CheckCachedTree(all, {}));
  EXPECT_FALSE(Workspace::CheckCachedTree({}, dirs({{"", true}})));
}

// The manifest a warm start read serves the first pass only while no save
// has replaced the file.
TEST(KeptManifestTest, CurrentOnlyWhileTheFileIsTheVersionRead) {
  const fs::path dir =
      fs::temp_directory_path() / ("phpq-kept-manifest-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const typecache::CacheFiles files(dir.string());
  EXPECT_FALSE(KeptManifest::Read(files).value().Current(files)) << "no file, never current";
  typecache::CacheManifest manifest;
  manifest.files.emplace();
  manifest.files->emplace("/p/a.php", typecache::FileTime{std::chrono::nanoseconds(5)});
  ASSERT_FALSE(files.SaveManifest(manifest));
  const KeptManifest kept = KeptManifest::Read(files).value();
  ASSERT_TRUE(kept.manifest.files);
  EXPECT_EQ(kept.manifest.files->size(), 1u);
  EXPECT_TRUE(kept.Current(files));
  // Saved again, even with the same content: read anew.
  ASSERT_FALSE(files.SaveManifest(manifest));
  EXPECT_FALSE(kept.Current(files));
  const KeptManifest again = KeptManifest::Read(files).value();
  EXPECT_TRUE(again.Current(files));
  fs::remove(files.ManifestPath());
  EXPECT_FALSE(again.Current(files));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST_F(IndexPassTest, EditedFileAloneIsReindexed) {
  Indexed();
  Write("a.php", "<?php\nclass A {}\nclass Added {}\n");
  Touch("a.php", 5);
  auto ws = Indexed();
  EXPECT_EQ(ws->LastPassCounts().parsed, 1u);
  // Its tree served every stage.
  EXPECT_EQ(ws->ParseCount(), 1u);
  EXPECT_NE(ws->LookupSymbol("Added"), nullptr);
  EXPECT_FALSE(ws->IsIndexUpToDate());
  // The edited file and the one that extends its class's file? Only includers
  // count: a.php has none.
  EXPECT_EQ(ws->AffectedFiles(), V{Path("a.php")});
  EXPECT_TRUE(ws->TodoMarkersOf(Path("a.php")).first.empty());
}

TEST_F(IndexPassTest, AddedFileIsIndexed) {
  Indexed();
  Write("sub/d.php", "<?php\nfunction d() {}\n");
  auto ws = Indexed();
  EXPECT_EQ(ws->LastPassCounts().files, 5u);
  EXPECT_EQ(ws->LastPassCounts().parsed, 1u);
  EXPECT_NE(ws->LookupSymbol("d"), nullptr);
}

TEST_F(IndexPassTest, DeletedFileGoesWithItsTodosAndItsIncludersAreAffected) {
  Indexed();
  fs::remove(root_ / "lib.php");
  auto ws = Open();
  ASSERT_NE(ws->LookupSymbol("lib"), nullptr);  // from the cache
  ASSERT_TRUE(ws->TodoMarkersOf(Path("lib.php")).second);
  EXPECT_FALSE(ws->EnsureIndexed({}));
  EXPECT_EQ(ws->LookupSymbol("lib"), nullptr);
  EXPECT_FALSE(ws->TodoMarkersOf(Path("lib.php")).second);
  EXPECT_GE(ws->LastPassCounts().removed, 1u);
  EXPECT_EQ(ws->LastPassCounts().parsed, 0u);
  const V affected = ws->AffectedFiles();
  EXPECT_NE(std::find(affected.begin(), affected.end(), Path("b.php")), affected.end());
}

// The index takes the symbols and edges, and the include graph the
// records, while the rest of the snapshot is still read: a snapshot that
// fails after them leaves both empty, as if nothing had been read, and the
// pass indexes everything.
TEST_F(IndexPassTest, SnapshotFailingAfterItsEdgesLeavesTheIndexEmpty) {
  auto first = Indexed();
  const typecache::CacheFiles files = *first->CacheFiles();
  auto snapshot = files.LoadSnapshot();
  ASSERT_TRUE(snapshot && *snapshot);
  // Uncompressed, so that a cut end still reads up to there.
  ASSERT_FALSE(typecache::WriteCacheFile(files.SnapshotPath(), **snapshot, 0));
  auto plain = Open();
  EXPECT_EQ(plain->LastPassCounts().from_cache, 4u);
  EXPECT_EQ(plain->Symbols().Len(), first->Symbols().Len());
  EXPECT_EQ(plain->Symbols().EdgeCount(), first->Symbols().EdgeCount());
  EXPECT_EQ(plain->EdgesTo("A").size(), first->EdgesTo("A").size());
  EXPECT_EQ(RecordedPaths(*plain->Includes()), RecordedPaths(*first->Includes()));

  fs::resize_file(files.SnapshotPath(), fs::file_size(files.SnapshotPath()) - 1);
  ::testing::internal::CaptureStderr();
  auto cut = Open();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("project cache unreadable"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(files.SnapshotPath()));
  EXPECT_EQ(cut->LastPassCounts().from_cache, 0u);
  EXPECT_EQ(cut->Symbols().Len(), 0u);
  EXPECT_EQ(cut->Symbols().EdgeCount(), 0u);
  EXPECT_EQ(cut->LookupSymbol("N\\C"), nullptr);
  EXPECT_TRUE(RecordedPaths(*cut->Includes()).empty());
  EXPECT_FALSE(cut->EnsureIndexed({}));
  cut->ReferencesDone()->Wait();
  EXPECT_EQ(cut->LastPassCounts().parsed, 4u);
  EXPECT_EQ(cut->Symbols().Len(), first->Symbols().Len());
  EXPECT_EQ(cut->EdgesTo("A").size(), first->EdgesTo("A").size());
  EXPECT_NE(cut->LookupSymbol("N\\C"), nullptr);
}

// The manifest is read beside the snapshot: one of another schema, or one
// that cannot be read, still leaves the snapshot unloaded and in place, even
// a damaged one.
TEST_F(IndexPassTest, ManifestOfAnotherSchemaLeavesTheSnapshotUnloaded) {
  auto first = Indexed();
  const typecache::CacheFiles files = *first->CacheFiles();
  std::ifstream in(files.ManifestPath(), std::ios::binary);
  const std::string manifest((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  const std::string key = "\"schema_version\": ";
  const size_t at = manifest.find(key);
  ASSERT_NE(at, std::string::npos);
  const size_t end = manifest.find(',', at);
  const std::string other = manifest.substr(0, at + key.size()) +
                            std::to_string(typecache::kSchemaVersion + 1) + manifest.substr(end);
  std::ofstream(files.ManifestPath(), std::ios::binary | std::ios::trunc) << other;
  const auto size = fs::file_size(files.SnapshotPath());
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged snapshot" : "whole snapshot");
    if (damaged) fs::resize_file(files.SnapshotPath(), size / 2);
    ::testing::internal::CaptureStderr();
    auto ws = Open();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("want " + std::to_string(typecache::kSchemaVersion) + ": not loaded"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("unreadable"), std::string::npos) << err;
    EXPECT_EQ(ws->LastPassCounts().from_cache, 0u);
    EXPECT_EQ(ws->Symbols().Len(), 0u);
    EXPECT_EQ(ws->Symbols().EdgeCount(), 0u);
    EXPECT_TRUE(fs::exists(files.SnapshotPath()));
    EXPECT_TRUE(fs::exists(files.ManifestPath()));
  }
  // A manifest that is not one, or none, says so; the snapshot stays.
  for (const bool absent : {false, true}) {
    SCOPED_TRACE(absent ? "no manifest" : "not a manifest");
    if (absent) {
      fs::remove(files.ManifestPath());
    } else {
      std::ofstream(files.ManifestPath(), std::ios::binary | std::ios::trunc) << "{\"schema";
    }
    ::testing::internal::CaptureStderr();
    auto ws = Open();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(absent ? "project cache has no manifest: not loaded"
                              : "manifest is damaged or of an unknown format: not loaded"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("schema version"), std::string::npos) << err;
    EXPECT_EQ(ws->Symbols().Len(), 0u);
    EXPECT_TRUE(fs::exists(files.SnapshotPath()));
  }
  // A manifest that is not a file cannot be read: its error, and the
  // snapshot stays.
  fs::remove(files.ManifestPath());
  fs::create_directory(files.ManifestPath());
  ::testing::internal::CaptureStderr();
  auto unreadable = Open();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("manifest.json: cannot read"), std::string::npos) << err;
  EXPECT_EQ(unreadable->LastPassCounts().from_cache, 0u);
  EXPECT_EQ(unreadable->Symbols().Len(), 0u);
  EXPECT_TRUE(fs::exists(files.SnapshotPath()));
  fs::remove(files.ManifestPath());
}

// Diagnostics stored by another build are dropped at the load, the index
// kept; those of this build are loaded.
TEST_F(IndexPassTest, DiagnosticsStoredByAnotherBuildAreNotLoaded) {
  const std::string a = Path("a.php");
  {
    auto first = Indexed();
    first->SetDiagnostics(a, {typecache::CachedDiagnostic{}});
    ASSERT_FALSE(first->Save(false, nullptr));
  }
  EXPECT_TRUE(Open()->DiagnosticsOf(a).second);
  const typecache::CacheFiles files = *Open()->CacheFiles();
  std::ifstream in(files.ManifestPath(), std::ios::binary);
  std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string stamp = binser::VersionStamp();
  const size_t at = manifest.find(stamp);
  ASSERT_NE(at, std::string::npos);
  manifest.replace(at, stamp.size(), "another-build");
  std::ofstream(files.ManifestPath(), std::ios::binary | std::ios::trunc) << manifest;
  auto ws = Open();
  EXPECT_FALSE(ws->DiagnosticsOf(a).second);
  EXPECT_GT(ws->LastPassCounts().from_cache, 0u);
  EXPECT_NE(ws->LookupSymbol("A"), nullptr);
}

// An auxiliary save after its head was written ahead gives the bytes of one
// written whole, whether or not the TODO lists or scope trees changed
// meanwhile (the save then writes the whole file itself); a save that
// comes after a full one, or none at all, leaves no temporary file.
TEST_F(IndexPassTest, AuxiliarySaveAfterAHeadWrittenAheadHasTheWholeSavesBytes) {
  const std::string a = Path("a.php");
  auto ws = Indexed();
  const typecache::CacheFiles files = *ws->CacheFiles();
  auto bytes = [&] {
    std::ifstream in(files.AuxiliaryPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto temporaries = [&] {
    size_t n = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(files.AuxiliaryPath()).parent_path())) {
      if (entry.path().filename().string().find(".tmp") != std::string::npos) ++n;
    }
    return n;
  };
  typecache::CachedDiagnostic found;
  found.message = "found";
  TodoItem todo;
  todo.key = "k";
  todo.marker = "TODO";
  todo.message = "newer";
  const std::function<void()> changes[] = {
      [] {},
      [&] { ws->SetTodoMarkers(a, {todo}); },
      [&] { ws->SetScopeTree(a, nullptr); },
  };
  int round = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(round);
    ws->StartAuxiliarySaveAhead();
    found.start_line = ++round;
    ws->SetDiagnostics(a, {found});
    change();
    ASSERT_FALSE(ws->Save(false, nullptr));
    const std::string ahead = bytes();
    ASSERT_FALSE(ws->Save(false, nullptr));
    EXPECT_EQ(ahead, bytes());
    EXPECT_EQ(temporaries(), 0u);
  }
  EXPECT_EQ(Open()->DiagnosticsOf(a).first.at(0).start_line, round);
  ws->StartAuxiliarySaveAhead();
  ASSERT_FALSE(ws->Save(true, nullptr));
  EXPECT_EQ(temporaries(), 0u);
  ws->StartAuxiliarySaveAhead();
  ws->DropAuxiliarySaveAhead();
  EXPECT_EQ(temporaries(), 0u);
}

// The snapshot's trees get their Symbols, and its include records go into
// the graph, while the rest is read; the auxiliary file's trees and records
// still replace them, even when it has no records.
TEST_F(IndexPassTest, AuxiliaryScopeTreesReplaceTheSnapshotsAtAWarmStart) {
  auto first = Indexed();
  const V all = {Path("a.php"), Path("b.php"), Path("lib.php"), Path("sub/c.php")};
  EXPECT_EQ(RecordedPaths(*Open()->Includes()), all);
  const typecache::CacheFiles files = *first->CacheFiles();
  auto snapshot = files.LoadSnapshot();
  ASSERT_TRUE(snapshot && *snapshot);
  typecache::ScopeTreeMap newer{{Path("sub/c.php"), (*snapshot)->scopes.at(Path("sub/c.php"))}};
  for (const bool with_records : {false, true}) {
    SCOPED_TRACE(with_records);
    includes::IncludeGraph records;
    if (with_records) records.Update(*first->Includes()->Get(Path("lib.php")));
    ASSERT_FALSE(files.SaveAuxiliary(&newer, records, {}, {}));
    auto warm = Open();
    EXPECT_EQ(warm->ScopeAt(Path("lib.php"), 10), nullptr);
    auto scope = warm->ScopeAt(Path("sub/c.php"), 40);
    ASSERT_NE(scope, nullptr);
    EXPECT_NE(scope->Resolve("C"), nullptr);
    EXPECT_EQ(RecordedPaths(*warm->Includes()), with_records ? V{Path("lib.php")} : V{});
  }
}

// Saves write each file's Symbols side by side; in a snapshot where they
// lie apart, a warm start still gives every tree all of its file's.
TEST_F(IndexPassTest, SymbolsOfAFileApartInTheSnapshotAllReachItsTree) {
  Write("d.php", "<?php\nconst D1 = 1;\nconst D2 = 2;\nconst D3 = 3;\nconst D4 = 4;\n");
  auto first = Indexed();
  const typecache::CacheFiles files = *first->CacheFiles();
  auto snapshot = files.LoadSnapshot();
  ASSERT_TRUE(snapshot && *snapshot);
  typecache::CacheSnapshot& s = **snapshot;
  // Every other Symbol to the back: no file keeps a run of two.
  typecache::SymbolList apart;
  for (int odd = 0; odd < 2; ++odd) {
    for (size_t i = odd; i < s.symbols.size(); i += 2) apart.push_back(s.symbols[i]);
  }
  ASSERT_GE(apart.size(), 6u);
  includes::IncludeGraph deps;
  deps.ReplaceAll(s.deps);
  ASSERT_FALSE(
      files.SaveSnapshot(apart, s.edges, s.types.get(), &s.scopes, deps, s.todos, s.diagnostics));
  auto warm = Open();
  ASSERT_EQ(warm->LastPassCounts().from_cache, first->LastPassCounts().files);
  auto scope = warm->ScopeAt(Path("d.php"), 2);
  ASSERT_NE(scope, nullptr);
  for (const char* name : {"D1", "D2", "D3", "D4"}) {
    ASSERT_NE(first->ScopeAt(Path("d.php"), 2)->Resolve(name), nullptr) << name;
    const symbols::SymbolPtr found = scope->Resolve(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->file.str(), Path("d.php")) << name;
  }
  auto c = warm->ScopeAt(Path("sub/c.php"), 40);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->Resolve("C"), nullptr);
}

// Pruning looks before it erases: a vanished file among many kept ones, and
// files known to one map only, still go, and nothing else does.
TEST_F(IndexPassTest, PruneDropsVanishedFilesAmongManyKeptOnes) {
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(100 + i);
    Write("f" + n + ".php", "<?php\n// TODO: marker " + n + "\nfunction f" + n + "() {}\n");
  }
  auto first = Indexed();
  auto ws = Open();
  std::map<std::string, int64_t> current;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    if (e.path().extension() == ".php") current.emplace(e.path().string(), 1);
  }
  const V vanished{Path("f130.php"), Path("f159.php")};
  for (const std::string& path : vanished) current.erase(path);
  const std::string only_includes = Path("gone/included.php");
  const std::string only_diagnostics = Path("gone/diagnosed.php");
  const std::string only_types = Path("gone/typed.php");
  includes::IncludeInfo record;
  record.path = only_includes;
  ws->Includes()->Update(record);
  ws->SetDiagnostics(only_diagnostics, {typecache::CachedDiagnostic{}});
  ws->TypeGraphs().Put(only_types, first->TypeGraphs().Get(Path("a.php")));
  ASSERT_TRUE(ws->IncludeRecordFor(only_includes));
  ASSERT_TRUE(ws->DiagnosticsOf(only_diagnostics).second);
  ASSERT_NE(ws->TypeGraphs().Get(only_types), nullptr);
  const size_t symbols = ws->Symbols().Len();

  EXPECT_EQ(ws->PruneVanishedFiles(current), vanished);
  for (const std::string& path : vanished) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ws->IsFileKnown(path));
    EXPECT_FALSE(ws->TodoMarkersOf(path).second);
    EXPECT_FALSE(ws->IncludeRecordFor(path));
    EXPECT_EQ(ws->TypeGraphs().Get(path), nullptr);
  }
  EXPECT_EQ(ws->LookupSymbol("f130"), nullptr);
  EXPECT_EQ(ws->LookupSymbol("f159"), nullptr);
  EXPECT_EQ(ws->Symbols().Len(), symbols - 2);
  EXPECT_FALSE(ws->IncludeRecordFor(only_includes));
  EXPECT_FALSE(ws->DiagnosticsOf(only_diagnostics).second);
  EXPECT_EQ(ws->TypeGraphs().Get(only_types), nullptr);
  for (const auto& [path, time] : current) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ws->IsFileKnown(path));
    EXPECT_TRUE(ws->IncludeRecordFor(path));
  }
  EXPECT_NE(ws->LookupSymbol("f129"), nullptr);
  EXPECT_NE(ws->LookupSymbol("f158"), nullptr);
  EXPECT_TRUE(ws->TodoMarkersOf(Path("f131.php")).second);

  // Nothing left to prune: nothing changes.
  EXPECT_TRUE(ws->PruneVanishedFiles(current).empty());
  EXPECT_EQ(ws->Symbols().Len(), symbols - 2);
  EXPECT_TRUE(ws->TodoMarkersOf(Path("f131.php")).second);
}

TEST_F(IndexPassTest, OpenFileMissingOnDiskKeepsItsDeclarationsOnly) {
  Indexed();
  auto ws = Open();
  ws->PinFile(Path("lib.php"));
  fs::remove(root_ / "lib.php");
  EXPECT_FALSE(ws->EnsureIndexed({}));
  EXPECT_NE(ws->LookupSymbol("lib"), nullptr);
  EXPECT_FALSE(ws->TodoMarkersOf(Path("lib.php")).second);
  EXPECT_FALSE(ws->IncludeRecordFor(Path("lib.php")));
  EXPECT_EQ(ws->TypeGraphs().Get(Path("lib.php")), nullptr);
  EXPECT_EQ(ws->ScopeAt(Path("lib.php"), 10), nullptr);
  EXPECT_EQ(ws->LastPassCounts().removed, 0u);
}

TEST_F(IndexPassTest, CancelledPassStillMarksIndexDone) {
  auto ws = Open();
  std::stop_source stop;
  stop.request_stop();
  IndexOutcome outcome = ws->IndexProject(stop.get_token());
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->Is(base::ErrorKind::kCancelled));
  EXPECT_TRUE(ws->IndexDone()->Fired());
  EXPECT_FALSE(ws->IsIndexUpToDate());
}

TEST_F(IndexPassTest, ConcurrentEnsureIndexedRunsOnePass) {
  auto ws = Open();
  std::vector<std::jthread> callers;
  std::atomic<int> errors{0};
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      if (ws->EnsureIndexed({})) ++errors;
      // Whoever returns finds the pass over.
      EXPECT_TRUE(ws->IndexDone()->Fired());
    });
  }
  callers.clear();
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(ws->LastPassCounts().parsed, 4u);
  // Once each: a pass this small holds its trees for inference.
  EXPECT_EQ(ws->ParseCount(), 4u);
  EXPECT_FALSE(ws->EnsureIndexed({}));
  EXPECT_EQ(ws->ParseCount(), 4u);
}

TEST_F(IndexPassTest, FailedFirstPassGivesEveryCallerItsError) {
  auto ws = Workspace::Create((root_ / "missing").string(), "").value();
  auto first = ws->EnsureIndexed({});
  ASSERT_TRUE(first);
  auto again = ws->EnsureIndexed({});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->message, first->message);
  EXPECT_TRUE(ws->IndexDone()->Fired());
}

TEST_F(IndexPassTest, SavePolicyAfterTheFirstPass) {
  auto first = Indexed();
  const std::string manifest = first->CacheFiles()->ManifestPath();
  const std::string snapshot = first->CacheFiles()->SnapshotPath();
  const std::string auxiliary = first->CacheFiles()->AuxiliaryPath();
  const auto manifest_time = TimeOf(manifest);
  const auto snapshot_time = TimeOf(snapshot);

  // Up to date: nothing is written.
  Indexed();
  EXPECT_EQ(TimeOf(manifest), manifest_time);
  EXPECT_EQ(TimeOf(snapshot), snapshot_time);
  EXPECT_FALSE(fs::exists(auxiliary));

  // A directory changed but no file: the auxiliary file and the manifest.
  std::ofstream(root_ / "notes.txt") << "not php";
  auto walked = Indexed();
  EXPECT_FALSE(walked->IsIndexUpToDate());
  EXPECT_TRUE(walked->AffectedFiles().empty());
  EXPECT_TRUE(fs::exists(auxiliary));
  EXPECT_EQ(TimeOf(snapshot), snapshot_time);
  EXPECT_NE(TimeOf(manifest), manifest_time);
  // ... over which the next start is up to date again.
  EXPECT_TRUE(Indexed()->IsIndexUpToDate());

  // A changed file: the full snapshot, which drops the auxiliary file.
  Write("lib.php", "<?php\nfunction lib() { return 2; }\n");
  Touch("lib.php", 5);
  Indexed();
  EXPECT_NE(TimeOf(snapshot), snapshot_time);
  EXPECT_FALSE(fs::exists(auxiliary));
}

TEST_F(IndexPassTest, TenEditsGiveOneAuxiliarySaveAfterTheLast) {
  auto ws = Indexed();
  auto clock = std::make_shared<base::ManualClock>();
  auto timers = std::make_shared<base::Timers>(clock);
  ws->SetSaveTimers(timers);
  const std::string auxiliary = ws->CacheFiles()->AuxiliaryPath();
  ASSERT_FALSE(fs::exists(auxiliary));
  for (int i = 0; i < 10; ++i) {
    ws->SetTodoMarkers(Path("a.php"), {TodoItem{.key = "k" + std::to_string(i)}});
    ws->ScheduleAuxiliarySave();
    clock->Advance(std::chrono::seconds(2));
  }
  EXPECT_EQ(timers->Pending(), 1u);
  clock->Advance(std::chrono::seconds(27));  // 29 s after the last edit
  EXPECT_FALSE(fs::exists(auxiliary));
  clock->Advance(std::chrono::seconds(1));
  EXPECT_TRUE(fs::exists(auxiliary));
  EXPECT_EQ(timers->Pending(), 0u);
  // What the save wrote is what the next start reads.
  auto next = Open();
  auto [todos, found] = next->TodoMarkersOf(Path("a.php"));
  ASSERT_EQ(todos.size(), 1u);
  EXPECT_EQ(todos[0].key, "k9");
}

TEST_F(IndexPassTest, CloseWithPendingSaveWritesTheFullCache) {
  auto ws = Indexed();
  auto clock = std::make_shared<base::ManualClock>();
  auto timers = std::make_shared<base::Timers>(clock);
  ws->SetSaveTimers(timers);
  const auto snapshot_time = TimeOf(ws->CacheFiles()->SnapshotPath());
  ws->ScheduleAuxiliarySave();
  ASSERT_EQ(timers->Pending(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later file time
  EXPECT_FALSE(ws->Close());
  EXPECT_EQ(timers->Pending(), 0u);
  EXPECT_NE(TimeOf(ws->CacheFiles()->SnapshotPath()), snapshot_time);
  clock->Advance(std::chrono::seconds(60));
  EXPECT_FALSE(fs::exists(ws->CacheFiles()->AuxiliaryPath()));
}

TEST_F(IndexPassTest, EditedTextIsNotRecordedAsCurrent) {
  auto ws = Indexed();
  // The editor's text reaches the index, the disk keeps the old one.
  auto edited = parsecache::ParseText(std::string("<?php\nclass EditorOnly {}\n"));
  ws->UpdateEditedFile(Path("a.php"), edited);
  EXPECT_NE(ws->LookupSymbol("EditorOnly"), nullptr);
  EXPECT_FALSE(ws->Close());
  // The next start reads the file again instead of trusting the snapshot.
  auto next = Indexed();
  EXPECT_EQ(next->LookupSymbol("EditorOnly"), nullptr);
  EXPECT_NE(next->LookupSymbol("A"), nullptr);
  EXPECT_EQ(next->LastPassCounts().parsed, 1u);
}

TEST_F(IndexPassTest, ChangesAfterThePassBeganItsSaveAreSaved) {
  // The pass begins encoding its symbols and per-file maps for the save;
  // an edit or new markers come before the save, which has them.
  for (int change = 0; change < 3; ++change) {
    auto ws = Open();
    ASSERT_FALSE(ws->IndexProject({}).error);
    if (change == 1) {
      ws->UpdateEditedFile(Path("a.php"),
                           parsecache::ParseText(std::string("<?php\nclass EditorOnly {}\n")));
    }
    if (change == 2) {
      TodoItem late;
      late.key = "late";
      ws->SetTodoMarkers(Path("lib.php"), {late});
    }
    ASSERT_FALSE(ws->Close());
    auto next = Open();
    EXPECT_EQ(next->LookupSymbol("EditorOnly") != nullptr, change == 1);
    EXPECT_EQ(next->LookupSymbol("A") != nullptr, change != 1);
    EXPECT_NE(next->LookupSymbol("N\\C"), nullptr);
    EXPECT_NE(next->LookupSymbol("lib"), nullptr);
    auto [todos, found] = next->TodoMarkersOf(Path("lib.php"));
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0].key == "late", change == 2);
  }
}

// The edges the index holds, as a load of the snapshot gives them.
std::map<std::string, std::vector<symbols::RefEdge>> SavedEdges(const Workspace& ws) {
  auto loaded = ws.CacheFiles()->LoadSnapshot();
  EXPECT_TRUE(loaded && *loaded);
  std::map<std::string, std::vector<symbols::RefEdge>> out;
  if (!loaded || !*loaded) return out;
  for (const auto& [file, list] : (*loaded)->edges) {
    for (const auto& e : list) out[file].push_back(*e);
  }
  return out;
}

TEST_F(IndexPassTest, SavesWriteTheEdgesTheIndexHolds) {
  // The first save writes the edges encoded while the pass filed them, in
  // path order though the walk gives sub/c.php before sub.php; a close
  // after an edit writes the index's again.
  Write("sub.php", "<?php\nfunction sub() { return new \\N\\C(); }\n");
  auto ws = Indexed();
  const auto first = SavedEdges(*ws);
  EXPECT_EQ(first, ws->Symbols().SnapshotEdgesByFile());
  EXPECT_TRUE(first.contains(Path("sub.php")) && first.contains(Path("sub/c.php")));
  ws->UpdateEditedFile(Path("sub.php"),
                       parsecache::ParseText(std::string("<?php\nfunction sub() { lib(); }\n")));
  ASSERT_FALSE(ws->Close());
  const auto edited = SavedEdges(*ws);
  EXPECT_EQ(edited, ws->Symbols().SnapshotEdgesByFile());
  EXPECT_NE(edited, first);
}

TEST_F(IndexPassTest, OnlyOpenFilesKeepTheirTextAfterThePass) {
  auto ws = Open();
  ws->PinFile(Path("a.php"));
  EXPECT_FALSE(ws->EnsureIndexed({}));
  const int level = ws->LexerPHPVersion();
  EXPECT_FALSE(ws->FileCache().CachedDiskText(Path("a.php"), level)->empty());
  for (const char* closed : {"b.php", "lib.php", "sub/c.php"}) {
    EXPECT_TRUE(ws->FileCache().CachedDiskText(Path(closed), level)->empty()) << closed;
  }
}

TEST_F(IndexPassTest, ReindexFromDiskAndKeptFlowScopes) {
  auto ws = Indexed();
  Write("lib.php", "<?php\nfunction lib2() { $x = 1; return $x; }\n");
  Touch("lib.php", 5);
  ws->SetFileOpen(Path("lib.php"), true);
  ws->ReindexFromDisk(Path("lib.php"));
  EXPECT_EQ(ws->LookupSymbol("lib"), nullptr);
  EXPECT_NE(ws->LookupSymbol("lib2"), nullptr);
  EXPECT_NE(ws->TypeGraphs().Get(Path("lib.php")), nullptr);
  // An open file keeps its flow scope, a closed one does not.
  auto parsed = parsecache::ParseText(std::string("<?php\n$y = 2;\n"));
  ws->InferFile(Path("b.php"), parsed);
  ws->InferFile(Path("lib.php"), parsed);
  EXPECT_NE(ws->TypeGraphs().Get(Path("b.php")), nullptr);
  ws->ReindexFromDisk(Path("gone.php"));  // nothing happens
  EXPECT_EQ(ws->SymbolsForFile(Path("gone.php")).size(), 0u);
}

// The graph of each file as text: vertices and variable bindings.
std::vector<std::string> GraphTexts(Workspace& ws, const V& files) {
  std::vector<std::string> out;
  for (const std::string& file : files) {
    const auto graph = ws.TypeGraphs().Get(file);
    if (graph == nullptr) continue;
    for (const infer::TypeVertex& v : graph->Vertices()) {
      out.push_back("vertex " + file + " " + std::to_string(v.Start) + " " + std::to_string(v.End) +
                    " " + v.type.TypeString());
    }
    for (const infer::VarBinding& b : graph->VarBindings()) {
      out.push_back("binding " + file + " " + std::string(b.Name) + " " + std::to_string(b.Pos) +
                    " " + b.type.TypeString());
    }
  }
  return out;
}

// The stage infers files on many workers, makes their edges ready there and
// files them in batches: what it leaves must be what inferring each file on
// its own gives. More files than a batch, so batches and workers interleave.
// A few of the files are large enough to be inferred ahead of the others.
TEST_F(IndexPassTest, InferenceStageFilesWhatEachFileGivesAlone) {
  V files = {Path("a.php"), Path("b.php"), Path("lib.php"), Path("sub/c.php")};
  std::map<std::string, std::string> texts;
  for (int i = 0; i < 150; ++i) {
    const std::string rel = "sub/f" + std::to_string(i) + ".php";
    const std::string base = i == 0 ? "\\A" : "F" + std::to_string(i - 1);
    std::string text = "<?php\nnamespace N;\nclass F" + std::to_string(i) + " extends " + base +
                       " {\n  public function m(array $a): ?" + base + " {\n    $x = new " + base +
                       "();\n    foreach ($a as $k => $v) {\n" +
                       "      $x->m([$k]);\n    }\n    global $g;\n    $g = \\lib();\n" +
                       "    return $x;\n  }\n}\n";
    if (i % 40 == 7) {
      for (int line = 0; line < 1200; ++line) {
        text += "function f" + std::to_string(i) + "_" + std::to_string(line) +
                "() { return new F0(); }\n";
      }
    }
    Write(rel, text);
    files.push_back(Path(rel));
    texts[Path(rel)] = text;
  }
  auto ws = Indexed();
  const std::vector<std::string> held = HeldState(*ws, files);
  const std::vector<std::string> graphs = GraphTexts(*ws, files);
  ASSERT_FALSE(ws->EdgesTo("N\\F0").empty());
  ASSERT_FALSE(graphs.empty());
  for (const auto& [path, text] : texts) ws->InferFile(path, parsecache::ParseText(text));
  EXPECT_EQ(HeldState(*ws, files), held);
  EXPECT_EQ(GraphTexts(*ws, files), graphs);
}

// The workspace's log lines while it lives.
class LogLines final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static std::shared_ptr<LogLines> Attach() {
    auto sink = std::make_shared<LogLines>();
    Log().sinks().push_back(sink);
    return sink;
  }
  ~LogLines() override = default;
  void Detach() { Log().sinks().pop_back(); }
  size_t Count(std::string_view part) {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

TEST_F(IndexPassTest, ChangedFilesAreListedUpToTen) {
  for (int extra : {6, 7}) {  // 10 and 11 files in all
    SCOPED_TRACE(extra);
    for (int i = 0; i < extra; ++i) Write("x" + std::to_string(i) + ".php", "<?php\n");
    auto lines = LogLines::Attach();
    auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
    (void)ws->IndexProject({});
    ws->ReferencesDone()->Wait();
    lines->Detach();
    const size_t files = 4 + extra;
    EXPECT_EQ(lines->Count("changed files: added=" + std::to_string(files)), 1u);
    EXPECT_EQ(lines->Count(": changed: "), files <= 10 ? files : 5u);
    EXPECT_EQ(lines->Count("more changed"), files <= 10 ? 0u : 1u);
    if (files > 10) EXPECT_EQ(lines->Count("and 6 more changed"), 1u);
  }
}

}  // namespace
}  // namespace phpq::workspace
