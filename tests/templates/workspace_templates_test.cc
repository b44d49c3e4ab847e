/*
 * Runs a real workspace over a folder on disk and checks where it looks for templates, how long it
 * keeps its index and what an invalidation throws away. The fixture gives each test an empty
 * folder, which Write fills and Root names. Files written after the index was built show up only
 * once InvalidateTemplateIndex has been called. The same call also clears the cached index and
 * project rules held under that root outside the workspace, which the last test checks.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "templates/php_variables.h"
#include "templates/registrations.h"
#include "templates/template_index.h"
#include "workspace/workspace.h"

namespace phpq::templates {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed at its end.
class WorkspaceTemplatesTest : public testing::Test {
 protected:
  // Process id and test name together keep parallel runs apart. The folder is removed before it is
  // created, because an interrupted run may have left files under the same name.
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("phpq-ws-templates-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Missing parent folders are created first, since opening the file would fail without them. The
  // stream is a temporary, so the file is closed and complete when the call returns.
  void Write(const std::string& rel, const std::string& text) {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string Root() const { return dir_.string(); }

  fs::path dir_;
};

// Names are compared exactly, so callers pass the lower-case form that the index lists.
bool HasTemplate(const TemplateIndexPtr& index, const std::string& name) {
  for (const std::string& n : TemplateNames(index.get())) {
    if (n == name) return true;
  }
  return false;
}

TEST_F(WorkspaceTemplatesTest, TemplateRoots) {
  // Without a project root there is nowhere to look, and the list is empty.
  workspace::Workspace none("", "");
  EXPECT_TRUE(none.TessaryTemplateRoots().empty());

  workspace::Workspace ws(Root(), "");
  EXPECT_EQ(ws.TessaryTemplateRoots(), std::vector<std::string>{Root()});
  // A file of that name is no template folder.
  Write("templates", "not a folder");
  EXPECT_EQ(ws.TessaryTemplateRoots(), std::vector<std::string>{Root()});
  // The file has to go first: Write could not create a folder of the same name beside it.
  fs::remove(dir_ / "templates");
  Write("templates/page.tpl", "{{ a }}");
  // The "templates" folder comes before the root that contains it, so a file in it is named
  // relative to that folder, as "home" is in the next test.
  EXPECT_EQ(ws.TessaryTemplateRoots(), (std::vector<std::string>{Root() + "/templates", Root()}));
  // Names come from the first root that holds the file.
  EXPECT_EQ(TemplateRootsOf(&ws), ws.TessaryTemplateRoots());
}

TEST_F(WorkspaceTemplatesTest, IndexIsKeptUntilInvalidated) {
  Write("templates/home.tpl", "{{ title }}");
  workspace::Workspace ws(Root(), "");
  const TemplateIndexPtr first = ws.TessaryIndex();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(HasTemplate(first, "home"));
  EXPECT_EQ(ws.TessaryIndex(), first);
  EXPECT_EQ(TemplateIndexFor(&ws), first);  // the workspace's own comes first

  Write("templates/emails/Welcome.tpl", "Hi {{ name }}");
  EXPECT_EQ(ws.TessaryIndex(), first);  // nothing is read again before an invalidation
  ws.InvalidateTemplateIndex();
  const TemplateIndexPtr second = ws.TessaryIndex();
  ASSERT_NE(second, nullptr);
  // The old index is still held by first, so the new one cannot reuse its address and the pointer
  // comparison means something.
  EXPECT_NE(second, first);
  EXPECT_TRUE(HasTemplate(second, "home"));
  // The name is the path below the templates folder, lower-cased and without its extension.
  EXPECT_TRUE(HasTemplate(second, "emails/welcome"));
  // An index already handed out is not updated; invalidation leads to a new one, and holders of
  // the old keep what they had.
  EXPECT_FALSE(HasTemplate(first, "emails/welcome"));
}

TEST_F(WorkspaceTemplatesTest, InvalidationDropsTheSharedCaches) {
  workspace::Workspace ws(Root(), "");
  // The index is put straight into the shared cache, without asking the workspace for its own, so
  // the later check concerns the shared cache alone.
  ASSERT_TRUE(CacheTemplateIndex(Root(), NewTemplateIndex(), TemplateIndexGeneration(Root())));
  const ProjectRulesPtr rules = ProjectRulesOf(&ws);
  EXPECT_EQ(ProjectRulesOf(&ws), rules);
  const uint64_t generation = TemplateIndexGeneration(Root());
  ws.InvalidateTemplateIndex();
  EXPECT_EQ(CachedTemplateIndex(Root()), nullptr);
  // The raised generation also turns away builds that began before the invalidation and finish
  // after it.
  EXPECT_GT(TemplateIndexGeneration(Root()), generation);
  EXPECT_NE(ProjectRulesOf(&ws), rules);  // collected afresh
}

}  // namespace
}  // namespace phpq::templates
