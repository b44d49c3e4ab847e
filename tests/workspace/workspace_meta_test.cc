/*
 * Checks that argument-based type overrides and template rules reach a workspace from a
 * .phpstorm.meta.php file and from doc tags in indexed code. Each test lays out a temporary
 * project, opens a workspace on it and calls RefreshMetaRules, without which the meta file has no
 * effect. The cache tests open further workspaces on the same tree, since a new workspace shows
 * whether rules are read back from the cache or built again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside_tree.h"
#include "parsecache/parse_text.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

using testing::TempTree;

// The overrides cover an argument given by index, a function without an index, and a filter with a
// return type. "Upper" differs from the doc tag "upper" in kCode by letter case alone, so the two
// sources collide.
constexpr char kMeta[] = R"(<?php
namespace PHPSTORM_META {
  override(\Factory::make(0), map(['a' => \A::class]));
  override(\make_any(), map(['b' => \B::class]));
  override(\Tessary::filter(), map(['Upper' => ['return' => 'string']]));
}
)";

constexpr char kCode[] = R"(<?php
class Ext {
  /** @tessary-filter upper Capitals */
  public function upper($s) {}
  /**
   * @tessary-function pad Pads a text
   */
  public function pad($s, $n = 1) {}
  /** @tessary-function spread */
  public function spread($first, ...$rest) {}
  /** @tessary-block cache Caches the body */
  public function cache($key) {}
  /** @tessary-filter plain */
  public function plain() {}
}
)";

// The code is parsed and indexed directly here, so the doc tags are available without a scan of
// the project.
std::shared_ptr<Workspace> Open(const TempTree& t, bool with_code) {
  auto ws = Workspace::Create(t.root(), kDefaultPHPVersion);
  EXPECT_TRUE(ws);
  if (with_code) {
    const std::string path = t.Write("src/Ext.php", kCode);
    auto parsed = parsecache::ParseText(std::string(kCode));
    (*ws)->Symbols().IndexFileTree(path, parsed->root);
  }
  return *ws;
}

TEST(WorkspaceMetaTest, OverridesAndTemplateRules) {
  TempTree t;
  const std::string meta = t.Write(".phpstorm.meta.php", kMeta);
  auto ws = Open(t, true);
  EXPECT_EQ(ws->CurrentMetaRules(), nullptr);
  EXPECT_FALSE(ws->OverrideType("Factory::make", 0, "a"));
  ws->RefreshMetaRules();
  ASSERT_NE(ws->CurrentMetaRules(), nullptr);
  EXPECT_EQ(ws->MetaFiles(), std::vector<std::string>{meta});

  struct Case {
    const char* function;
    int64_t index;
    const char* value;
    const char* type;  // null: not found
  };
  // "Factory::make(0)" applies to argument 0 alone, so index 1 finds nothing. "make_any()" names
  // no index and matches at 0 and at 3. Function names match in any letter case, and a value
  // missing from the map, such as "z", gives no type.
  const Case cases[] = {
      {"Factory::make", 0, "a", "A"},     {"factory::MAKE", 0, "a", "A"},
      {"Factory::make", 1, "a", nullptr}, {"Factory::make", 0, "z", nullptr},
      {"make_any", 0, "b", "B"},          {"make_any", 3, "b", "B"},
  };
  for (const Case& c : cases) {
    auto type = ws->OverrideType(c.function, c.index, c.value);
    if (c.type == nullptr) {
      EXPECT_FALSE(type) << c.function << " " << c.index;
    } else {
      ASSERT_TRUE(type) << c.function << " " << c.index;
      EXPECT_EQ(type->TypeString(), c.type);
    }
  }

  const auto filters = ws->TessaryFilterRules();
  // The meta file's "Upper" comes first and hides the doc tag "upper", so two filters remain out
  // of three declarations.
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, "Upper");
  EXPECT_EQ(filters[0].return_type, "string");
  EXPECT_EQ(filters[1].name, "plain");
  EXPECT_EQ(filters[1].description, "");
  const auto functions = ws->TessaryFunctionRules();
  ASSERT_EQ(functions.size(), 2u);
  // The description is built from the signature: "$" is dropped, defaults are kept, and a variadic
  // parameter gets its dots after the name. The tag's text follows a dash if there is one.
  EXPECT_EQ(functions[0].name, "pad");
  EXPECT_EQ(functions[0].description, "pad(s, n = 1) - Pads a text");
  EXPECT_TRUE(functions[0].params.empty());
  EXPECT_EQ(functions[1].description, "spread(first, rest...)");
  const auto blocks = ws->TessaryBlockRules();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].keyword, "cache");
  EXPECT_EQ(blocks[0].description, "Caches the body") << "block tags keep their text";
}

TEST(WorkspaceMetaTest, WithoutMetaFileOnlyDocTags) {
  TempTree t;
  auto ws = Open(t, true);
  // With no meta file present, the location is still the path in the project root.
  EXPECT_EQ(ws->MetaLocation(), t.Path(".phpstorm.meta.php"));
  ws->RefreshMetaRules();
  EXPECT_TRUE(ws->MetaFiles().empty());
  EXPECT_FALSE(ws->OverrideType("Factory::make", 0, "a"));
  const auto filters = ws->TessaryFilterRules();
  ASSERT_EQ(filters.size(), 2u);
  // With no "Upper" from a meta file to hide it, the doc tag's filter appears with its signature
  // and text.
  EXPECT_EQ(filters[0].name, "upper");
  EXPECT_EQ(filters[0].description, "upper(s) - Capitals");

  // The location is looked up again on each call, so a file that appears later under resources is
  // found.
  t.Write("resources/.phpstorm.meta.php", kMeta);
  EXPECT_EQ(ws->MetaLocation(), t.Path("resources/.phpstorm.meta.php"));
}

TEST(WorkspaceMetaTest, CacheFollowsLockAndMetaFile) {
  TempTree t;
  t.Write("composer.lock", "{}");
  t.Write(".phpstorm.meta.php", kMeta);
  auto ws = Open(t, false);
  ws->RefreshMetaRules();
  ASSERT_TRUE(ws->OverrideType("make_any", 0, "b"));

  // A fresh workspace reads the cached rules while nothing changed: an edit
  // that keeps the file's time is not seen.
  const std::string edited = R"(<?php
namespace PHPSTORM_META { override(\make_any(), map(['c' => \C::class])); })";
  t.Write(".phpstorm.meta.php", edited);
  // The fixed time differs from the one the first workspace saw, so its cached rules no longer
  // apply and "c" is found.
  t.SetTime(".phpstorm.meta.php", 1000);
  auto first = Open(t, false);
  first->RefreshMetaRules();
  EXPECT_TRUE(first->OverrideType("make_any", 0, "c")) << "the meta file's time changed";

  auto cached = Open(t, false);
  // The old text returns under the same time. Finding "c", which is no longer in the file, proves
  // that the rules came from the cache.
  t.Write(".phpstorm.meta.php", kMeta);
  t.SetTime(".phpstorm.meta.php", 1000);
  cached->RefreshMetaRules();
  EXPECT_TRUE(cached->OverrideType("make_any", 0, "c")) << "served from the cache";

  // The meta file is untouched in this step. The changed lock file alone makes the cache stale,
  // and the rebuild finds "b" from the text now on disk.
  t.Write("composer.lock", "{\"changed\":true}");
  auto after_lock = Open(t, false);
  after_lock->RefreshMetaRules();
  EXPECT_TRUE(after_lock->OverrideType("make_any", 0, "b")) << "a new lock file rebuilds";
}

TEST(WorkspaceMetaTest, WithoutLockFileNoCacheIsWritten) {
  TempTree t;
  t.Write(".phpstorm.meta.php", kMeta);
  auto ws = Open(t, false);
  ASSERT_TRUE(ws->CacheFiles());
  ws->RefreshMetaRules();
  EXPECT_TRUE(ws->OverrideType("make_any", 0, "b"));
  // The directory is kept from the first workspace and checked again after the second, which works
  // because both share one root.
  const std::string dir = ws->CacheFiles()->dir();
  EXPECT_FALSE(std::filesystem::exists(dir + "/meta_rules.json"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/meta_rules.bin"));
  // Once there is one, the rules are cached.
  t.Write("composer.lock", "{}");
  Open(t, false)->RefreshMetaRules();
  EXPECT_TRUE(std::filesystem::exists(dir + "/meta_rules.json"));
}

}  // namespace
}  // namespace phpq::workspace
