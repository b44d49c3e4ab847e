// Project refreshes: the debounce and its setting, the merging of requests
// into one run per root, the run's indexing session, and a real refresh of
// a fixture project.
#include "lsp/projects/project_refresh.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "lsp/projects/projects.h"
#include "tests/lsp/projects/fixture_tree.h"

namespace phpq::lsp::projects {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Drives ProjectRefresher through its two entrances: ScheduleProjectRefresh, which waits out the
// debounce, and StartProjectRefresh, which does not. Most of the tests swap the real pass for
// RecordedPasses, so they can count passes, hold one open and read its force flag and generation,
// while a manual clock makes the delays exact. RecordedEvents collects the indexing states in the
// same way. Both recorders lock, since passes and events can arrive on other threads than the
// test's. The last test keeps the real pass and looks at the symbols and published documents it
// leaves behind.
class RecordedEvents final : public ProjectEvents {
 public:
  void SendIndexingState(const IndexingState& state) override {
    std::lock_guard lock(mu_);
    states_.push_back(state);
  }
  std::vector<IndexingState> States() const {
    std::lock_guard lock(mu_);
    return states_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<IndexingState> states_;
};

// The passes a refresher ran; a pass can be held until released.
class RecordedPasses {
 public:
  // The flag holds every pass that arrives before Release, not just the first; after Release no
  // pass is held again.
  explicit RecordedPasses(bool hold_first = false) : hold_(hold_first) {}
  // The pass is recorded before it blocks, so WaitForPasses(1) returns while that pass is still
  // running. Waiting gives up mu_, which lets the test read the list and call Release meanwhile.
  void operator()(const RefreshPass& pass) {
    std::unique_lock lock(mu_);
    passes_.push_back(pass);
    cv_.notify_all();
    cv_.wait(lock, [&] { return !hold_; });
  }
  void WaitForPasses(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return passes_.size() >= n; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    hold_ = false;
    cv_.notify_all();
  }
  // Returns a copy, so assertions can run without the lock.
  std::vector<RefreshPass> Passes() {
    std::lock_guard lock(mu_);
    return passes_;
  }

 private:
  std::mutex mu_;
  // Serves two conditions, a new pass and the release, hence notify_all: a single wakeup could
  // reach the wrong waiter.
  std::condition_variable cv_;
  bool hold_;
  std::vector<RefreshPass> passes_;
};

class ProjectRefreshTest : public ::testing::Test {
 protected:
  // A value inherited from the environment or set by a test would change the 7000 ms default that
  // other tests count on.
  void SetUp() override { ::unsetenv(std::string(kProjectRefreshDebounceEnv).c_str()); }
  void TearDown() override { ::unsetenv(std::string(kProjectRefreshDebounceEnv).c_str()); }
};

TEST_F(ProjectRefreshTest, DelaySettingTexts) {
  // Zero is a valid delay and differs from an unset variable. Surrounding spaces are accepted, but
  // negative numbers, empty text and trailing letters as in "12ms" fall back to 7000 ms.
  const struct {
    std::optional<std::string_view> text;
    milliseconds delay;
  } cases[] = {
      {std::nullopt, milliseconds(7000)}, {"0", milliseconds(0)},   {"-5", milliseconds(7000)},
      {"a word", milliseconds(7000)},     {"", milliseconds(7000)}, {" 250 ", milliseconds(250)},
      {"12ms", milliseconds(7000)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefreshDelayFrom(c.text), c.delay) << (c.text ? *c.text : "(unset)");
  }
  ::setenv(std::string(kProjectRefreshDebounceEnv).c_str(), " 250 ", 1);
  EXPECT_EQ(ProjectRefreshDelay(), milliseconds(250));
}

TEST_F(ProjectRefreshTest, TwoSchedulesASecondApartRefreshOnceSevenSecondsAfterTheSecond) {
  testing::FixtureTree tree("refresh-debounce");
  DocumentStore documents;
  Projects projects(documents, nullptr);
  auto clock = std::make_shared<base::ManualClock>();
  auto timers = std::make_shared<base::Timers>(clock);
  // Declared before the refresher and so destroyed after it, because the pass function holds a
  // reference to it.
  RecordedPasses passes;
  {
    ProjectRefresher refresher(projects, timers);
    refresher.SetPassFunction([&](const RefreshPass& p) { passes(p); });
    const std::string root = tree.Path("mono");
    refresher.ScheduleProjectRefresh(root, /*force=*/true);
    clock->Advance(seconds(1));
    // The trailing slash must not make this a second root; the recorded root_path has none.
    refresher.ScheduleProjectRefresh(root + "/");
    // The clock now stands at 7999 ms. Had the first schedule kept its own timer, it would have
    // fired at 7000; the second is due at 8000.
    clock->Advance(milliseconds(6999));
    // Lets a pass that started too early finish, so that the empty list below proves something.
    refresher.Join();
    EXPECT_TRUE(passes.Passes().empty());
    clock->Advance(milliseconds(1));
    passes.WaitForPasses(1);
    refresher.Join();
    // Gives a leftover timer time to show itself as a second pass.
    clock->Advance(seconds(30));
    refresher.Join();
  }
  const std::vector<RefreshPass> ran = passes.Passes();
  ASSERT_EQ(ran.size(), 1u);
  // The force of the first schedule survives its replacement by the second, and both together
  // count as one generation.
  EXPECT_TRUE(ran[0].force);
  EXPECT_EQ(ran[0].root_path, tree.Path("mono"));
  EXPECT_EQ(ran[0].generation, 1u);
}

TEST_F(ProjectRefreshTest, ZeroDelayStartsAtOnce) {
  testing::FixtureTree tree("refresh-zero");
  ::setenv(std::string(kProjectRefreshDebounceEnv).c_str(), "0", 1);
  DocumentStore documents;
  Projects projects(documents, nullptr);
  // The clock never advances, so the pass can only run if no timer is involved.
  auto timers = std::make_shared<base::Timers>(std::make_shared<base::ManualClock>());
  RecordedPasses passes;
  ProjectRefresher refresher(projects, timers);
  refresher.SetPassFunction([&](const RefreshPass& p) { passes(p); });
  refresher.ScheduleProjectRefresh(tree.Path("mono"));
  refresher.Join();
  EXPECT_EQ(passes.Passes().size(), 1u);
  EXPECT_EQ(timers->Pending(), 0u);
}

TEST_F(ProjectRefreshTest, StartDuringAPassRunsOneMorePassAndReleasesWaitersAfterIt) {
  testing::FixtureTree tree("refresh-merge");
  DocumentStore documents;
  RecordedEvents events;
  Projects projects(documents, &events);
  RecordedPasses passes(/*hold_first=*/true);
  ProjectRefresher refresher(projects, nullptr);
  refresher.SetPassFunction([&](const RefreshPass& p) { passes(p); });
  const std::string root = tree.Path("mono");
  auto first = refresher.StartProjectRefresh(root, /*wait=*/true);
  // The first pass must have begun before more requests arrive; otherwise they could merge into it
  // and only one pass would run.
  passes.WaitForPasses(1);
  auto second = refresher.StartProjectRefresh(root, /*wait=*/true, /*force=*/true);
  auto third = refresher.StartProjectRefresh(root, /*wait=*/false);
  EXPECT_EQ(third, nullptr);
  // Both signals stay unfired while the held pass is running.
  EXPECT_FALSE(first->Fired());
  EXPECT_FALSE(second->Fired());
  // Each start raised the generation, from 1 to 3, so the running pass is already outdated.
  EXPECT_FALSE(refresher.IsRefreshCurrent(passes.Passes()[0].root_key, 1));
  passes.Release();
  first->Wait();
  second->Wait();
  refresher.Join();
  const std::vector<RefreshPass> ran = passes.Passes();
  // Three requests make two passes: the second and third share the one that follows. It carries
  // the force of the second, though the third did not ask for it, and the latest generation, 3.
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_FALSE(ran[0].force);
  EXPECT_TRUE(ran[1].force);
  EXPECT_EQ(ran[1].generation, 3u);
  EXPECT_TRUE(refresher.IsRefreshCurrent(ran[1].root_key, 3));
  EXPECT_EQ(refresher.CurrentRefreshGeneration(ran[1].root_key), 3u);
  // One session for the run: start, then progress and finish at its end.
  std::vector<std::string> phases;
  for (const IndexingState& s : events.States()) {
    if (s.mode == kModeRefresh) phases.push_back(s.phase + ":" + s.current_root);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"start:", "progress:" + root, "finish:"}));
}

TEST_F(ProjectRefreshTest, EmptyRootReleasesTheWaiterAndRunsNothing) {
  DocumentStore documents;
  Projects projects(documents, nullptr);
  RecordedPasses passes;
  ProjectRefresher refresher(projects, nullptr);
  refresher.SetPassFunction([&](const RefreshPass& p) { passes(p); });
  // A root of blanks counts as empty. The signal comes back already fired, so a caller that waits
  // on it does not hang.
  auto signal = refresher.StartProjectRefresh("  ", /*wait=*/true);
  ASSERT_TRUE(signal);
  EXPECT_TRUE(signal->Fired());
  refresher.ScheduleProjectRefresh("");
  refresher.Join();
  EXPECT_TRUE(passes.Passes().empty());
  // A root that was never requested has generation 0 and no pending force.
  EXPECT_EQ(refresher.CurrentRefreshGeneration(""), 0u);
  EXPECT_FALSE(refresher.TakeRefreshForce("/nowhere"));
}

TEST_F(ProjectRefreshTest, StopDropsPendingSchedules) {
  testing::FixtureTree tree("refresh-stop");
  DocumentStore documents;
  Projects projects(documents, nullptr);
  auto clock = std::make_shared<base::ManualClock>();
  auto timers = std::make_shared<base::Timers>(clock);
  RecordedPasses passes;
  ProjectRefresher refresher(projects, timers);
  refresher.SetPassFunction([&](const RefreshPass& p) { passes(p); });
  refresher.ScheduleProjectRefresh(tree.Path("mono"));
  refresher.Stop();
  // Goes past the 7 s delay, so a schedule that survived Stop would run now.
  clock->Advance(seconds(10));
  // After Stop a start runs nothing either, but still hands out a fired signal.
  auto signal = refresher.StartProjectRefresh(tree.Path("mono"), /*wait=*/true);
  EXPECT_TRUE(signal->Fired());
  refresher.Join();
  EXPECT_TRUE(passes.Passes().empty());
}

TEST_F(ProjectRefreshTest, RefreshReindexesTheProjectAndRepublishesItsOpenDocuments) {
  testing::FixtureTree tree("refresh-real");
  DocumentStore documents;
  const std::string app = tree.Path("mono/src/App.php");
  documents.StoreOpenText(app, "<?php\nclass App {}\n");
  Projects projects(documents, nullptr);
  std::mutex mu;
  std::vector<std::string> published;
  projects.SetPublisher([&](const ProjectPtr&, const DocumentToPublish& doc) {
    std::lock_guard lock(mu);
    published.push_back(doc.key);
  });
  auto opened = projects.registry().GetOrCreate(tree.Path("mono"), "8.2");
  ASSERT_TRUE(opened.workspace);
  const ProjectPtr project = opened.workspace;
  projects.EnsureProjectStarted(project);
  ASSERT_TRUE(projects.WaitProjectReady(project, std::chrono::steady_clock::now() + seconds(60)));
  // Lets the work of the first start end, so that none of its publications arrive after the list
  // is cleared.
  projects.Join();
  const std::string added = tree.Path("mono/src/Added.php");
  // Written after the first indexing, so its symbols can only come from the refresh. The temporary
  // stream closes the file at the end of the statement.
  std::ofstream(added) << "<?php\nclass Added {}\n";
  {
    std::lock_guard lock(mu);
    published.clear();
  }
  auto done = projects.refresher().StartProjectRefresh(tree.Path("mono"), /*wait=*/true, true);
  done->Wait();
  EXPECT_FALSE(project->SymbolsForFile(added).empty());
  EXPECT_FALSE(project->SymbolsForFile(app).empty());
  EXPECT_TRUE(project->IndexDone()->Fired());
  {
    std::lock_guard lock(mu);
    // Added.php was indexed but is not open, so App.php alone is published, and just once.
    EXPECT_EQ(published, std::vector<std::string>{app});
  }
  // The publisher refers to mu and published, which are destroyed before projects, so background
  // work has to end here.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
}

}  // namespace
}  // namespace phpq::lsp::projects
