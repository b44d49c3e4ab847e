// Which project owns a document, over a fixture tree: the lookups of the
// projects library, file by file, after the editor's folders were opened
// as initialize opens them.
#include "lsp/projects/projects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lsp/projects/project_rules.h"
#include "tests/lsp/projects/fixture_tree.h"

namespace phpq::lsp::projects {
namespace {

// Opens and starts a project for each root of the fixture tree before a test body runs. The starts
// go on in the background, so a test that needs a finished index has to wait for it itself.
class ProjectsTest : public ::testing::Test {
 protected:
  ProjectsTest() : tree_("lookups"), projects_(documents_, nullptr) {}

  void SetUp() override {
    folders_ = {tree_.Path("mono"), tree_.Path("loose")};
    projects_.SetWorkspaceFolders(folders_);
    projects_.SetExtensionPath(tree_.Path("ext"));
    // The two folders expand to four roots, so four projects are registered: loose, loose/a,
    // loose/b and mono.
    for (const std::string& root : ExpandProjectRoots(folders_)) {
      auto opened = projects_.registry().GetOrCreate(root, "8.2");
      ASSERT_TRUE(opened.workspace);
      // A null reporter means these starts belong to no common indexing session.
      projects_.StartProject(opened.workspace, nullptr);
    }
  }
  // The order matters: Stop tells the background work to end, Join waits until it has, and only
  // then are the projects closed that the work was using.
  void TearDown() override {
    projects_.Stop();
    projects_.Join();
    projects_.CloseAll();
  }

  // Writes a missing project as "-", so that the tables can state "none" like any other answer.
  std::string Root(const ProjectPtr& project) const {
    return project ? Rel(project->ProjectRoot()) : "-";
  }
  // The prefix includes the slash, so a sibling directory whose name merely begins like the root
  // is not cut. A path outside the tree, and the empty string, come back unchanged.
  std::string Rel(const std::string& path) const {
    const std::string prefix = tree_.root() + "/";
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
  }
  // Keeps the order of the list, since the order of the answers is part of what the tests compare.
  std::vector<std::string> Roots(const std::vector<ProjectPtr>& list) const {
    std::vector<std::string> out;
    for (const ProjectPtr& p : list) out.push_back(Root(p));
    return out;
  }

  // Members are built in this order and destroyed in reverse. projects_ refers to documents_, so
  // it has to stay below it.
  testing::FixtureTree tree_;
  DocumentStore documents_;
  Projects projects_;
  std::vector<std::string> folders_;
};

TEST_F(ProjectsTest, ExpandProjectRoots) {
  std::vector<std::string> roots;
  for (const std::string& root : ExpandProjectRoots(folders_)) roots.push_back(Rel(root));
  // A folder with a manifest and PHP files alone; one without, with the
  // projects below it; sorted.
  EXPECT_EQ(roots, (std::vector<std::string>{"loose", "loose/a", "loose/b", "mono"}));
}

// One row of expected answers for one file. Projects and folders are written relative to the tree,
// as Rel shortens them.
struct FileCase {
  const char* file;
  const char* project;  // "-" for none
  // A guess is a path alone and needs no project behind it: outside/Out.php has the guess
  // "outside" while its project is "-".
  const char* guess;
  // Innermost first: loose/a/A.php gives loose/a, then loose.
  std::vector<std::string> containing;
  const char* preferred;
  std::vector<std::string> scope;
  const char* folder;  // "" for none
  bool vendor_excluded;
  bool library_excluded;
};

TEST_F(ProjectsTest, EachFileOfTheTree) {
  const std::vector<FileCase> cases = {
      {"mono/src/App.php", "mono", "mono", {"mono"}, "mono", {"mono"}, "mono", false, false},
      // The package's own manifest does not make it a project of its own.
      {"mono/packages/lib/src/Lib.php",
       "mono",
       "mono",
       {"mono"},
       "mono",
       {"mono"},
       "mono",
       false,
       false},
      // Dependencies are skipped on the way up.
      {"mono/vendor/acme/inplace/src/InPlace.php",
       "mono",
       "mono",
       {"mono"},
       "mono",
       {"mono"},
       "mono",
       true,
       true},
      {"loose/a/A.php",
       "loose/a",
       "loose/a",
       {"loose/a", "loose"},
       "loose/a",
       {"loose/a", "loose"},
       "loose",
       false,
       false},
      // No manifest on the way: the folder; its search takes in the
      // Composer projects below it.
      {"loose/tools/run.php",
       "loose",
       "loose",
       {"loose"},
       "loose",
       {"loose", "loose/a", "loose/b"},
       "loose",
       false,
       false},
      // Outside every folder: no project.
      {"outside/Out.php", "-", "outside", {}, "-", {}, "", false, false},
  };
  for (const FileCase& c : cases) {
    // All rows run through the same expectations, so a failure would not tell which file it
    // concerns without this.
    SCOPED_TRACE(c.file);
    const std::string path = tree_.Path(c.file);
    const ProjectPtr project = projects_.ProjectFor(path);
    EXPECT_EQ(Root(project), c.project);
    EXPECT_EQ(Rel(GuessProjectRoot(path, projects_.FolderHintFor(path))), c.guess);
    EXPECT_EQ(Roots(projects_.ProjectsContaining(path)), c.containing);
    EXPECT_EQ(Root(projects_.PreferredProjectFor(path)), c.preferred);
    // Takes the project found above. For the file outside every folder that is null, and the scope
    // comes back empty.
    EXPECT_EQ(Roots(projects_.SearchScope(path, project)), c.scope);
    EXPECT_EQ(Rel(projects_.WorkspaceFolderOf(path)), c.folder);
    EXPECT_EQ(projects_.IsExcludedVendorFile(path), c.vendor_excluded);
    EXPECT_EQ(projects_.IsExcludedLibraryFile(path), c.library_excluded);
  }
}

// Without a manifest or a folder, the guess takes the first directory up
// that holds other files, but never the home directory or the filesystem
// root: a file opened on its own would make a project of all of it.
TEST_F(ProjectsTest, AGuessedRootIsNeverTheHomeDirectory) {
  const char* saved = std::getenv("HOME");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  // Afterwards saved is only compared with null, to tell an unset variable from an empty one.
  const std::string old_home = saved != nullptr ? saved : "";
  // This file makes home a directory that holds other files, and so a candidate on the way up from
  // scratch.
  tree_.Write("home/notes.txt", "not PHP");
  tree_.Write("home/scratch/x.php", "<?php\n");
  tree_.Write("home/work/y.php", "<?php\n");
  tree_.Write("home/work/README", "not PHP");
  ::setenv("HOME", tree_.Path("home").c_str(), 1);
  // scratch holds nothing but x.php, so the search goes up to home. notes.txt would qualify it,
  // but it is the home directory now, and the guess falls back to the file's own directory.
  EXPECT_EQ(Rel(GuessProjectRoot(tree_.Path("home/scratch/x.php"), "")), "home/scratch");
  // README lies beside y.php, so the first directory already qualifies and the search never
  // reaches home.
  EXPECT_EQ(Rel(GuessProjectRoot(tree_.Path("home/work/y.php"), "")), "home/work");
  ::setenv("HOME", tree_.Path("elsewhere").c_str(), 1);
  // The same file with HOME pointing elsewhere: home is now an ordinary directory and notes.txt
  // makes it the guess. This shows that the first answer came from HOME and not from the shape of
  // the tree.
  EXPECT_EQ(Rel(GuessProjectRoot(tree_.Path("home/scratch/x.php"), "")), "home");
  // The environment belongs to the whole process, so later tests would see the changed value. A
  // variable that was unset is removed again, not set to an empty string.
  if (saved != nullptr) {
    ::setenv("HOME", old_home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(ProjectsTest, StubFilesHaveAProjectButAreLibraryFiles) {
  const std::string stub = tree_.Path("ext/share/phpquenrix/stubs/core/Core.php");
  EXPECT_TRUE(IsInStubsDir(tree_.Path("ext"), stub));
  EXPECT_TRUE(projects_.IsAllowedRoot(tree_.Path("ext/share/phpquenrix/stubs/core")));
  EXPECT_NE(projects_.ProjectFor(stub), nullptr);
  // The two exclusions part here: a stub counts as a library file although it lies in no vendor
  // directory. For the rows of the table above they give the same answer.
  EXPECT_TRUE(projects_.IsExcludedLibraryFile(stub));
  EXPECT_FALSE(projects_.IsExcludedVendorFile(stub));
}

TEST_F(ProjectsTest, EnclosingAndNestedProjects) {
  const ProjectPtr loose = projects_.registry().Get(tree_.Path("loose"));
  const ProjectPtr a = projects_.registry().Get(tree_.Path("loose/a"));
  ASSERT_TRUE(loose && a);
  // A project does not enclose itself: loose/a has loose alone above it, and loose has none.
  EXPECT_EQ(Roots(projects_.EnclosingProjects(a)), (std::vector<std::string>{"loose"}));
  EXPECT_EQ(Roots(projects_.EnclosingProjects(loose)), std::vector<std::string>{});
  EXPECT_EQ(Roots(projects_.NestedProjects(loose)),
            (std::vector<std::string>{"loose/a", "loose/b"}));
}

TEST_F(ProjectsTest, VendorFilesWhenDiagnosticsAskForThem) {
  const std::string file = tree_.Path("mono/vendor/acme/inplace/src/InPlace.php");
  // The first flag admits dependency files whether they are open or not; the second admits them
  // only while they are open.
  projects_.SetVendorDiagnostics(true, false);
  EXPECT_FALSE(projects_.IsExcludedVendorFile(file));
  projects_.SetVendorDiagnostics(false, true);
  EXPECT_TRUE(projects_.IsExcludedVendorFile(file));
  // Opening the file changes the answer with no change of settings, so the check looks at the open
  // documents each time it is called.
  documents_.StoreOpenText(file, "<?php\n");
  EXPECT_FALSE(projects_.IsExcludedVendorFile(file));
  EXPECT_FALSE(projects_.IsExcludedLibraryFile(file));
}

TEST_F(ProjectsTest, OpenDocumentKeepsItsRoot) {
  const std::string file = tree_.Path("loose/a/A.php");
  documents_.StoreOpenText(file, "<?php\n");
  // The lookup has a side effect that the next line checks: it notes the root it found with the
  // open document.
  ASSERT_EQ(Root(projects_.ProjectFor(file)), "loose/a");
  EXPECT_EQ(Rel(documents_.ProjectRootOf(file)), "loose/a");
  // A stored root that yields no project is forgotten.
  documents_.SetProjectRoot(file, tree_.Path("outside"));
  EXPECT_EQ(Root(projects_.ProjectFor(file)), "loose/a");
  // The same lookup also stores the root it found anew, replacing the one that led nowhere.
  EXPECT_EQ(Rel(documents_.ProjectRootOf(file)), "loose/a");
}

TEST(ProjectRulesTest, PreferredProjectOfAListWithoutManifest) {
  // PreferredProject is a template that asks its elements for ProjectRoot() and nothing more here,
  // so a bare struct stands in for a workspace.
  struct P {
    std::string root;
    const std::string& ProjectRoot() const { return root; }
  };
  const auto first = std::make_shared<P>(P{"/nowhere/a/b"});
  const auto second = std::make_shared<P>(P{"/nowhere/a"});
  // Neither root has a manifest to decide by, so the first entry of the list is taken.
  EXPECT_EQ(PreferredProject(std::vector<std::shared_ptr<P>>{first, second}), first);
  EXPECT_EQ(PreferredProject(std::vector<std::shared_ptr<P>>{}), nullptr);
}

TEST(ProjectRulesTest, ProjectConfigFileNames) {
  EXPECT_TRUE(IsProjectConfigFileName("PHPQuenrix.json"));
  EXPECT_TRUE(IsProjectConfigFileName(".phpquenrix.json"));
  EXPECT_FALSE(IsProjectConfigFileName("composer.json"));
}

TEST_F(ProjectsTest, ReapplyVendorSettingsTouchesOnlyDocumentsUnderADependencyDirectory) {
  const std::string vendored = tree_.Path("mono/vendor/acme/inplace/src/InPlace.php");
  const std::string own = tree_.Path("mono/src/App.php");
  // The incomplete assignment is there on purpose: the errors expected at the end of this test
  // come from it.
  documents_.StoreOpenText(vendored, "<?php\nclass InPlace {}\n$a = ;\n");
  documents_.StoreOpenText(own, "<?php\nclass App {}\n");
  const ProjectPtr project = projects_.ProjectFor(vendored);
  ASSERT_TRUE(project);
  // The symbols are compared before and after the settings change, so the index has to be complete
  // first. The deadline turns a hang into a failure after a minute.
  ASSERT_TRUE(projects_.WaitProjectReady(
      project, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  // The starts' own re-publications are over.
  projects_.Join();
  std::vector<DocumentToPublish> published;
  // Set only after Join, so the list holds nothing but what the two calls below publish.
  projects_.SetPublisher(
      [&](const ProjectPtr&, const DocumentToPublish& doc) { published.push_back(doc); });
  // Both off: forgotten, diagnostics emptied.
  projects_.SetVendorDiagnostics(false, false);
  projects_.ReapplyVendorSettings();
  // Both documents are open, but App.php lies in no dependency directory and is left alone.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].key, vendored);
  // No parse comes with a document whose diagnostics are to be cleared.
  EXPECT_EQ(published[0].parsed, nullptr);
  EXPECT_TRUE(project->SymbolsForFile(vendored).empty());
  // On for open files: indexed from the stored text and published with it.
  published.clear();
  projects_.SetVendorDiagnostics(false, true);
  projects_.ReapplyVendorSettings();
  ASSERT_EQ(published.size(), 1u);
  ASSERT_TRUE(published[0].parsed);
  EXPECT_FALSE(published[0].parsed->errors.empty());
  EXPECT_FALSE(project->SymbolsForFile(vendored).empty());
}

}  // namespace
}  // namespace phpq::lsp::projects
