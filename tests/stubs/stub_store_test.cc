#include "stubs/stub_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "binser/atomic_file.h"
#include "binser/record.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "stubs/stub_cache.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_log.h"

// A record written under the stubs data name by a build whose record had
// other fields.
namespace phpq::stubs {
struct OlderStubsData {
  std::vector<std::string> symbols;
};
#define PHPQ_OLDER_STUBS_DATA_FIELDS(X) X(symbols, "symbols")
}  // namespace phpq::stubs
namespace phpq::binser {
PHPQ_BINSER_RECORD(stubs::OlderStubsData, "StubsData", PHPQ_OLDER_STUBS_DATA_FIELDS);
}  // namespace phpq::binser

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A copy of the hand-written fixture under <tmp>/share/phpquenrix/stubs, so
// its files count as stub files, and a cache directory of its own.
class StubStore : public ::testing::Test {
 protected:
  void SetUp() override {
    binser::RegisterTypeNames();
    root_ = fs::temp_directory_path() /
            ("stubs_store_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    stub_dir_ = StubDirIn(root_.string());
    fs::create_directories(stub_dir_);
    fs::copy(PHPQ_STUB_FIXTURE_DIR, stub_dir_, fs::copy_options::recursive);
    cache_dir_ = root_ / "cache";
    ::setenv("PHPQUENRIX_CACHE_DIR", cache_dir_.c_str(), 1);
    SetStubLog([this](std::string_view line) { log_.emplace_back(line); });
    ResetStubMemo();
  }
  void TearDown() override {
    ResetStubMemo();
    SetStubLog(nullptr);
    ::unsetenv("PHPQUENRIX_CACHE_DIR");
    fs::remove_all(root_);
  }

  BuiltStubs Load(std::string_view version, StubSource want) {
    StubSource source = StubSource::kMemo;
    auto loaded = LoadStubIndex(stub_dir_, version, &source);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message);
    EXPECT_EQ(source, want) << version;
    return loaded ? *loaded : BuiltStubs{};
  }
  StubCachePaths Paths(std::string_view version) const {
    return StubCachePathsIn(cache_dir_.string(), version);
  }
  static std::vector<std::string> ParamTypes(const BuiltStubs& b, std::string_view fn) {
    std::vector<std::string> types;
    for (const auto& s : b.index->LookupAll(fn)) types.push_back(s->params.at(0).type);
    return types;
  }

  fs::path root_, cache_dir_;
  std::string stub_dir_;
  std::vector<std::string> log_;
};

TEST_F(StubStore, OneIndexPerDirectoryAndVersion) {
  const BuiltStubs a = Load("8.3", StubSource::kBuilt);
  const BuiltStubs again = Load("8.3", StubSource::kMemo);
  EXPECT_EQ(a.index, again.index);
  EXPECT_EQ(a.counters, again.counters);
  const BuiltStubs b = Load("8.4", StubSource::kBuilt);
  EXPECT_NE(a.index, b.index);
  // The same directory written another way is the same key.
  StubSource source;
  auto same = LoadStubIndex(stub_dir_ + "/./", "8.3", &source);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->index, a.index);
  // Another directory with the same stubs is another index.
  const std::string other = root_.string() + "/other/share/phpquenrix/stubs";
  fs::create_directories(other);
  fs::copy(stub_dir_, other, fs::copy_options::recursive);
  auto elsewhere = LoadStubIndex(other, "8.3", &source);
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(source, StubSource::kBuilt);
  EXPECT_NE(elsewhere->index, a.index);
  EXPECT_EQ(elsewhere->index->Lookup("each")->file, other + "/core/core.php");
  EXPECT_TRUE(fs::exists(Paths("8.3").manifest) && fs::exists(Paths("8.3").data));
  EXPECT_TRUE(fs::exists(Paths("8.4").manifest) && fs::exists(Paths("8.4").data));
  EXPECT_EQ(fs::status(Paths("8.3").manifest).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(StubStore, SelectsDeclarationsAndFiles) {
  const BuiltStubs old = Load("7.4", StubSource::kBuilt);
  const BuiltStubs now = Load("8.1", StubSource::kBuilt);
  EXPECT_EQ(ParamTypes(old, "each"), (std::vector<std::string>{"array"}));
  EXPECT_TRUE(old.index->Lookup("each")->params.at(0).by_ref);
  EXPECT_FALSE(now.index->Lookup("each")->params.at(0).by_ref);
  EXPECT_EQ(now.index->Lookup("each")->return_type, "array|false");
  // Duplicates without bounds are all kept; a group only of later entries
  // keeps its first.
  EXPECT_EQ(ParamTypes(now, "twice"), (std::vector<std::string>{"int", "string"}));
  EXPECT_EQ(ParamTypes(now, "future"), (std::vector<std::string>{"int"}));
  // Parameters the doc marks optional, in stub files.
  EXPECT_TRUE(now.index->Lookup("with_optional")->params.at(1).optional);
  // The skipped directory and file, and files of other suffixes.
  EXPECT_EQ(now.index->Lookup("in_tests"), nullptr);
  EXPECT_EQ(now.index->Lookup("in_index"), nullptr);
  EXPECT_EQ(now.index->Lookup("E_ALL")->file, stub_dir_ + "/core/core.php");
  EXPECT_NE(now.index->Lookup("$argv"), nullptr);
}

TEST_F(StubStore, VersionTextsAreKeptApart) {
  const BuiltStubs plain = Load("8.3", StubSource::kBuilt);
  const BuiltStubs blank = Load(" 8.3", StubSource::kBuilt);
  EXPECT_NE(plain.index, blank.index);
  EXPECT_NE(Paths("8.3").manifest, Paths(" 8.3").manifest);
  EXPECT_TRUE(fs::exists(Paths(" 8.3").manifest));
  EXPECT_EQ(plain.index->Len(), blank.index->Len());
  EXPECT_EQ(ParamTypes(plain, "each"), ParamTypes(blank, "each"));
  // The manifest keeps the version as asked.
  auto manifest = boost::json::parse(Read(Paths(" 8.3").manifest)).as_object();
  EXPECT_EQ(manifest.at("version").as_string(), " 8.3");
  EXPECT_EQ(manifest.at("format").as_int64(), 32);
  EXPECT_EQ(manifest.at("stub_dir").as_string(), stub_dir_);
}

TEST_F(StubStore, ReloadsFromTheCacheWithEdgesAndCounts) {
  const BuiltStubs built = Load("8.3", StubSource::kBuilt);
  ResetStubMemo();
  const BuiltStubs cached = Load("8.3", StubSource::kDiskCache);
  EXPECT_NE(built.index, cached.index);
  EXPECT_EQ(cached.index->Len(), built.index->Len());
  EXPECT_EQ(cached.index->EdgesTo("Base").size(), 1u);
  EXPECT_EQ(cached.index->EdgesTo("Base").size(), built.index->EdgesTo("Base").size());
  EXPECT_EQ(*cached.counters, *built.counters);
  EXPECT_EQ(cached.counters->at("base").extends, 1);
  EXPECT_NE(cached.index->Lookup("Locale::getDefault"), nullptr);
}

TEST_F(StubStore, MismatchingManifestRebuilds) {
  Load("8.3", StubSource::kBuilt);
  const std::string good = Read(Paths("8.3").manifest);
  const struct {
    std::string name;
    std::function<void()> change;
  } cases[] = {
      {"format 31",
       [&] {
         std::string m = good;
         m.replace(m.find("\"format\":32"), 11, "\"format\":31");
         Write(Paths("8.3").manifest, m);
       }},
      {"other version",
       [&] {
         std::string m = good;
         m.replace(m.find("\"8.3\""), 5, "\"8.4\"");
         Write(Paths("8.3").manifest, m);
       }},
      {"not json", [&] { Write(Paths("8.3").manifest, "{\"version\":"); }},
      {"data file missing", [&] { fs::remove(Paths("8.3").data); }},
      {"stubs regenerated", [&] { Write(fs::path(stub_dir_) / kDigestFile, "abc123\n"); }},
      {"stubs elsewhere",
       [&] {
         boost::json::object m = boost::json::parse(good).as_object();
         m["stub_dir"] = "/elsewhere";
         Write(Paths("8.3").manifest, boost::json::serialize(m));
       }},
  };
  for (const auto& c : cases) {
    ResetStubMemo();
    c.change();
    Load("8.3", StubSource::kBuilt);
    ResetStubMemo();
    Load("8.3", StubSource::kDiskCache);
    EXPECT_EQ(boost::json::parse(Read(Paths("8.3").manifest)).at("format").as_int64(), 32)
        << c.name;
  }
}

TEST_F(StubStore, DamagedDataFileIsRemovedAndRebuilt) {
  const struct {
    std::string name;
    std::function<void(const std::string&)> damage;
  } cases[] = {
      {"truncated",
       [](const std::string& path) {
         std::string bytes = Read(path);
         Write(path, bytes.substr(0, bytes.size() / 2));
       }},
      {"garbage", [](const std::string& path) { Write(path, "not a stream"); }},
      {"other record fields",
       [](const std::string& path) {
         auto file = binser::CreateAtomicFile(path);
         ASSERT_TRUE(file);
         OlderStubsData older{{"a", "b"}};
         ASSERT_FALSE(binser::WriteStream(**file, older, 2, true));
         ASSERT_FALSE((*file)->Close());
       }},
  };
  Load("8.3", StubSource::kBuilt);
  for (const auto& c : cases) {
    ResetStubMemo();
    log_.clear();
    c.damage(Paths("8.3").data);
    const BuiltStubs rebuilt = Load("8.3", StubSource::kBuilt);
    EXPECT_NE(rebuilt.index->Lookup("each"), nullptr) << c.name;
    EXPECT_FALSE(log_.empty()) << c.name;
    ResetStubMemo();
    Load("8.3", StubSource::kDiskCache);
  }
}

TEST_F(StubStore, MakesLocaleFromLocaleFunctions) {
  const BuiltStubs b = Load("8.3", StubSource::kBuilt);
  const std::string intl = stub_dir_ + "/intl/intl.php";
  auto locale = b.index->Lookup("Locale");
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(locale->kind, symbols::SymbolKind::kClass);
  EXPECT_EQ(locale->file, intl);
  EXPECT_FALSE(locale->pos);  // the file has no "class Locale"
  auto name = b.index->Lookup("locale::getdisplayname");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->fqcn, "Locale::getDisplayName");
  EXPECT_EQ(name->owner_fqcn, "Locale");
  EXPECT_TRUE(name->is_static);
  EXPECT_EQ(name->params.size(), 2u);
  EXPECT_EQ(name->return_type, "string|false");
  EXPECT_EQ(name->pos, b.index->Lookup("locale_get_display_name")->pos);
  EXPECT_NE(b.index->Lookup("Locale::getDefault"), nullptr);
  size_t methods = b.index->MembersOf("Locale").size();
  EXPECT_EQ(methods, 2u);  // nothing for locale_ itself, nothing for collator_
}

TEST_F(StubStore, LeavesADeclaredLocaleAlone) {
  Write(fs::path(stub_dir_) / "intl/intl.php",
        "<?php\nfunction locale_get_default(): string {}\nclass Locale {\n"
        "    public static function getDefault(): string {}\n}\n");
  const BuiltStubs b = Load("8.3", StubSource::kBuilt);
  EXPECT_EQ(b.index->LookupAll("Locale").size(), 1u);
  EXPECT_EQ(b.index->MembersOf("Locale").size(), 1u);
  ASSERT_TRUE(b.index->Lookup("Locale")->pos);
  EXPECT_EQ(b.index->Lookup("Locale")->pos->StartLine, 3);
}

TEST_F(StubStore, ClearRemovesFilesAndMemo) {
  Write(cache_dir_ / "other-cache.json", "{}");
  const BuiltStubs first = Load("8.3", StubSource::kBuilt);
  Load("8.4", StubSource::kBuilt);
  ClearStubCaches();
  EXPECT_FALSE(fs::exists(Paths("8.3").manifest));
  EXPECT_FALSE(fs::exists(Paths("8.4").data));
  EXPECT_TRUE(fs::exists(cache_dir_ / "other-cache.json"));
  const BuiltStubs again = Load("8.3", StubSource::kBuilt);
  EXPECT_NE(first.index, again.index);
}

TEST_F(StubStore, MissingDirectoryFailsAndIsNotRemembered) {
  StubSource source;
  auto missing = LoadStubIndex(root_.string() + "/nowhere", "8.3", &source);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
  EXPECT_FALSE(fs::exists(Paths("8.3").manifest));
}

TEST_F(StubStore, WithoutCacheDirectoryBuildsEveryProcess) {
  Write(root_ / "file", "x");
  ::setenv("PHPQUENRIX_CACHE_DIR", (root_ / "file" / "sub").c_str(), 1);
  Load("8.3", StubSource::kBuilt);
  Load("8.3", StubSource::kMemo);
  ResetStubMemo();
  Load("8.3", StubSource::kBuilt);
}

TEST_F(StubStore, ConcurrentLoadsShareOneBuild) {
  std::vector<BuiltStubs> got(8);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
      threads.emplace_back([&, i] {
        auto loaded = LoadStubIndex(stub_dir_, i % 2 == 0 ? "8.3" : "8.4");
        if (loaded) got[i] = *loaded;
      });
    }
  }
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NE(got[i].index, nullptr);
    EXPECT_EQ(got[i].index, got[i % 2].index);
  }
  EXPECT_NE(got[0].index, got[1].index);
  size_t builds = 0;
  for (const std::string& line : log_) builds += line.starts_with("built the stubs") ? 1 : 0;
  EXPECT_EQ(builds, 2u);
}

}  // namespace
}  // namespace phpq::stubs
