/*
 * Checks how entries get into a template index and how finished indexes are kept per project root.
 * The Add functions fill an index, and TemplateNames and the Find lookups read it back. The cache
 * under test outlives a single test, so each test uses a root of its own. A caller reads
 * TemplateIndexGeneration before it builds and hands that number to CacheTemplateIndex;
 * DropTemplateIndex changes the generation, so a build that overlaps a drop is refused.
 * TemplateIndexFor sits on top and picks between a workspace's own index, the cached one and a
 * fresh build.
 */
#include "templates/template_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::templates {
namespace {

// End follows from the name's length, read from e.Name because the parameter has already been
// moved from: Entry("card", 2) spans 2 to 6.
TemplateIndexEntry Entry(std::string name, int64_t start = 0, std::string file = "f") {
  TemplateIndexEntry e;
  e.Name = std::move(name);
  e.Start = start;
  e.End = start + static_cast<int64_t>(e.Name.size());
  e.File = std::move(file);
  return e;
}

TEST(TemplateIndexTest, AddOperations) {
  auto index = NewTemplateIndex();
  EXPECT_GT(index->CreatedAt, 0);
  // An empty name, or a macro name that is only "@", adds nothing, not even the template's key, so
  // the index still lists no templates.
  AddVariable(index.get(), "t", Entry(""));
  AddBlock(index.get(), "t", Entry(""));
  AddMacro(index.get(), "t", Entry("@"));
  EXPECT_TRUE(TemplateNames(index.get()).empty());
  AddVariable(nullptr, "t", Entry("x"));  // an absent index is fine

  // The empty string is a valid template key, and the three kinds of entry under it still count as
  // one template.
  AddVariable(index.get(), "", Entry("site"));
  AddBlock(index.get(), "", Entry("b"));
  AddMacro(index.get(), "", Entry("m"));
  EXPECT_EQ(TemplateNames(index.get()), std::vector<std::string>{""});

  // The leading "@" is dropped before storing, so both spellings share the key "card" and keep the
  // order they were added in. Template is filled from the argument, as Entry leaves it unset.
  AddMacro(index.get(), "t", Entry("@card", 1));
  AddMacro(index.get(), "t", Entry("card", 2));
  const auto* macros = index->Macros.Find("t")->Find("card");
  ASSERT_NE(macros, nullptr);
  ASSERT_EQ(macros->size(), 2u);
  EXPECT_EQ((*macros)[0].Name, "card");
  EXPECT_EQ((*macros)[0].Template, "t");

  // Variables are grouped under the lower-case name, while each entry keeps its own spelling.
  AddVariable(index.get(), "t", Entry("User", 1));
  AddVariable(index.get(), "t", Entry("user", 2));
  const auto* users = index->Variables.Find("t")->Find("user");
  ASSERT_EQ(users->size(), 2u);
  EXPECT_EQ((*users)[0].Name, "User");
  EXPECT_EQ((*users)[1].Name, "user");

  // A reference alone makes its template known. Names come in the order they were first added, not
  // sorted: "t" stands before "r".
  AddReference(index.get(), "r", {"extends", "t", 0, 1, "", {}});
  EXPECT_EQ(TemplateNames(index.get()), (std::vector<std::string>{"", "t", "r"}));
  EXPECT_TRUE(TemplateNames(nullptr).empty());
}

TEST(TemplateIndexCacheTest, StoreLookUpDrop) {
  const std::string root = "/cache-test/a";
  EXPECT_EQ(CachedTemplateIndex(root), nullptr);
  EXPECT_EQ(CachedTemplateIndex(""), nullptr);
  TemplateIndexPtr index = NewTemplateIndex();
  EXPECT_FALSE(CacheTemplateIndex("", index, 0));
  EXPECT_FALSE(CacheTemplateIndex(root, nullptr, 0));
  EXPECT_TRUE(CacheTemplateIndex(root, index, TemplateIndexGeneration(root)));
  EXPECT_EQ(CachedTemplateIndex(root), index);
  DropTemplateIndex(root);
  DropTemplateIndex("");
  EXPECT_EQ(CachedTemplateIndex(root), nullptr);
}

// A build that began before a drop must not store its index after it.
TEST(TemplateIndexCacheTest, StaleBuildStoresNothing) {
  const std::string root = "/cache-test/b";
  const uint64_t before = TemplateIndexGeneration(root);
  DropTemplateIndex(root);  // the workspace invalidates while the build runs
  EXPECT_FALSE(CacheTemplateIndex(root, NewTemplateIndex(), before));
  EXPECT_EQ(CachedTemplateIndex(root), nullptr);
  // The refusal is not lasting: a build that reads the generation after the drop can store its
  // index.
  EXPECT_TRUE(CacheTemplateIndex(root, NewTemplateIndex(), TemplateIndexGeneration(root)));
}

// Its fields are changed between calls so that one object can stand for each source in turn; a
// null own index means the workspace has none.
class FakeWorkspace : public TemplateWorkspace {
 public:
  std::string root;
  TemplateIndexPtr own;
  const std::string& ProjectRoot() const override { return root; }
  TemplateIndexPtr TessaryIndex() const override { return own; }
};

TEST(TemplateIndexForTest, Sources) {
  EXPECT_NE(TemplateIndexFor(nullptr), nullptr);
  FakeWorkspace ws;
  ws.root = "/cache-test/c";
  TemplateIndexPtr cached = NewTemplateIndex();
  ASSERT_TRUE(CacheTemplateIndex(ws.root, cached, TemplateIndexGeneration(ws.root)));
  EXPECT_EQ(TemplateIndexFor(&ws), cached);
  ws.own = NewTemplateIndex();
  // The cached index is still stored for this root, so this shows that the workspace's own index
  // takes precedence over it.
  EXPECT_EQ(TemplateIndexFor(&ws), ws.own);
  ws.own = nullptr;
  ws.root = "/cache-test/none";
  const TemplateIndexPtr fresh = TemplateIndexFor(&ws);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(TemplateNames(fresh.get()).empty());
  EXPECT_EQ(CachedTemplateIndex(ws.root), fresh);  // built once, then kept
}

}  // namespace
}  // namespace phpq::templates
