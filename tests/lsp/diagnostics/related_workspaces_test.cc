// A file's inspections over the workspaces related to it: a nested project
// and the folder around it see each other's declarations, and a top-level
// symbol used only from another open workspace is not unused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "lsp/diagnostics/typed_inspection_pass.h"
#include "lsp/projects/projects.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace fs = std::filesystem;

class RelatedWorkspacesTest : public ::testing::Test {
 protected:
  RelatedWorkspacesTest() : projects_(documents_, nullptr) {}

  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("related-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    ::setenv("PHPQUENRIX_CACHE_DIR", (root_ + "/cache").c_str(), 1);
    // A folder without a manifest around a Composer project, and a second
    // folder of its own.
    Write("loose/a/composer.json", "{}");
    Write("loose/a/A.php",
          "<?php\nclass A { function f(): ToolThing { return new ToolThing(); } }\n");
    Write("loose/tools/Tool.php",
          "<?php\nclass ToolThing {}\nfunction only_from_elsewhere(): int { return 1; }\n"
          "$a = new A();\n");
    Write("elsewhere/composer.json", "{}");
    Write("elsewhere/caller.php", "<?php\n$n = only_from_elsewhere();\n");
    projects_.SetWorkspaceFolders({root_ + "/loose", root_ + "/elsewhere"});
    for (const char* root : {"loose", "loose/a", "elsewhere"}) {
      auto opened = projects_.registry().GetOrCreate(root_ + "/" + root, "8.3");
      ASSERT_TRUE(opened.workspace);
      opened.workspace->MarkVendorReady();
      ASSERT_FALSE(opened.workspace->EnsureIndexed({}).has_value());
    }
  }
  void TearDown() override {
    projects_.CloseAll();
    fs::remove_all(root_);
  }

  void Write(const std::string& rel, const std::string& text) {
    const fs::path path = fs::path(root_) / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  // The codes and messages the file gets from its project, over the
  // project's search scope when `related`.
  std::multiset<std::string> Findings(const std::string& rel, const std::string& project_root,
                                      bool related, bool registry) {
    const std::string path = root_ + "/" + rel;
    const projects::ProjectPtr project = projects_.registry().Get(root_ + "/" + project_root);
    EXPECT_NE(project, nullptr);
    if (project == nullptr) return {};
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto parsed = test::ParseForTest(text);
    TypeGraphRequest r;
    r.workspace = project.get();
    r.path = path;
    r.root = parsed->root;
    r.parsed = parsed;
    if (related) {
      for (const projects::ProjectPtr& p : projects_.SearchScope(path, project))
        if (p != project) r.others.push_back(p);
    }
    if (registry) r.registry = &projects_.registry();
    std::vector<DocumentDiagnostic> out;
    RunTypeAwareInspections(r, text, nullptr, &out);
    std::multiset<std::string> found;
    for (const DocumentDiagnostic& d : out) found.insert(d.code + ": " + d.message);
    return found;
  }

  std::string root_;
  DocumentStore documents_;
  projects::Projects projects_;
};

TEST_F(RelatedWorkspacesTest, ANestedProjectAndTheFolderAroundItSeeEachOther) {
  // The nested project's file: the folder's project holds it.
  EXPECT_TRUE(Findings("loose/a/A.php", "loose/a", false, true)
                  .contains("UndefinedClass: Undefined class 'ToolThing'"));
  EXPECT_FALSE(Findings("loose/a/A.php", "loose/a", true, true)
                   .contains("UndefinedClass: Undefined class 'ToolThing'"));
  // The folder's file: the nested Composer project lies under its root.
  EXPECT_TRUE(Findings("loose/tools/Tool.php", "loose", false, true)
                  .contains("UndefinedClass: Undefined class 'A'"));
  const std::multiset<std::string> outer = Findings("loose/tools/Tool.php", "loose", true, true);
  for (const std::string& f : outer) EXPECT_EQ(f.find("Undefined class"), std::string::npos) << f;
}

TEST_F(RelatedWorkspacesTest, ATopLevelSymbolUsedFromAnotherOpenWorkspaceIsUsed) {
  const auto unused = [](const std::multiset<std::string>& found) {
    int n = 0;
    for (const std::string& f : found)
      if (f.starts_with("UnusedTopLevelSymbol:") && f.find("only_from_elsewhere") != f.npos) ++n;
    return n;
  };
  EXPECT_EQ(unused(Findings("loose/tools/Tool.php", "loose", true, false)), 1);
  EXPECT_EQ(unused(Findings("loose/tools/Tool.php", "loose", true, true)), 0);
  EXPECT_EQ(unused(Findings("loose/tools/Tool.php", "loose", false, true)), 0);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
