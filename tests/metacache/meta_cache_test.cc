/*
 * Saves meta rules to a data file and a manifest, loads them back, and checks when the pair counts
 * as valid. The manifest records the inputs (a lock file hash and four times) the rules were made
 * from, and a load with other inputs yields nothing rather than an error. Tests cover the round
 * trip, the matching of inputs, damaged or missing data, the write order and removal. A status
 * from saving or removing is true when the call failed, so ASSERT_FALSE on it demands success.
 */
#include "metacache/meta_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binser/type_names.h"

namespace phpq::metacache {
namespace {

namespace fs = std::filesystem;

// Builds a new but equal payload on each call, so a test can save one and compare the loaded rules
// with another.
MetaCachePayload Payload() {
  auto rules = std::make_shared<metafiles::MetaRules>();
  rules->overrides = {
      {"foo::make",
       0,
       {{"a", types::MakeClassType("A")}, {"b", types::MakeNullableType(types::IntType())}}}};
  rules->literal_rules = {{"f", 1, {"x", "y"}}};
  metafiles::TessaryFilter upper;
  upper.name = "upper";
  upper.params = {{"s", "''"}};
  rules->tessary_filters = {upper};
  return {rules, {"/p/.phpstorm.meta.php"}};
}

class MetaCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binser::RegisterTypeNames();
    dir_ = fs::temp_directory_path() /
           ("phpq_meta_cache_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The directory is named after the test, so a run that was cut short may have left files in
    // it; they are cleared before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Dir() const { return dir_.string(); }
  // Unwraps two layers: the outer result says whether loading failed, the inner optional whether a
  // usable cache was found. The outer one is expected to succeed here, so an invalid or damaged
  // cache must show as an empty optional.
  std::optional<MetaCachePayload> Load(const MetaCacheInputs& inputs) {
    auto loaded =
        LoadMetaCache(Dir(), inputs, [this](std::string_view line) { log_.emplace_back(line); });
    EXPECT_TRUE(loaded);
    return loaded ? std::move(*loaded) : std::nullopt;
  }
  fs::path dir_;
  std::vector<std::string> log_;
};

TEST_F(MetaCacheTest, SavedRulesLoadBack) {
  const MetaCacheInputs inputs{"hash", 10, 20, 30, 40};
  ASSERT_FALSE(SaveMetaCache(Dir(), Payload(), inputs));
  auto loaded = Load(inputs);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->rules);
  EXPECT_EQ(loaded->source_paths, Payload().source_paths);
  ASSERT_EQ(loaded->rules->overrides.size(), 1u);
  // A nullable type has to survive the round trip with its structure, which its printed form
  // shows.
  EXPECT_EQ(loaded->rules->overrides[0].map.at("b").TypeString(), "?int");
  EXPECT_EQ(loaded->rules->literal_rules, Payload().rules->literal_rules);
  EXPECT_EQ(loaded->rules->tessary_filters, Payload().rules->tessary_filters);
  EXPECT_TRUE(log_.empty());
}

TEST_F(MetaCacheTest, ValidityMatrix) {
  // In order: lock hash, lock time, installed time, autoload time, root meta time. Of the times,
  // the lock time alone treats a given 0 as a match for a different saved value; a root meta time
  // of 0 against the saved 40 is a mismatch.
  const MetaCacheInputs saved{"hash", 10, 20, 0, 40};
  ASSERT_FALSE(SaveMetaCache(Dir(), Payload(), saved));
  struct Case {
    const char* what;
    MetaCacheInputs given;
    bool valid;
  } cases[] = {
      {"same", saved, true},
      {"given lock time 0 accepts any", {"hash", 0, 20, 0, 40}, true},
      {"other lock time", {"hash", 11, 20, 0, 40}, false},
      {"other lock hash", {"other", 10, 20, 0, 40}, false},
      {"empty lock hash", {"", 10, 20, 0, 40}, false},
      {"installed time", {"hash", 10, 21, 0, 40}, false},
      {"autoload time 0 against a time", {"hash", 10, 20, 5, 40}, false},
      {"root meta time", {"hash", 10, 20, 0, 0}, false},
  };
  const std::string manifest = (dir_ / kManifestFile).string();
  for (const Case& c : cases) {
    EXPECT_EQ(MetaCacheValid(manifest, c.given), c.valid) << c.what;
    EXPECT_EQ(Load(c.given).has_value(), c.valid) << c.what;
    // A mismatch leaves the data file in place, which the later cases rely on, as they all read
    // the one saved cache.
    EXPECT_TRUE(fs::exists(dir_ / kDataFile)) << c.what;
  }
  // A manifest written with lock time 0 accepts any given lock time of 0.
  ASSERT_FALSE(SaveMetaCache(Dir(), Payload(), {"hash", 0, 0, 0, 0}));
  EXPECT_TRUE(MetaCacheValid(manifest, {"hash", 0, 0, 0, 0}));
  EXPECT_FALSE(MetaCacheValid(manifest, {"hash", 7, 0, 0, 0}));
  // Another format.
  std::ofstream(manifest) << R"({"format":2,"lock_hash":"hash","lock_mtime":0})";
  EXPECT_FALSE(MetaCacheValid(manifest, {"hash", 0, 0, 0, 0}));
  std::ofstream(manifest) << R"({"format":3,"lock_hash":"hash","lock_mtime":0})";
  // The times this manifest leaves out match a given 0.
  EXPECT_TRUE(MetaCacheValid(manifest, {"hash", 0, 0, 0, 0}));
  std::ofstream(manifest) << "not json";
  EXPECT_FALSE(MetaCacheValid(manifest, {"hash", 0, 0, 0, 0}));
}

TEST_F(MetaCacheTest, DamagedOrMissingDataFile) {
  const MetaCacheInputs inputs{"hash", 1, 0, 0, 0};
  ASSERT_FALSE(SaveMetaCache(Dir(), Payload(), inputs));
  const fs::path data = dir_ / kDataFile;
  // Half a file cannot be decoded. The load then deletes it and logs one line naming its path, so
  // the next load meets a missing file.
  fs::resize_file(data, fs::file_size(data) / 2);
  EXPECT_FALSE(Load(inputs));
  EXPECT_FALSE(fs::exists(data));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find(data.string()), std::string::npos);
  // Now missing: nothing, no error, no log.
  EXPECT_FALSE(Load(inputs));
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(MetaCacheTest, DataIsWrittenBeforeTheManifest) {
  // Puts a non-empty directory where the manifest belongs, so writing the manifest must fail.
  fs::create_directories(dir_ / kManifestFile / "blocked");
  binser::Status failed = SaveMetaCache(Dir(), Payload(), {"hash", 1, 0, 0, 0});
  ASSERT_TRUE(failed);
  // The data file is there although the save failed, which proves it came first. In the reverse
  // order, a save that stopped halfway could leave a new manifest vouching for old data.
  EXPECT_TRUE(fs::is_regular_file(dir_ / kDataFile));
}

TEST_F(MetaCacheTest, RemoveDeletesBothAndToleratesMissingFiles) {
  EXPECT_FALSE(RemoveMetaCache(Dir()));
  ASSERT_FALSE(SaveMetaCache(Dir(), Payload(), {"hash", 1, 0, 0, 0}));
  EXPECT_FALSE(RemoveMetaCache(Dir()));
  EXPECT_FALSE(fs::exists(dir_ / kDataFile));
  EXPECT_FALSE(fs::exists(dir_ / kManifestFile));
}

}  // namespace
}  // namespace phpq::metacache
