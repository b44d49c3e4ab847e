// The document lifecycle on a fake clock with recording steps: one analysis
// per burst of edits, saves, closes, stale passes, the routing of package
// files by the two vendor settings, changes on disk, and the three
// comparisons that re-analyse the other open documents.
#include "lsp/projects/document_lifecycle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsp/document_paths.h"
#include "lsp/projects/projects.h"
#include "tests/lsp/projects/fixture_tree.h"

namespace phpq::lsp::projects {
namespace {

using std::chrono::milliseconds;

// Stands in for the real steps and turns each recorded call into one line of text, so a test can
// compare the kind, order and number of calls. Paths are cut down to the part below the fixture's
// root.
class RecordingSteps final : public DocumentSteps {
 public:
  // The version is part of the line, which lets a test tell an analysis of the latest text from
  // one of an older text.
  void DiagnoseAndPublish(const ProjectPtr&, const DocumentToPublish& doc,
                          bool syntax_only) override {
    Add(std::string(syntax_only ? "syntax " : "publish ") + Name(doc.key) + " v" +
        std::to_string(doc.version));
  }
  void PublishEmptyDiagnostics(std::string_view uri) override {
    Add("empty " + Name(UriToPath(uri)));
  }
  void RediagnoseFromDisk(const ProjectPtr&, std::string_view, std::string_view path) override {
    Add("disk " + Name(std::string(path)));
  }
  void PublishComposerDiagnostics(std::string_view, std::string_view path, std::string_view,
                                  bool saved) override {
    Add(std::string(saved ? "composer-saved " : "composer ") + Name(std::string(path)));
  }
  void SendEmptyTodos(std::string_view uri) override { Add("todos " + Name(UriToPath(uri))); }
  void RefreshCodeLenses() override {}
  void RefreshSemanticTokens(std::string_view, uint64_t, std::string_view, int) override {
    Add("tokens");
  }

  void Add(std::string line) {
    // Steps can arrive from background tasks as well as from the test's own thread, so both ends
    // of the record take the lock.
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    // Taking also empties the record, so each check sees only what was recorded since the one
    // before it.
    return std::exchange(lines_, {});
  }
  // Without the semantic-token refreshes.
  std::vector<std::string> TakePublished() {
    std::vector<std::string> out;
    // This empties the whole record, token refreshes included; they are dropped, not kept for a
    // later Take.
    for (std::string& line : Take()) {
      if (line != "tokens") out.push_back(std::move(line));
    }
    return out;
  }
  std::string root;

 private:
  std::string Name(const std::string& path) const {
    // With the root /t, /t/mono/src/App.php becomes mono/src/App.php, the one extra character
    // being the slash. A path outside the root stays whole.
    return path.starts_with(root) ? path.substr(root.size() + 1) : path;
  }
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Runs the real document store, projects and lifecycle on a clock that moves only when a test
// advances it. The steps, the refresh pass and the publisher are replaced by recorders that write
// into one list, so the order across them can be checked too. The helpers Open, Change, Save and
// Close play the part of an editor session, and each of them updates the store before it calls the
// lifecycle.
class DocumentLifecycleTest : public ::testing::Test {
 protected:
  DocumentLifecycleTest()
      : tree_("lifecycle-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())),
        clock_(std::make_shared<base::ManualClock>()),
        timers_(std::make_shared<base::Timers>(clock_)),
        documents_(timers_.get()),
        projects_(documents_, nullptr) {}

  void SetUp() override {
    ::setenv("PHPQ_PROJECT_REFRESH_DEBOUNCE_MS", "0", 1);
    steps_.root = tree_.root();
    projects_.SetWorkspaceFolders({tree_.Path("mono")});
    // The refresh pass is replaced by a line in the record, so the tests see that a refresh was
    // asked for without one being carried out.
    projects_.refresher().SetPassFunction([this](const RefreshPass& pass) {
      steps_.Add("refresh " + pass.root_path.substr(tree_.root().size() + 1));
    });
    // Analyses of the other open documents come through this publisher and are recorded as
    // republish, which sets them apart from the publish lines of the document that was edited.
    projects_.SetPublisher([this](const ProjectPtr&, const DocumentToPublish& doc) {
      steps_.Add("republish " + doc.key.substr(tree_.root().size() + 1));
    });
    lifecycle().SetSteps(&steps_);
    // A change waits 700 ms for its analysis. The tests go up to that edge: 699 ms after the last
    // change nothing has run, one more and it has.
    lifecycle().SetDelays(milliseconds(700), milliseconds(500));
    auto opened = projects_.registry().GetOrCreate(tree_.Path("mono"), "8.2");
    ASSERT_TRUE(opened.workspace);
    project_ = opened.workspace;
    projects_.EnsureProjectStarted(project_);
    // Indexing runs on real threads, not on the manual clock, so this waits in real time, with a
    // minute as the limit.
    ASSERT_TRUE(projects_.WaitProjectReady(
        project_, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    projects_.Join();
    // Whatever the start of the project recorded is thrown away, so that each test begins with an
    // empty record.
    steps_.Take();
  }
  void TearDown() override {
    ::unsetenv("PHPQ_PROJECT_REFRESH_DEBOUNCE_MS");
    // The work is ended here and not left to the destructors: steps_ is declared after projects_
    // and so destroyed before it, while the lifecycle and both callbacks still point to it.
    projects_.Stop();
    projects_.Join();
    projects_.CloseAll();
  }

  DocumentLifecycle& lifecycle() { return projects_.lifecycle(); }
  std::string Uri(const std::string& path) const { return PathToUri(path); }
  // What the session does: the store first, then the lifecycle.
  void Open(const std::string& path, const std::string& text) {
    documents_.StoreOpenText(path, text);
    lifecycle().Opened(path, Uri(path));
  }
  void Change(const std::string& path, const std::string& text) {
    documents_.StoreOpenText(path, text);
    lifecycle().Changed(path, Uri(path));
  }
  void Save(const std::string& path) {
    // Read before the mark is cleared below, since the lifecycle is told whether the save met an
    // edit that was not analysed yet. Stopping the change timer keeps that edit from being
    // analysed a second time after the save.
    const bool had_pending = documents_.IsPending(path);
    documents_.StopChangeTimer(path);
    documents_.StopSaveTimer(path);
    documents_.ClearPending(path);
    lifecycle().Saved(path, Uri(path), had_pending, std::nullopt);
  }
  void Close(const std::string& path) {
    documents_.CloseDocument(path);
    lifecycle().Closed(path, Uri(path));
  }
  void Advance(milliseconds by) {
    // Moving the clock makes due timers fire; the flush then waits for the work they started, so
    // the record can be read right after this returns.
    clock_->Advance(by);
    lifecycle().Flush();
  }
  void WriteFile(const std::string& path, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next call looks at it.
    std::ofstream(path, std::ios::trunc) << text;
  }
  bool Declares(const std::string& path, std::string_view name) const {
    // Asks the mono project only; a file that belongs to another project has to be looked up
    // there.
    for (const auto& s : project_->SymbolsForFile(path)) {
      if (s->name == name) return true;
    }
    return false;
  }

  testing::FixtureTree tree_;
  // The order of these members matters: the timers are built on the clock, the store on the timers
  // and the projects on the store, and they are destroyed the other way round.
  std::shared_ptr<base::ManualClock> clock_;
  std::shared_ptr<base::Timers> timers_;
  DocumentStore documents_;
  Projects projects_;
  RecordingSteps steps_;
  ProjectPtr project_;
};

TEST_F(DocumentLifecycleTest, TwoChangesThenTheTimerGiveOneAnalysisOfTheLatest) {
  const std::string app = tree_.Path("mono/src/App.php");
  Open(app, "<?php\nclass App {}\n");
  // The open is analysed at once, without the clock moving; only changes wait.
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"publish mono/src/App.php v1"});
  Change(app, "<?php\nclass App {}\nfunction one() {}\n");
  // Declared at once, before the debounce.
  EXPECT_TRUE(Declares(app, "one"));
  Advance(milliseconds(400));
  Change(app, "<?php\nclass App {}\nfunction one() {}\nfunction two() {}\n");
  // The first change would have been due at 700 ms. The second came at 400 and started the wait
  // anew, so at 1099 ms nothing has run; the next millisecond brings the one analysis, of version
  // 3.
  Advance(milliseconds(699));
  EXPECT_TRUE(steps_.TakePublished().empty());
  EXPECT_TRUE(documents_.IsPending(app));
  Advance(milliseconds(1));
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"publish mono/src/App.php v3"});
  EXPECT_FALSE(documents_.IsPending(app));
  // The first change's timer was replaced, not merely delayed, so no later pass turns up.
  Advance(milliseconds(5000));
  EXPECT_TRUE(steps_.TakePublished().empty());
}

TEST_F(DocumentLifecycleTest, AStalePassPublishesNothingAndLeavesTheNewerPending) {
  const std::string app = tree_.Path("mono/src/App.php");
  Open(app, "<?php\nclass App {}\n");
  steps_.Take();
  Change(app, "<?php\nclass App {}\n// a\n");
  // A newer text whose pass was not scheduled yet: the older pass is stale.
  documents_.StoreOpenText(app, "<?php\nclass App {}\n// b\n");
  // The new mark outdates the one set by the change above. When that change's timer fires, its
  // pass finds a newer mark, publishes nothing and must not clear a mark that is not its own.
  const uint64_t newer = documents_.MarkPending(app);
  Advance(milliseconds(700));
  EXPECT_TRUE(steps_.TakePublished().empty());
  EXPECT_TRUE(documents_.IsPending(app));
  // Clearing works with the mark's own number, and this one is still the latest, so the document
  // stops being pending.
  documents_.ClearPendingIf(app, newer);
  EXPECT_FALSE(documents_.IsPending(app));
}

TEST_F(DocumentLifecycleTest, SaveWhilePendingForcesTheDeclarationsThenClears) {
  const std::string app = tree_.Path("mono/src/App.php");
  Open(app, "<?php\nclass App {}\n");
  steps_.Take();
  // A syntax error that hides the class: the index keeps it.
  const std::string broken = "<?php\nclas App {\n";
  Change(app, broken);
  // The edit alone does not remove the class, because the broken text would hide a declaration
  // that the index knows. The save below takes the text as it is, and then the class goes.
  EXPECT_TRUE(Declares(app, "App"));
  EXPECT_TRUE(documents_.IsPending(app));
  WriteFile(app, broken);
  Save(app);
  // Moves on by the full delay of the change, so its timer would have shown up here as a second
  // publish of v2.
  Advance(milliseconds(700));
  // Only the save's pass ran: the change timer was stopped.
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"publish mono/src/App.php v2"});
  EXPECT_FALSE(Declares(app, "App"));
  EXPECT_FALSE(documents_.IsPending(app));
}

TEST_F(DocumentLifecycleTest, CloseWhilePendingPublishesNothing) {
  const std::string app = tree_.Path("mono/src/App.php");
  Open(app, "<?php\nclass App {}\n");
  steps_.Take();
  Change(app, "<?php\nclass App {}\n$x = 1;\n");
  Close(app);
  // The edit reached the index; the close takes it back to the disk's text.
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"disk mono/src/App.php"});
  // Longer than both delays, so a timer that had survived the close would have fired by now.
  Advance(milliseconds(2000));
  EXPECT_TRUE(steps_.TakePublished().empty());
}

TEST_F(DocumentLifecycleTest, AChangeBackToTheDiskTextIsHandledAsASave) {
  const std::string app = tree_.Path("mono/src/App.php");
  Open(app, "<?php\nclass App {}\n");
  Change(app, "<?php\nclass App {}\n// x\n");
  Change(app, "<?php\nclass App {}\n");
  steps_.Take();
  Advance(milliseconds(700));
  // Both changes lie within one delay, so version 2 is never analysed, and the text going back to
  // what was opened does not suppress the pass for version 3.
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"publish mono/src/App.php v3"});
}

// An open takes the index's declarations as they are only when the index
// holds the opened text from disk; any other text is indexed: one of the
// same size, a longer one, or a text written behind the index's back. The
// disk's text after another one finds the index holding it again, since the
// close went back to the disk.
TEST_F(DocumentLifecycleTest, AnOpenReindexesUnlessTheIndexHoldsTheOpenedTextFromDisk) {
  const std::string app = tree_.Path("mono/src/App.php");
  const std::string disk = "<?php\nclass App {}\n";
  struct Step {
    const char* what;
    std::string on_disk, opened, declared, gone;
  };
  // The steps build on each other, since each starts from the index that the close before it left
  // behind. Xyz is as long as App, so comparing sizes alone would wrongly keep App in the second
  // step.
  const Step steps[] = {
      {"the disk text", disk, disk, "App", ""},
      {"another text of the same size", disk, "<?php\nclass Xyz {}\n", "Xyz", "App"},
      {"the disk text after it", disk, disk, "App", "Xyz"},
      {"a longer text", disk, "<?php\nclass App {}\nclass Two {}\n", "Two", ""},
      {"the text written behind the index", "<?php\nclass Qrs {}\n", "<?php\nclass Qrs {}\n", "Qrs",
       "App"},
  };
  // Written only when it changes: the same text written again would give
  // the file another time, which alone makes the open index it.
  std::string written = disk;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The assignment inside the call keeps written in step with the file, so only the last step
    // really writes.
    if (step.on_disk != written) WriteFile(app, written = step.on_disk);
    Open(app, step.opened);
    EXPECT_TRUE(Declares(app, step.declared));
    // An empty name means that this step has nothing that should have disappeared.
    if (!step.gone.empty()) EXPECT_FALSE(Declares(app, step.gone));
    // Required of both ways to open: a file taken from the index as it stands needs its flow scope
    // just as a newly indexed one does.
    EXPECT_TRUE(project_->FlowScopeFor(app));
    Close(app);
    steps_.Take();
  }
}

// Closing a document with unsaved edits takes the index back to the disk's
// text, diagnosed from disk; a close without edits re-indexes nothing.
TEST_F(DocumentLifecycleTest, ClosingWithoutSavingGoesBackToTheDiskText) {
  const std::string app = tree_.Path("mono/src/App.php");
  const std::string disk = "<?php\nclass App {}\n";
  WriteFile(app, disk);
  Open(app, disk);
  steps_.Take();
  Close(app);
  // Not even an empty list of diagnostics is sent here, because for a project's own file nothing
  // changed between open and close.
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{});

  Open(app, disk);
  Change(app, "<?php\nclass Edited {}\n");
  // Lets the edit's analysis finish first, so this close meets an edited document that is no
  // longer pending, unlike the close in the test above that interrupts a waiting change.
  Advance(milliseconds(700));
  ASSERT_TRUE(Declares(app, "Edited"));
  steps_.Take();
  Close(app);
  EXPECT_TRUE(Declares(app, "App"));
  EXPECT_FALSE(Declares(app, "Edited"));
  const std::vector<std::string> closed = steps_.TakePublished();
  // Only the line of this file is asked for; further lines, such as those for other documents,
  // would not fail the test.
  EXPECT_NE(std::find(closed.begin(), closed.end(), "disk mono/src/App.php"), closed.end());
}

TEST_F(DocumentLifecycleTest, PackageFilesFollowTheTwoVendorSettings) {
  const std::string file = tree_.Path("mono/vendor/acme/inplace/src/InPlace.php");
  const std::string text = "<?php\nclass InPlace {}\n";
  struct Case {
    bool enable_vendor, for_open;
    std::vector<std::string> open, change, save, close;
  };
  const std::string name = "mono/vendor/acme/inplace/src/InPlace.php";
  const Case cases[] = {
      {false, false, {"empty " + name}, {}, {"empty " + name}, {"empty " + name, "todos " + name}},
      {false, true, {"publish " + name}, {}, {}, {"empty " + name, "todos " + name}},
      {true, false, {"empty " + name}, {}, {}, {"empty " + name, "todos " + name}},
      {true, true, {"publish " + name}, {}, {}, {"empty " + name, "todos " + name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enable_vendor) + std::to_string(c.for_open));
    projects_.SetVendorDiagnostics(c.enable_vendor, c.for_open);
    Open(file, text);
    std::vector<std::string> opened = steps_.TakePublished();
    // The version counts on across the cases.
    for (std::string& line : opened) line = line.substr(0, line.find(" v"));
    EXPECT_EQ(opened, c.open);
    Change(file, text + "// x\n");
    Advance(milliseconds(700));
    EXPECT_EQ(steps_.TakePublished(), c.change);
    WriteFile(file, text + "// x\n");
    Save(file);
    Advance(milliseconds(500));
    std::vector<std::string> saved;
    for (std::string& line : steps_.TakePublished()) {
      // The table covers the steps only, so lines that came through the publisher are left out.
      if (!line.starts_with("republish")) saved.push_back(std::move(line));
    }
    EXPECT_EQ(saved, c.save);
    Close(file);
    EXPECT_EQ(steps_.TakePublished(), c.close);
    // Puts the first text back on disk, so that the next case starts from the same file.
    WriteFile(file, text);
  }
}

TEST_F(DocumentLifecycleTest, WatchedFilesByTypeOpenStateAndComposerPlace) {
  const std::string app = tree_.Path("mono/src/App.php");
  const std::string added = tree_.Path("mono/src/Added.php");
  Open(app, "<?php\nclass App {}\n");
  steps_.Take();
  // Changed on disk while open: the editor's text rules.
  lifecycle().WatchedFilesChanged({{Uri(app), kFileChanged}});
  EXPECT_TRUE(steps_.TakePublished().empty());
  // Created and changed while closed: indexed from disk.
  WriteFile(added, "<?php\nclass Added {}\n");
  lifecycle().WatchedFilesChanged({{Uri(added), kFileCreated}});
  EXPECT_TRUE(Declares(added, "Added"));
  // Added brings a new declaration, so the open App.php is analysed again. The rewrite below only
  // adds a comment: the file itself is diagnosed from disk, but App.php is left alone.
  EXPECT_EQ(steps_.TakePublished(),
            (std::vector<std::string>{"disk mono/src/Added.php", "republish mono/src/App.php"}));
  WriteFile(added, "<?php\nclass Added {}\n// same declarations\n");
  lifecycle().WatchedFilesChanged({{Uri(added), kFileChanged}});
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"disk mono/src/Added.php"});
  // Deleted: forgotten, the others re-analysed (its TODO list goes through
  // the TODO discovery).
  std::filesystem::remove(added);
  lifecycle().WatchedFilesChanged({{Uri(added), kFileDeleted}});
  EXPECT_FALSE(Declares(added, "Added"));
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"republish mono/src/App.php"});
  // The deletion of an open document is processed too.
  std::filesystem::remove(app);
  // A change on disk is ignored while the document is open, but a deletion is not: the
  // declarations go although the editor still holds the text.
  lifecycle().WatchedFilesChanged({{Uri(app), kFileDeleted}});
  EXPECT_FALSE(Declares(app, "App"));
  EXPECT_TRUE(steps_.TakePublished().empty());
  // composer.lock at the root refreshes the project; elsewhere it does not.
  WriteFile(tree_.Path("mono/composer.lock"), "{}");
  WriteFile(tree_.Path("mono/src/composer.lock"), "{}");
  lifecycle().WatchedFilesChanged({{Uri(tree_.Path("mono/src/composer.lock")), kFileChanged},
                                   {Uri(tree_.Path("mono/composer.lock")), kFileChanged}});
  // The refresh runs in the background, so it has to be waited for before the record is read. Both
  // lock files were in one batch, and exactly one refresh comes out.
  projects_.refresher().Join();
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"refresh mono"});
}

TEST_F(DocumentLifecycleTest, APackageInstalledFromALocalDirectoryFollowsItsSource) {
  // mono/packages/foo is installed into mono/app through a link below its
  // vendor directory, as a Composer path repository does.
  std::filesystem::create_directories(tree_.Path("mono/packages/foo/src"));
  std::filesystem::create_directories(tree_.Path("mono/app/vendor/composer"));
  std::filesystem::create_directories(tree_.Path("mono/app/vendor/acme"));
  // The target is relative to the folder of the link: three levels up from mono/app/vendor/acme is
  // mono, which gives mono/packages/foo.
  std::filesystem::create_directory_symlink("../../../packages/foo",
                                            tree_.Path("mono/app/vendor/acme/foo"));
  WriteFile(tree_.Path("mono/app/composer.json"), "{}");
  // The install path counts from vendor/composer, so ../acme/foo is the link made above, and
  // through it Acme\Foo is looked for in src/Foo.php.
  WriteFile(tree_.Path("mono/app/vendor/composer/installed.json"),
            R"({"packages":[{"name":"acme/foo","version":"dev-main","install-path":"../acme/foo",)"
            R"("autoload":{"psr-4":{"Acme\\":"src/"}}}]})");
  const std::string source = tree_.Path("mono/packages/foo/src/Foo.php");
  WriteFile(source, "<?php\nnamespace Acme;\nclass Foo {}\n");
  // Opened only now, after the link and the list of packages are on disk, since the start of the
  // project reads them.
  auto opened = projects_.registry().GetOrCreate(tree_.Path("mono/app"), "8.2");
  ASSERT_TRUE(opened.workspace);
  const ProjectPtr app = opened.workspace;
  projects_.EnsureProjectStarted(app);
  ASSERT_TRUE(
      projects_.WaitProjectReady(app, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  ASSERT_TRUE(app->LookupSymbol("Acme\\Foo"));
  // The source file has one mirror, the path through the link. Without it the events below would
  // not reach the app project.
  ASSERT_EQ(projects_.mirrors().MirrorsOf(source).size(), 1u);

  WriteFile(source, "<?php\nnamespace Acme;\nclass Bar {}\n");
  // The event names the file in packages, never the path below vendor; the lookups in app show
  // that it was carried over to the mirror.
  lifecycle().WatchedFilesChanged({{Uri(source), kFileChanged}});
  EXPECT_TRUE(app->LookupSymbol("Acme\\Bar"));
  EXPECT_FALSE(app->LookupSymbol("Acme\\Foo"));

  std::filesystem::remove(source);
  lifecycle().WatchedFilesChanged({{Uri(source), kFileDeleted}});
  EXPECT_FALSE(app->LookupSymbol("Acme\\Bar"));
}

TEST_F(DocumentLifecycleTest, EachComparisonReanalysesTheOthersExactlyWhenItChanges) {
  const std::string app = tree_.Path("mono/src/App.php");
  const std::string other = tree_.Path("mono/src/Other.php");
  const std::string base = "<?php\nclass App {}\n";
  // The second document has to be indexed and open before the cases start, because only open
  // documents are analysed again, and its line is the one looked for.
  WriteFile(other, "<?php\nclass Other {}\n");
  lifecycle().WatchedFilesChanged({{Uri(other), kFileCreated}});
  Open(other, "<?php\nclass Other {}\n");
  Open(app, base);
  steps_.Take();
  const struct {
    const char* what;
    std::string text;
    bool reanalyses;
  } cases[] = {
      {"a comment at the end", base + "// note\n", false},
      {"a declaration", base + "// note\nfunction f() {}\n", true},
      {"a global write", base + "// note\nfunction f() {}\n$g = 1;\n", true},
      {"a global read", base + "// note\nfunction f() {}\n$g = 1;\necho $g;\n", false},
      {"a call", base + "// note\nfunction f() {}\n$g = 1;\necho $g;\nf();\n", true},
      {"nothing new", base + "// note\nfunction f() {}\n$g = 1;\necho $g;\nf();\n// end\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Change(app, c.text);
    Advance(milliseconds(700));
    const std::vector<std::string> lines = steps_.TakePublished();
    const bool republished =
        std::find(lines.begin(), lines.end(), "republish mono/src/Other.php") != lines.end();
    EXPECT_EQ(republished, c.reanalyses);
    // The edited document itself is analysed exactly once per case, whether or not the others
    // follow.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "publish mono/src/App.php v" + std::to_string(documents_.VersionOf(app))),
              1);
  }
}

// A project whose index pass waits for its packages until Release.
class IndexingProject {
 public:
  IndexingProject(Projects& projects, const std::string& root) {
    auto opened = projects.registry().GetOrCreate(root, "8.2");
    project = opened.workspace;
    // Its start is spent here, so that only this pass indexes it.
    project->RunStartupOnce([] {});
    // Set before the pass starts; otherwise the pass could run through without waiting, and the
    // project would be ready before the test opens its document.
    project->SetInferenceAwaitsVendor(true);
    // The lambda holds its own shared pointer, so the project stays alive for as long as the pass
    // runs.
    pass.RunLong([p = project] { (void)p->EnsureIndexed({}); });
  }
  void Release() {
    // Marking the packages as ready lets the pass go on, and the wait returns once it has ended,
    // so after Release the project is indexed.
    project->MarkVendorReady();
    pass.Wait();
  }
  ProjectPtr project;
  base::TaskGroup pass{base::Lane::kIndexing};
};

TEST_F(DocumentLifecycleTest, OpenedWhileIndexingSyntaxFirstThenFull) {
  IndexingProject indexing(projects_, tree_.Path("loose/a"));
  const std::string a = tree_.Path("loose/a/A.php");
  Open(a, "<?php\nclass A {}\n");
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"syntax loose/a/A.php v1"});
  // Shows that the syntax pass came while the index was still being built, not after a quick
  // finish.
  EXPECT_FALSE(indexing.project->IndexDone()->Fired());
  indexing.Release();
  lifecycle().Flush();
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"publish loose/a/A.php v1"});
}

TEST_F(DocumentLifecycleTest, OpenedWhileIndexingWaitsForNestedProjectsBeforeTheFullAnalysis) {
  std::filesystem::create_directories(tree_.Path("loose/a/pkg"));
  WriteFile(tree_.Path("loose/a/pkg/P.php"), "<?php\nclass P {}\n");
  // Opened before the outer project and held back on its own, so the test decides in which order
  // the two become ready.
  IndexingProject nested(projects_, tree_.Path("loose/a/pkg"));
  IndexingProject indexing(projects_, tree_.Path("loose/a"));
  const std::string a = tree_.Path("loose/a/A.php");
  Open(a, "<?php\nclass A extends P {}\n");
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"syntax loose/a/A.php v1"});
  indexing.Release();
  // Its own project is ready, the nested one is not: no full analysis yet.
  std::this_thread::sleep_for(milliseconds(300));
  // That something does not happen cannot be waited for, so the test gives it some real time; the
  // manual clock has no part in this.
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{});
  nested.Release();
  lifecycle().Flush();
  EXPECT_EQ(steps_.TakePublished(), std::vector<std::string>{"publish loose/a/A.php v1"});
}

TEST_F(DocumentLifecycleTest, EditedWhileIndexingTheChangePublishesInstead) {
  IndexingProject indexing(projects_, tree_.Path("loose/a"));
  const std::string a = tree_.Path("loose/a/A.php");
  Open(a, "<?php\nclass A {}\n");
  Change(a, "<?php\nclass A {}\nclass A2 {}\n");
  indexing.Release();
  lifecycle().Flush();
  // The full analysis that the open was waiting for gives way to the change: version 1 appears
  // only as syntax and version 2 once in full, although the clock never moved.
  EXPECT_EQ(steps_.TakePublished(),
            (std::vector<std::string>{"syntax loose/a/A.php v1", "publish loose/a/A.php v2"}));
  bool declared = false;
  // Looks in the indexing project itself, because Declares asks mono. The second class shows that
  // the edit made during indexing was not overwritten by the older text.
  for (const auto& symbol : indexing.project->SymbolsForFile(a)) declared |= symbol->name == "A2";
  EXPECT_TRUE(declared);
}

TEST_F(DocumentLifecycleTest, ComposerManifestIsCheckedOnOpenChangeAndSave) {
  const std::string manifest = tree_.Path("mono/composer.json");
  Open(manifest, "{}");
  Change(manifest, "{\"require\": {}}");
  WriteFile(manifest, "{\"require\": {}}");
  Save(manifest);
  Close(manifest);
  // One line for each of the four calls, in their order, and without moving the clock: a change to
  // the manifest is checked at once, not after the delay for PHP files. Only the save is marked as
  // saved, and the close clears the list.
  EXPECT_EQ(
      steps_.TakePublished(),
      (std::vector<std::string>{"composer mono/composer.json", "composer mono/composer.json",
                                "composer-saved mono/composer.json", "empty mono/composer.json"}));
}

}  // namespace
}  // namespace phpq::lsp::projects
