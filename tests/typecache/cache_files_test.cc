#include "typecache/cache_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "binser/type_names.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;

TodoMarker Todo(const char* message) {
  TodoMarker t;
  t.key = "k";
  t.marker = "TODO";
  t.message = message;
  return t;
}

class CacheFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binser::RegisterTypeNames();
    dir_ = fs::temp_directory_path() / ("typecache_files_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto sym = std::make_shared<symbols::Symbol>();
    sym->name = "Foo";
    symbols_.push_back(sym);
    edges_["/p/a.php"].push_back(std::make_shared<symbols::RefEdge>());
    includes::IncludeInfo info;
    info.path = "/p/a.php";
    graph_.Update(info);
    todos_["/p/a.php"].push_back(Todo("snapshot"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
  SymbolList symbols_;
  EdgeMap edges_;
  includes::IncludeGraph graph_;
  TodoMap todos_;
};

TEST_F(CacheFilesTest, ManifestLoads) {
  CacheFiles files(dir_.string());
  struct Case {
    const char* text;  // null: no file
    int64_t version;
  } cases[] = {
      {nullptr, 0},
      {"{\"schema_version\": 13, \"files\": {\"/a\": \"2024-01-01T00:00:00Z\"}}", 13},
      {"{not json", 0},
      {"{\"schema_version\": 14, \"updated_at\": \"2024-01-01T00:00:00Z\", \"files\": null}", 14},
  };
  for (const Case& c : cases) {
    fs::remove(files.ManifestPath());
    if (c.text) Write(files.ManifestPath(), c.text);
    auto m = files.LoadManifest();
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->schema_version, c.version);
    ASSERT_TRUE(m->files);
    EXPECT_TRUE(m->files->empty());
  }
  CacheManifest saved;
  saved.schema_version = 3;  // replaced on save
  saved.files = FileTimes{{"/p/a.php", FileTime(std::chrono::nanoseconds(1700000000123456789))}};
  ASSERT_FALSE(files.SaveManifest(saved));
  auto m = files.LoadManifest();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->schema_version, kSchemaVersion);
  EXPECT_EQ(m->files, saved.files);
}

TEST_F(CacheFilesTest, SnapshotRoundTripAndAuxiliary) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.Clear());  // never written
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  TodoMap newer{{"/p/a.php", {Todo("aux")}}};
  ASSERT_FALSE(files.SaveAuxiliary(graph_, newer, {}));

  auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_EQ((*loaded)->symbols.size(), 1u);
  EXPECT_EQ((*loaded)->symbols[0]->name, "Foo");
  EXPECT_EQ((*loaded)->edges.at("/p/a.php").size(), 1u);
  EXPECT_EQ((*loaded)->deps.count("/p/a.php"), 1u);
  EXPECT_EQ((*loaded)->todos.at("/p/a.php")[0].message, "aux");

  // A new snapshot removes the auxiliary file; a failed one leaves it.
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
  ASSERT_FALSE(files.SaveAuxiliary(graph_, newer, {}));
  fs::remove(files.SnapshotPath());
  fs::create_directories(fs::path(files.SnapshotPath()) / "blocker");
  EXPECT_TRUE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  EXPECT_TRUE(fs::exists(files.AuxiliaryPath()));
}

TEST_F(CacheFilesTest, AuxiliaryOfAnotherGenerationIsDropped) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  TodoMap newer{{"/p/a.php", {Todo("aux")}}};
  ASSERT_FALSE(files.SaveAuxiliary(graph_, newer, {}));
  // As if removing the auxiliary file had failed after a later snapshot.
  const std::string kept = files.AuxiliaryPath() + ".kept";
  fs::rename(files.AuxiliaryPath(), kept);
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  fs::rename(kept, files.AuxiliaryPath());
  auto loaded = CacheFiles(dir_.string()).LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->todos.at("/p/a.php")[0].message, "snapshot");
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
}

TEST_F(CacheFilesTest, TruncatedAuxiliaryIsDeleted) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveSnapshot(symbols_, edges_, graph_, todos_, {}));
  ASSERT_FALSE(files.SaveAuxiliary(graph_, {{"/p/a.php", {Todo("aux")}}}, {}));
  fs::resize_file(files.AuxiliaryPath(), fs::file_size(files.AuxiliaryPath()) / 2);
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->todos.at("/p/a.php")[0].message, "snapshot");
  EXPECT_FALSE(fs::exists(files.AuxiliaryPath()));
}

TEST_F(CacheFilesTest, NilEdgeDeletesTheCache) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveManifest(CacheManifest{}));
  CacheSnapshot bad;
  bad.symbols = symbols_;
  auto& list = bad.edges["/p/b.php"];
  for (int i = 0; i < 5; ++i)
    list.push_back(i == 3 ? nullptr : std::make_shared<symbols::RefEdge>());
  ASSERT_FALSE(WriteCacheFile(files.SnapshotPath(), bad, 2));
  Write(files.AuxiliaryPath(), "x");
  ::testing::internal::CaptureStderr();
  auto loaded = files.LoadSnapshot();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded);
  EXPECT_EQ(err, "typecache: project cache corrupt (nil edge at /p/b.php[3]), deleting " +
                     files.SnapshotPath() + " for rebuild\n");
  for (const std::string& p : {files.SnapshotPath(), files.ManifestPath(), files.AuxiliaryPath()}) {
    EXPECT_FALSE(fs::exists(p)) << p;
  }
}

TEST_F(CacheFilesTest, UndecodableSnapshotDeletesTheCache) {
  CacheFiles files(dir_.string());
  ASSERT_FALSE(files.SaveManifest(CacheManifest{}));
  Write(files.SnapshotPath(), "garbage");
  auto loaded = files.LoadSnapshot();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded);
  EXPECT_FALSE(fs::exists(files.SnapshotPath()));
  EXPECT_FALSE(fs::exists(files.ManifestPath()));
}

}  // namespace
}  // namespace phpq::typecache
