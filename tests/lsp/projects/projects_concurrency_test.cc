// The projects' background work under threads: one start however many ask,
// a stop while projects load, a refresh beside edits, and the indexing
// session of several projects.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/sched/task_group.h"
#include "lsp/projects/projects.h"
#include "tests/lsp/projects/fixture_tree.h"

namespace phpq::lsp::projects {
namespace {

// States arrive from the projects' background threads while the test thread reads them, so each
// access to states_ goes through mu_.
class RecordedEvents final : public ProjectEvents {
 public:
  void SendIndexingState(const IndexingState& state) override {
    std::lock_guard lock(mu_);
    states_.push_back(state);
  }
  // Hands out a copy, so a caller can walk the states while background work goes on appending to
  // the original.
  std::vector<IndexingState> States() const {
    std::lock_guard lock(mu_);
    return states_;
  }
  // Takes its snapshot through States(), which locks. Locking mu_ here as well would deadlock,
  // because std::mutex is not recursive.
  size_t Count(std::string_view mode, std::string_view phase) const {
    size_t n = 0;
    for (const IndexingState& s : States()) n += s.mode == mode && s.phase == phase;
    return n;
  }

 private:
  mutable std::mutex mu_;
  std::vector<IndexingState> states_;
};

// Registers the project without starting it; the tests start it themselves. EXPECT_TRUE does not
// end the test, so after a failed open the caller still goes on, with a null pointer.
ProjectPtr Open(Projects& projects, const std::string& root) {
  auto opened = projects.registry().GetOrCreate(root, "8.2");
  EXPECT_TRUE(opened.workspace) << root;
  return opened.workspace;
}

TEST(ProjectsConcurrencyTest, SixteenThreadsStartAProjectOnce) {
  testing::FixtureTree tree("start-once");
  DocumentStore documents;
  RecordedEvents events;
  Projects projects(documents, &events);
  const ProjectPtr project = Open(projects, tree.Path("mono"));
  ASSERT_TRUE(project);
  {
    // The inner scope destroys the group before Join and the counts below. The lambdas capture by
    // reference, which holds because projects and project are declared outside this scope.
    base::TaskGroup threads(base::Lane::kInteractive);
    for (int i = 0; i < 16; ++i) threads.RunLong([&] { projects.EnsureProjectStarted(project); });
  }
  // The start goes on in the background after EnsureProjectStarted returns, so the counts and the
  // index are settled only once Join is through.
  projects.Join();
  EXPECT_EQ(projects.StartedCount(), 1u);
  // One indexing task: one TODO session.
  EXPECT_EQ(events.Count(kModeTodos, kPhaseBegin), 1u);
  EXPECT_EQ(events.Count(kModeTodos, kPhaseEnd), 1u);
  EXPECT_TRUE(project->IsReady());
  EXPECT_FALSE(project->SymbolsForFile(tree.Path("mono/src/App.php")).empty());
  projects.CloseAll();
}

TEST(ProjectsConcurrencyTest, StopWhileLoadingTellsTheReporterAndSendsNothingAfter) {
  testing::FixtureTree tree("stop");
  DocumentStore documents;
  // An open document gives a start something to publish. Without it the empty published list at
  // the end would prove nothing.
  documents.StoreOpenText(tree.Path("mono/src/App.php"), "<?php\nclass App {}\n");
  RecordedEvents events;
  Projects projects(documents, &events);
  std::vector<std::string> published;
  std::mutex published_mu;
  projects.SetPublisher([&](const ProjectPtr&, const DocumentToPublish& doc) {
    // The publisher can be called from background threads, hence the lock.
    std::lock_guard lock(published_mu);
    published.push_back(doc.key);
  });
  const std::vector<ProjectPtr> list = {Open(projects, tree.Path("mono")),
                                        Open(projects, tree.Path("loose"))};
  // The total of 2 matches the two projects started below, each of which has to step the reporter
  // once.
  auto reporter = projects.NewIndexingProgress(kModeWorkspace, 2, nullptr);
  ASSERT_TRUE(reporter);
  // Stopping comes before the starts, so both meet projects that are already stopped. They must
  // still step the reporter: a skipped step would leave completed below 2 and the session would
  // never finish.
  projects.Stop();
  // The new reporter may have sent its start state already, so the test compares with this count
  // and not with zero.
  const size_t sent_before = events.States().size();
  for (const ProjectPtr& p : list) projects.StartProject(p, reporter);
  projects.Join();
  EXPECT_EQ(reporter->completed(), 2);
  EXPECT_TRUE(reporter->finished());
  EXPECT_EQ(events.States().size(), sent_before);
  EXPECT_TRUE(published.empty());
  projects.CloseAll();
}

TEST(ProjectsConcurrencyTest, StopBesideRunningStartsSendsNothingAfterIt) {
  testing::FixtureTree tree("stop-beside");
  DocumentStore documents;
  RecordedEvents events;
  Projects projects(documents, &events);
  auto reporter = projects.NewIndexingProgress(kModeWorkspace, 2, nullptr);
  // Unlike the test above, the work is already under way when Stop comes. How far each project
  // gets differs from run to run, so no particular states are expected.
  projects.StartProject(Open(projects, tree.Path("mono")), reporter);
  projects.StartProject(Open(projects, tree.Path("loose")), reporter);
  projects.Stop();
  // Read after Stop has returned. What was sent earlier varies, but the number must not grow while
  // Join waits for the rest.
  const size_t sent_at_stop = events.States().size();
  projects.Join();
  EXPECT_EQ(events.States().size(), sent_at_stop);
  // A project cut short by the stop counts as completed too.
  EXPECT_EQ(reporter->completed(), 2);
  projects.CloseAll();
}

TEST(ProjectsConcurrencyTest, DocumentEditedDuringRefreshIsNotPublished) {
  testing::FixtureTree tree("refresh");
  DocumentStore documents;
  const std::string edited = tree.Path("mono/src/App.php");
  const std::string kept = tree.Path("loose/tools/run.php");
  const std::string other = tree.Path("loose/a/A.php");
  documents.StoreOpenText(edited, "<?php\nclass App {}\n");
  documents.StoreOpenText(kept, "<?php\necho 1;\n");
  documents.StoreOpenText(other, "<?php\nclass A {}\n");
  Projects projects(documents, nullptr);
  // The test opens no project itself. The refresh has to find one for each open document from
  // these folders, and the registry lookup of loose further down relies on that.
  projects.SetWorkspaceFolders({tree.Path("mono"), tree.Path("loose")});
  // The projects' own refreshes after indexing publish too: only this
  // thread's refresh counts here.
  const std::thread::id self = std::this_thread::get_id();
  // Needs no mutex: the publisher drops calls from other threads, so this set is touched by the
  // test thread alone.
  std::set<std::string> published;
  projects.SetPublisher([&](const ProjectPtr&, const DocumentToPublish& doc) {
    if (std::this_thread::get_id() == self) published.insert(doc.key);
  });
  // The edit comes from another thread while the refresh holds the parse.
  projects.SetAfterRefreshParse([&](const std::string& key) {
    // The hook runs with the key of each parsed document; the other two pass through unedited and
    // are published.
    if (key != edited) return;
    // The group lives inside the callback, so the new text is stored between the parse and the
    // publication. The parse then belongs to the old text, class App, while the document already
    // says App2, and publishing it would show stale results.
    base::TaskGroup editor(base::Lane::kInteractive);
    editor.RunLong([&] { documents.StoreOpenText(edited, "<?php\nclass App2 {}\n"); });
  });
  projects.RefreshOpenDocuments(nullptr, nullptr);
  EXPECT_EQ(published, (std::set<std::string>{kept, other}));

  // With a project, only its documents; with a skip set, not those.
  published.clear();
  projects.SetAfterRefreshParse(nullptr);
  const ProjectPtr loose = projects.registry().Get(tree.Path("loose"));
  ASSERT_TRUE(loose);
  const std::set<std::string> skip = {other};
  // Of the three open documents, mono/src/App.php belongs to another project and loose/a/A.php is
  // in the skip set, which leaves loose/tools/run.php.
  projects.RefreshOpenDocuments(loose, &skip);
  EXPECT_EQ(published, (std::set<std::string>{kept}));
  // The publisher captures locals that are declared after projects and so are destroyed before it.
  // The background work has to end here, while they still exist.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
}

TEST(ProjectsConcurrencyTest, TwoProjectsShareOneIndexingSession) {
  testing::FixtureTree tree("session");
  DocumentStore documents;
  RecordedEvents events;
  Projects projects(documents, &events);
  // Atomic because the callback can run on whichever background thread completes the session.
  std::atomic<int> released{0};
  auto reporter = projects.NewIndexingProgress(kModeWorkspace, 2, [&] { ++released; });
  ASSERT_TRUE(reporter);
  projects.StartProject(Open(projects, tree.Path("mono")), reporter);
  projects.StartProject(Open(projects, tree.Path("loose")), reporter);
  projects.Join();
  std::vector<IndexingState> workspace;
  for (const IndexingState& s : events.States()) {
    if (s.mode == kModeWorkspace) workspace.push_back(s);
  }
  // One start, one progress for each of the two projects and one finish make 4. The assertion is
  // fatal because the lines below index into the list.
  ASSERT_EQ(workspace.size(), 4u);
  EXPECT_EQ(workspace[0].phase, kPhaseStart);
  EXPECT_EQ(workspace[0].total, 2);
  EXPECT_EQ(workspace[0].session_id, "workspace-1");
  // Either project may be done first, so the roots are compared as a set, while the completed
  // counts must still come in order: 1, then 2.
  std::set<std::string> roots;
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(workspace[i].phase, kPhaseProgress);
    EXPECT_EQ(workspace[i].completed, static_cast<int64_t>(i));
    roots.insert(workspace[i].current_root);
  }
  EXPECT_EQ(roots, (std::set<std::string>{tree.Path("mono"), tree.Path("loose")}));
  EXPECT_EQ(workspace[3].phase, kPhaseFinish);
  EXPECT_EQ(workspace[3].completed, 2);
  // The release callback belongs to the session and not to a project, so it runs once for the two
  // of them.
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(events.Count(kModeTodos, kPhaseBegin), 2u);
  // Ready with packages (mono) and without (loose).
  projects.registry().ForEach([](const ProjectPtr& p) { EXPECT_TRUE(p->IsReady()); });
  projects.CloseAll();
}

// The packages load beside the parse stage; the inference stage waits for
// them, so that no graph or edge is built without them.
TEST(ProjectsConcurrencyTest, InferenceWaitsForThePackages) {
  testing::FixtureTree tree("vendor-wait");
  // Built without Projects, so the test itself decides when the packages count as loaded.
  auto created = workspace::Workspace::CreateWithoutCache(tree.Path("mono"), "8.2");
  ASSERT_TRUE(created.has_value());
  const ProjectPtr project = *created;
  // Has to be set before the pass starts; set later, the pass could already be beyond the point
  // where it waits.
  project->SetInferenceAwaitsVendor(true);
  base::TaskGroup pass(base::Lane::kIndexing);
  // Runs on a thread of its own because the call blocks until MarkVendorReady. Made on the test
  // thread, it would wait for a mark that the same thread sets further down.
  pass.RunLong([&] { EXPECT_FALSE(project->EnsureIndexed({}).has_value()); });
  // The declarations are filed by the parse stage...
  const std::string app = tree.Path("mono/src/App.php");
  while (project->SymbolsForFile(app).empty()) std::this_thread::yield();
  // ...and the pass goes no further until the packages are in.
  EXPECT_FALSE(project->IndexDone()->Fired());
  EXPECT_FALSE(project->ReferencesDone()->Fired());
  project->MarkVendorReady();
  pass.Wait();
  EXPECT_TRUE(project->IndexDone()->Fired());
  // The references may still be in the making when the pass returns, so this waits for the event
  // and does not test Fired.
  project->ReferencesDone()->Wait();
}

TEST(IndexingProgressTest, EachItemCountsOnce) {
  std::vector<IndexingState> sent;
  int finished = 0;
  IndexingProgress progress(
      "reindex-1", "reindex", 3, [&](const IndexingState& s) { sent.push_back(s); }, nullptr,
      [&] { ++finished; });
  // With a total of 3, the first a gives 1, the second a is a duplicate and sends nothing, b gives
  // 2, and c gives 3 and then the finish. By the time d comes the session is over, so four states
  // are sent and not five.
  for (const char* item : {"a", "a", "b", "c", "d"}) progress.Step(item);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].completed, 1);
  EXPECT_EQ(sent[1].completed, 2);
  EXPECT_EQ(sent[2].completed, 3);
  EXPECT_EQ(sent[2].current_root, "c");
  EXPECT_EQ(sent[3].phase, kPhaseFinish);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(
      IndexingStateJson(sent[3]),
      R"({"sessionId":"reindex-1","mode":"reindex","phase":"finish","completed":3,"total":3})");
  // An unnamed item counts under a name of its own.
  IndexingProgress unnamed(
      "x-1", "x", 2, [&](const IndexingState& s) { sent.push_back(s); }, nullptr, nullptr);
  // If both blank names fell together into one, the second would be dropped as a duplicate and the
  // count would stop at 1.
  unnamed.Step("");
  unnamed.Step(" ");
  EXPECT_EQ(unnamed.completed(), 2);
}

}  // namespace
}  // namespace phpq::lsp::projects
