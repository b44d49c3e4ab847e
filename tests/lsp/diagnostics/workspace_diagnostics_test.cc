// The workspace diagnostics job and the replay over a fake workspace, a
// recording host and a manual clock.

#include "lsp/diagnostics/workspace_diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>

#include "lsp/document_paths.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace fs = std::filesystem;
using typecache::CachedDiagnostic;

// The recording host prints just the message of a diagnostic, so tests tell lists apart by it and
// can leave the range, severity and code the same. The source defaults to kDiagnosticSource, which
// matters to the replay: an undefined-symbol report with another source is not withheld.
CachedDiagnostic Diag(std::string message, std::string source = std::string(kDiagnosticSource)) {
  CachedDiagnostic d;
  d.start_line = 1;
  d.end_line = 1;
  d.end_character = 3;
  d.severity = 1;
  d.code = "Code";
  d.source = std::move(source);
  d.message = std::move(message);
  return d;
}

// Stands in for a loaded workspace. Tests set its public fields before starting a job, and what
// the job does to caches and snapshots is recorded here for the checks afterwards.
class FakeWorkspace final : public JobWorkspace {
 public:
  explicit FakeWorkspace(std::string root) : root_(std::move(root)) {
    // Both signals start out fired, so a job passes its waits at once. A test that wants the job
    // to wait puts a fresh signal in `load` before calling Start.
    load->Fire();
    refs->Fire();
  }
  std::string Root() const override { return root_; }
  std::shared_ptr<base::Signal> LoadFinished() const override {
    // Tells the test that the job has got as far as asking for the load. Tests with an unfired
    // `load` wait on this before they move the clock, fire the load or stop the jobs.
    asked_load->Fire();
    return load;
  }
  std::shared_ptr<base::Signal> ReferencesIndexed() const override { return refs; }
  bool IsReady() const override { return load->Fired() && refs->Fired(); }
  bool RestoredUnchanged() const override { return restored; }
  // Copies each list into a vector of its own, so what the job holds does not alias `stored`.
  StoredDiagnostics CachedDiagnostics() const override {
    StoredDiagnostics out;
    for (const auto& [path, list] : stored) {
      out[path] = std::make_shared<const std::vector<CachedDiagnostic>>(list);
    }
    return out;
  }
  std::vector<std::string> ChangedFiles() const override { return changed; }
  bool IsPinned(const std::string& path) const override { return pinned.contains(path); }
  std::vector<std::string> TemplateRoots() const override { return template_roots; }
  bool HasDiagnosticsMarkerFile() const override { return marker_file; }
  bool HasCacheFiles() const override { return true; }
  void TrimCaches() override { trims.fetch_add(1); }
  // Records the kind of save in `saves` and its place among the prepare and drop steps in
  // `save_steps`, both under one lock, since jobs run off the test's thread.
  void SaveSnapshot(bool full) override {
    std::lock_guard lock(mu);
    saves.push_back(full);
    save_steps.push_back("save");
  }
  void StartSaveAhead() override {
    std::lock_guard lock(mu);
    save_steps.push_back("ahead");
  }
  void DropSaveAhead() override {
    std::lock_guard lock(mu);
    save_steps.push_back("drop");
  }

  std::string root_;
  std::shared_ptr<base::Signal> load = std::make_shared<base::Signal>();
  std::shared_ptr<base::Signal> refs = std::make_shared<base::Signal>();
  std::shared_ptr<base::Signal> asked_load = std::make_shared<base::Signal>();
  bool restored = false;
  bool marker_file = false;
  std::map<std::string, std::vector<CachedDiagnostic>> stored;
  std::vector<std::string> changed;
  std::set<std::string> pinned;
  std::vector<std::string> template_roots;
  std::atomic<int> trims{0};
  std::mutex mu;
  std::vector<bool> saves;
  // The save prepared ahead, the save, and forgetting what was prepared.
  std::vector<std::string> save_steps;
};

// Plays the server's side of a job and turns its calls into lines of text, so a test can compare a
// whole run, order included, with a list of strings. Callbacks and plain fields such as `open` are
// read without the lock, so set them while no job is running.
class RecordingHost final : public JobHost {
 public:
  bool IsCurrentLoad(std::string_view key, uint64_t token) override {
    std::lock_guard lock(mu);
    // A key that was never set is not current: a guarded job needs SetLoad with its own token
    // before it starts, or its guard fails from the outset.
    auto it = loads.find(std::string(key));
    return it != loads.end() && it->second == token;
  }
  std::vector<JobWorkspacePtr> EnclosingWorkspaces(const JobWorkspace&) override {
    return enclosing;
  }
  std::vector<JobWorkspacePtr> NestedWorkspaces(const JobWorkspace&) override { return nested; }
  bool IsDocumentOpen(std::string_view path) override {
    // Probes are recorded too, under a prefix that Sent() filters out; how often a job asks is not
    // part of the expected output.
    Record("open? " + std::string(path));
    return open.contains(std::string(path));
  }
  bool FileBelongsToWorkspace(const JobWorkspace&, std::string_view) override { return true; }
  void DiagnoseClosedFile(JobWorkspace&, std::string_view, std::string_view path) override {
    Record("analyse " + std::string(path));
    // Runs after Record has released `mu`. The callbacks call SetLoad, which takes the same
    // non-recursive mutex, so calling them under the lock would deadlock.
    if (on_analyse) on_analyse(std::string(path));
  }
  bool PublishTemplateDiagnostics(JobWorkspace&, std::string_view, std::string_view path,
                                  std::string_view) override {
    Record("template " + std::string(path));
    return true;
  }
  std::optional<std::string> ReadDocument(std::string_view path) override {
    Record("read " + std::string(path));
    std::ifstream in{std::string(path)};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The buffer iterators do not set the stream's state at end of file, so an existing empty file
    // yields empty text, while a file that could not be opened yields nullopt.
    if (!in && text.empty()) return std::nullopt;
    return text;
  }
  void PublishDiagnostics(std::string_view uri,
                          const std::vector<DocumentDiagnostic>& list) override {
    // Two messages A1 and A2 for /r/a.php become "publish /r/a.php [A1|A2]"; an empty list becomes
    // "publish /r/a.php []", so clearing a file's reports is visible as well.
    std::string line = "publish " + UriToPath(uri) + " [";
    for (size_t i = 0; i < list.size(); ++i) line += (i ? "|" : "") + list[i].message;
    Record(line + "]");
    if (on_publish) on_publish(std::string(uri));
  }
  void SendIndexingState(std::string_view id, std::string_view mode,
                         std::string_view phase) override {
    Record("state " + std::string(id) + " " + std::string(mode) + " " + std::string(phase));
  }
  // Counts up from 1 and is not reset between jobs of one test: the first job reports as
  // diagnostics-1, a second one as diagnostics-2, even when `events` was cleared in between.
  uint64_t NextIndexingRun() override { return ++runs; }
  std::optional<std::vector<std::string>> ListPHPFiles(std::string_view) override {
    return all_files;
  }

  // Takes `mu` itself, so a caller must not hold it.
  void Record(std::string line) {
    std::lock_guard lock(mu);
    events.push_back(std::move(line));
  }
  // The events but the open-document probes.
  std::vector<std::string> Sent() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (!e.starts_with("open? ")) out.push_back(e);
    }
    return out;
  }
  std::vector<std::string> All() {
    std::lock_guard lock(mu);
    return events;
  }
  void SetLoad(const std::string& key, uint64_t token) {
    std::lock_guard lock(mu);
    loads[key] = token;
  }

  std::mutex mu;
  std::vector<std::string> events;
  std::map<std::string, uint64_t> loads;
  std::vector<JobWorkspacePtr> enclosing, nested;
  std::set<std::string> open;
  std::function<void(const std::string&)> on_analyse, on_publish;
  // Left unset, ListPHPFiles returns nullopt, which is how tests that do not care about the full
  // listing leave it.
  std::optional<std::vector<std::string>> all_files;
  std::atomic<uint64_t> runs{0};
};

class WorkspaceDiagnosticsTest : public ::testing::Test {
 protected:
  // One worker makes the order of the analyses fixed, which the exact comparisons of event lists
  // rely on. The race test raises the number and compares counts instead.
  WorkspaceDiagnosticsTest() : timers(std::make_shared<base::Timers>(clock)) { jobs.SetWorkers(1); }
  ~WorkspaceDiagnosticsTest() override {
    // The workers use the host and the workspace, which are members here, so they have to be
    // finished before the members are destroyed. Stop comes first to end a job that is still
    // waiting; Join alone could block on it.
    jobs.Stop();
    jobs.Join();
  }
  // Runs one job to its end.
  void RunJob(std::optional<WorkspaceLoadGuard> guard = std::nullopt) {
    std::shared_ptr<base::Signal> done = jobs.Start(ws, kJobTimeLimit, std::nullopt, guard);
    done->Wait();
  }

  // The order of declaration matters: `timers` is built from `clock`, and `jobs` from the host,
  // the clock and the timers, whatever order the constructor's initialiser list suggests.
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
  std::shared_ptr<base::Timers> timers;
  RecordingHost host;
  WorkspaceDiagnostics jobs{host, clock, timers};
  std::shared_ptr<FakeWorkspace> ws = std::make_shared<FakeWorkspace>("/r");
};

using Lines = std::vector<std::string>;

TEST_F(WorkspaceDiagnosticsTest, RestoredUnchangedReplaysOnly) {
  ws->restored = true;
  // Of the seven stored lists three go out, in path order. The vendor file, the .txt file, the
  // open document and the pinned file are left out; the template goes out although its list is
  // empty.
  ws->stored = {{"/r/b.php", {Diag("B")}},          {"/r/a.php", {Diag("A1"), Diag("A2")}},
                {"/r/vendor/x/X.php", {Diag("X")}}, {"/r/notes.txt", {Diag("T")}},
                {"/r/open.php", {Diag("O")}},       {"/r/pinned.php", {Diag("P")}},
                {"/r/views/home.tpl", {}}};
  ws->pinned = {"/r/pinned.php"};
  host.open = {"/r/open.php"};
  RunJob();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start", "publish /r/a.php [A1|A2]",
                                "publish /r/b.php [B]", "publish /r/views/home.tpl []",
                                "state diagnostics-1 diagnostics finish"}));
  EXPECT_EQ(ws->trims.load(), 0);
  EXPECT_TRUE(ws->saves.empty());
  EXPECT_EQ(jobs.Counts().analysed, 0u);
  EXPECT_EQ(jobs.Counts().replayed, 3u);
}

TEST_F(WorkspaceDiagnosticsTest, ChangedFilesAnalysedTheOthersReplayedWithoutGuard) {
  // Only a.php is left to analyse: the others are a vendor file, an open document, a pinned file
  // and a file that is not PHP. Its stored "old" report must not be replayed, since the analysis
  // replaces it, and the replay of b.php comes before the analysis.
  ws->changed = {"/r/a.php", "/r/vendor/v/V.php", "/r/open.php", "/r/pinned.php", "/r/x.txt"};
  ws->stored = {{"/r/a.php", {Diag("old")}}, {"/r/b.php", {Diag("B")}}, {"/r/open.php", {}}};
  ws->pinned = {"/r/pinned.php"};
  host.open = {"/r/open.php"};
  // No guard: whatever the load bookkeeping says, the job runs to its end.
  RunJob();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start", "publish /r/b.php [B]",
                                "analyse /r/a.php", "state diagnostics-1 diagnostics finish"}));
  EXPECT_EQ(ws->trims.load(), 1);
  EXPECT_EQ(ws->saves, std::vector<bool>{true});
  // Dropping what was prepared follows the save as well, not just an abandoned job.
  EXPECT_EQ(ws->save_steps, (Lines{"ahead", "save", "drop"}));
  // The open document is never read or analysed.
  for (const std::string& e : host.All()) {
    // Looks through All() rather than Sent(), as asking whether the document is open is the one
    // event allowed to name it.
    EXPECT_FALSE(e.find("open.php") != std::string::npos && !e.starts_with("open? ")) << e;
  }
}

// A re-index that dropped the stored list of a file it did not change (one
// the changed file includes): that file is analysed too; a restored load
// does not list the root.
TEST_F(WorkspaceDiagnosticsTest, ReindexAnalysesTheFilesThatLostTheirStoredList) {
  ws->changed = {"/r/a.php"};
  ws->stored = {{"/r/b.php", {Diag("B")}}};
  // c.php is neither changed nor stored, so it has lost its list and is analysed. It is spelled
  // with "/./" to show that paths are normalised: the event names /r/c.php. b.php still has its
  // list and is replayed, and the vendor file is skipped.
  host.all_files =
      std::vector<std::string>{"/r/a.php", "/r/b.php", "/r/./c.php", "/r/vendor/v/V.php"};
  RunJob();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start", "publish /r/b.php [B]",
                                "analyse /r/a.php", "analyse /r/c.php",
                                "state diagnostics-1 diagnostics finish"}));

  // The listing still holds c.php and there is still no stored list for it, yet a restored load
  // with other lists stored analyses nothing.
  ws->restored = true;
  ws->changed.clear();
  {
    std::lock_guard lock(host.mu);
    host.events.clear();
  }
  RunJob();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-2 diagnostics start", "publish /r/b.php [B]",
                                "state diagnostics-2 diagnostics finish"}));
}

TEST_F(WorkspaceDiagnosticsTest, EnclosingWorkspaceReindexedAnalysesEveryFile) {
  auto outer = std::make_shared<FakeWorkspace>("/");
  // The outer workspace was indexed anew, which overrides the inner one's restored state: b.php
  // and c.php are analysed although neither is listed as changed.
  outer->restored = false;
  host.enclosing = {outer};
  ws->restored = true;
  ws->changed = {"/r/a.php"};
  host.all_files = std::vector<std::string>{"/r/a.php", "/r/b.php", "/r/c.php"};
  RunJob();
  EXPECT_EQ(host.Sent(),
            (Lines{"state diagnostics-1 diagnostics start", "analyse /r/a.php", "analyse /r/b.php",
                   "analyse /r/c.php", "state diagnostics-1 diagnostics finish"}));
  // Restored unchanged: the partial save.
  EXPECT_EQ(ws->saves, std::vector<bool>{false});
}

TEST_F(WorkspaceDiagnosticsTest, NothingChangedAndNothingStoredAnalysesEveryFile) {
  host.all_files = std::vector<std::string>{"/r/a.php"};
  RunJob();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start", "analyse /r/a.php",
                                "state diagnostics-1 diagnostics finish"}));
  // Restored unchanged, but the cache kept no list (another build wrote it).
  ws->restored = true;
  {
    std::lock_guard lock(host.mu);
    host.events.clear();
  }
  RunJob();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-2 diagnostics start", "analyse /r/a.php",
                                "state diagnostics-2 diagnostics finish"}));
}

TEST_F(WorkspaceDiagnosticsTest, LoadOverTheLimitSendsOnlyTheTwoNotifications) {
  // Replaced before Start, because the job takes the signal when it calls LoadFinished.
  ws->load = std::make_shared<base::Signal>();
  ws->stored = {{"/r/a.php", {Diag("A")}}};
  ws->changed = {"/r/a.php"};
  std::shared_ptr<base::Signal> done = jobs.Start(ws, kJobTimeLimit, std::nullopt, std::nullopt);
  // The deadline is taken before the load is asked for.
  ws->asked_load->Wait();
  // The clock moves only by this call. Advancing it before the job had taken its deadline would
  // push the deadline forward too, and done->Wait() would never return.
  clock->Advance(kJobTimeLimit + std::chrono::seconds(1));
  done->Wait();
  // Neither the stored list nor the changed file is touched, but the finish is still sent so that
  // the start does not stay unanswered.
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start",
                                "state diagnostics-1 diagnostics finish"}));
  EXPECT_EQ(ws->trims.load(), 0);
  EXPECT_TRUE(ws->saves.empty());
}

TEST_F(WorkspaceDiagnosticsTest, LoadWithinTheLimitRunsTheJob) {
  ws->load = std::make_shared<base::Signal>();
  ws->changed = {"/r/a.php"};
  std::shared_ptr<base::Signal> done = jobs.Start(ws, kJobTimeLimit, std::nullopt, std::nullopt);
  ws->asked_load->Wait();
  // The load fires with the clock 29 seconds on and the deadline not yet reached, so the job
  // carries on as usual.
  clock->Advance(std::chrono::seconds(29));
  ws->load->Fire();
  done->Wait();
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start", "analyse /r/a.php",
                                "state diagnostics-1 diagnostics finish"}));
}

TEST_F(WorkspaceDiagnosticsTest, NewerRefreshDuringThePhpPhaseStopsTheJob) {
  const fs::path dir = fs::path(::testing::TempDir()) / "wsdiag-newer";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A real template on disk shows that the template phase is not reached either: no "read" or
  // "template" line for it may appear.
  std::ofstream(dir / "page.tpl") << "{{ x }}";
  ws->template_roots = {dir.string()};
  ws->changed = {"/r/a.php", "/r/b.php", "/r/c.php"};
  host.SetLoad("/r", 1);
  // The first analysis makes the job's token stale. a.php is already recorded by then; b.php and
  // c.php are not started, since the guard is checked again before them.
  host.on_analyse = [&](const std::string&) { host.SetLoad("/r", 2); };
  RunJob(WorkspaceLoadGuard{"/r", 1});
  EXPECT_EQ(host.Sent(), (Lines{"state diagnostics-1 diagnostics start", "analyse /r/a.php",
                                "state diagnostics-1 diagnostics finish"}));
  EXPECT_EQ(ws->trims.load(), 0);
  EXPECT_TRUE(ws->saves.empty());
  // What was prepared for the save is forgotten.
  EXPECT_EQ(ws->save_steps, (Lines{"ahead", "drop"}));
  fs::remove_all(dir);
}

TEST_F(WorkspaceDiagnosticsTest, TemplatePhasePublishesClosedTemplates) {
  const fs::path dir = fs::path(::testing::TempDir()) / "wsdiag-templates";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.tpl") << "{{ a }}";
  std::ofstream(dir / "sub" / "b.tpl") << "{{ b }}";
  std::ofstream(dir / "empty.tpl") << "";
  ws->template_roots = {dir.string()};
  ws->changed = {"/r/a.php"};
  // Of the three templates one is open and one is empty, so a.tpl alone is published and counted.
  host.open = {(dir / "sub" / "b.tpl").string()};
  RunJob();
  Lines sent = host.Sent();
  EXPECT_NE(std::ranges::find(sent, "template " + (dir / "a.tpl").string()), sent.end());
  // Sent() leaves out the probes, so any line naming b.tpl would mean that the open template was
  // read or published.
  for (const std::string& e : sent) EXPECT_EQ(e.find("b.tpl"), std::string::npos) << e;
  EXPECT_EQ(jobs.Counts().templates, 1u);
  fs::remove_all(dir);
}

TEST_F(WorkspaceDiagnosticsTest, StopEndsAWaitingJobWithItsSignal) {
  ws->load = std::make_shared<base::Signal>();
  std::shared_ptr<base::Signal> done = jobs.Start(ws, kJobTimeLimit, std::nullopt, std::nullopt);
  ws->asked_load->Wait();
  // The load never fires and the clock stands still, so stopping is the one thing that can end
  // this wait. The finish and the signal must still come.
  jobs.Stop();
  done->Wait();
  EXPECT_EQ(host.Sent().back(), "state diagnostics-1 diagnostics finish");
}

// Two jobs of one root racing: a refresh's load supersedes the running job
// of the load before it while that job's three workers analyse; the older
// job stops, the newer one analyses every file and alone trims and saves.
TEST_F(WorkspaceDiagnosticsTest, TwoJobsOfOneRootRacing) {
  jobs.SetWorkers(kMaxJobWorkers);
  for (int i = 0; i < 24; ++i) ws->changed.push_back("/r/f" + std::to_string(i) + ".php");
  for (uint64_t round = 0; round < 8; ++round) {
    {
      std::lock_guard lock(host.mu);
      host.events.clear();
    }
    ws->trims = 0;
    ws->saves.clear();
    // Each round has two tokens of its own, 1 and 2 in the first and 15 and 16 in the eighth, so
    // no guard from an earlier round can match again.
    const uint64_t older = 2 * round + 1;
    host.SetLoad("/r", older);
    std::atomic<bool> first{true};
    std::promise<void> running, go;
    std::shared_future<void> released = go.get_future().share();
    host.on_analyse = [&](const std::string&) {
      // The exchange lets exactly one analysis of the round through: setting the promise a second
      // time would throw. That worker is parked until `go`, which keeps the older job alive while
      // the newer one is started.
      if (first.exchange(false)) {
        running.set_value();
        released.wait();
      }
    };
    std::shared_ptr<base::Signal> old_done =
        jobs.Start(ws, kJobTimeLimit, std::nullopt, WorkspaceLoadGuard{"/r", older});
    running.get_future().wait();
    // The new token is set before the newer job starts, as its guard would otherwise fail at once,
    // and before the parked worker is released, so that the older job finds itself superseded.
    host.SetLoad("/r", older + 1);
    std::shared_ptr<base::Signal> new_done =
        jobs.Start(ws, kJobTimeLimit, std::nullopt, WorkspaceLoadGuard{"/r", older + 1});
    go.set_value();
    old_done->Wait();
    new_done->Wait();
    // The callback refers to locals of this round and must not outlive it. Both jobs have
    // signalled their end, so none is calling it now.
    host.on_analyse = nullptr;

    // Keyed by path because the older job may have analysed a few files before it stopped, and the
    // newer one analyses those again. Only the number of distinct files is fixed, 24.
    std::map<std::string, int> analysed;
    int starts = 0, finishes = 0;
    for (const std::string& e : host.Sent()) {
      if (e.starts_with("analyse ")) ++analysed[e.substr(8)];
      if (e.ends_with(" diagnostics start")) ++starts;
      if (e.ends_with(" diagnostics finish")) ++finishes;
    }
    EXPECT_EQ(analysed.size(), ws->changed.size()) << "round " << round;
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(finishes, 2);
    EXPECT_EQ(ws->trims.load(), 1);
    std::lock_guard lock(ws->mu);
    EXPECT_EQ(ws->saves, std::vector<bool>{true});
  }
}

// The replay's table.

struct ReplayCase {
  const char* name;
  std::string message;
  std::string source;
  bool marker_file;
  bool withheld;
};

TEST_F(WorkspaceDiagnosticsTest, ReplayWithholdsUndefinedSymbolsOnlyAsSpelled) {
  const std::string own(kDiagnosticSource);
  const std::vector<ReplayCase> cases = {
      {"class", "Undefined class 'Foo'", own, true, true},
      {"interface", "Undefined interface 'Foo'", own, true, true},
      {"trait", "Undefined trait 'Foo'", own, true, true},
      {"function", "Call to undefined function foo()", own, true, true},
      {"lower case", "undefined class 'Foo'", own, true, false},
      {"no space", "Undefined class'Foo'", own, true, false},
      {"other source", "Call to undefined function foo()", "other", true, false},
      {"no marker file", "Undefined class 'Foo'", own, false, false},
  };
  for (const ReplayCase& c : cases) {
    // The predicate looks at the message and source alone, so the marker file is added here. In
    // the last row it is true by itself, yet the report is kept because there is no marker.
    EXPECT_EQ(IsUndefinedSymbolDiagnostic(Diag(c.message, c.source)) && c.marker_file, c.withheld)
        << c.name;
    const auto kept = DropUndefinedSymbolDiagnostics(c.marker_file, {Diag(c.message, c.source)});
    EXPECT_EQ(kept.empty(), c.withheld) << c.name;
  }
}

TEST_F(WorkspaceDiagnosticsTest, ReplayOfOnlyWithheldReportsPublishesAnEmptyList) {
  ws->marker_file = true;
  ws->stored = {{"/r/a.php", {Diag("Undefined class 'Foo'"), Diag("Undefined trait 'T'")}},
                {"/r/b.php", {Diag("Undefined class 'Foo'", "other")}}};
  // Called directly, without a job, so no state lines surround the publishes.
  jobs.ReplayCachedDiagnostics(*ws, nullptr, std::nullopt);
  // a.php loses both its reports and is still published, with an empty list. b.php keeps the same
  // message because its source is another one.
  EXPECT_EQ(host.Sent(),
            (Lines{"publish /r/a.php []", "publish /r/b.php [Undefined class 'Foo']"}));
}

TEST_F(WorkspaceDiagnosticsTest, ReplayStopsAtANewerLoad) {
  ws->stored = {{"/r/c.php", {Diag("C")}}, {"/r/a.php", {Diag("A")}}, {"/r/b.php", {Diag("B")}}};
  host.SetLoad("/r", 1);
  // The guard is checked between files: A goes out first in path order, makes the token stale, and
  // B and C are not sent.
  host.on_publish = [&](const std::string&) { host.SetLoad("/r", 2); };
  jobs.ReplayCachedDiagnostics(*ws, nullptr, WorkspaceLoadGuard{"/r", 1});
  EXPECT_EQ(host.Sent(), (Lines{"publish /r/a.php [A]"}));
}

TEST_F(WorkspaceDiagnosticsTest, ReplayLeavesOutHandledPaths) {
  // The stored path has to be normalised before it is looked up, or "/r/./a.php" would not match
  // the handled "/r/a.php" and would be published again.
  ws->stored = {{"/r/./a.php", {Diag("A")}}, {"/r/b.php", {Diag("B")}}};
  const std::set<std::string> handled = {"/r/a.php"};
  jobs.ReplayCachedDiagnostics(*ws, &handled, std::nullopt);
  EXPECT_EQ(host.Sent(), (Lines{"publish /r/b.php [B]"}));
}

// The waits and the template search.

TEST(WaitForSignalTest, FiredLateDeadlineAndStop) {
  auto clock = std::make_shared<base::ManualClock>();
  base::Timers timers(clock);
  std::stop_source stop;
  const base::TimePoint deadline = clock->Now() + std::chrono::seconds(5);
  // No signal means nothing to wait for, which counts as success.
  EXPECT_TRUE(WaitForSignal(timers, *clock, stop.get_token(), nullptr, deadline));
  auto fired = std::make_shared<base::Signal>();
  fired->Fire();
  // The deadline is already reached here, but a fired signal wins over it.
  EXPECT_TRUE(WaitForSignal(timers, *clock, stop.get_token(), fired, clock->Now()));
  auto never = std::make_shared<base::Signal>();
  EXPECT_FALSE(WaitForSignal(timers, *clock, stop.get_token(), never, clock->Now()));
  stop.request_stop();
  // The deadline is still five seconds off and the clock does not move, so this false comes from
  // the stop request.
  EXPECT_FALSE(WaitForSignal(timers, *clock, stop.get_token(), never, deadline));
  // No wait may leave a timer behind, however it ended.
  EXPECT_EQ(timers.Pending(), 0u);
}

TEST(FindTemplateFilesTest, EachRealDirectoryOnceAndExcludedNamesInAnyCase) {
  const fs::path dir = fs::path(::testing::TempDir()) / "wsdiag-find";
  fs::remove_all(dir);
  fs::create_directories(dir / "views" / "inner");
  fs::create_directories(dir / "VENDOR");
  fs::create_directories(dir / "Node_Modules");
  fs::create_directories(dir / ".Git");
  std::ofstream(dir / "views" / "a.tpl") << "a";
  // The upper-case extension must match too, while c.php beside it must not.
  std::ofstream(dir / "views" / "inner" / "b.TPL") << "b";
  std::ofstream(dir / "views" / "c.php") << "c";
  std::ofstream(dir / "VENDOR" / "v.tpl") << "v";
  std::ofstream(dir / "Node_Modules" / "n.tpl") << "n";
  std::ofstream(dir / ".Git" / "g.tpl") << "g";
  // A link back to an ancestor.
  fs::create_directory_symlink(dir, dir / "views" / "inner" / "up");
  // A directory reached through a link and by its own path: listed once.
  fs::create_directories(dir / "other");
  std::ofstream(dir / "other" / "t.tpl") << "t";
  fs::create_directory_symlink(dir / "other", dir / "views" / "alias");
  std::vector<std::string> found = FindTemplateFiles({dir.string()});
  const auto linked = [](const std::string& path) { return path.ends_with("/t.tpl"); };
  // Which of the two paths is reported depends on the order of the walk, so the test checks the
  // count and then removes the entry before comparing the rest by path.
  EXPECT_EQ(std::ranges::count_if(found, linked), 1);
  std::erase_if(found, linked);
  std::ranges::sort(found);
  EXPECT_EQ(found, (Lines{(dir / "views" / "a.tpl").string(),
                          (dir / "views" / "inner" / "b.TPL").string()}));
  // remove_all deletes the symbolic links themselves and does not follow them, so the link back to
  // the ancestor does no harm here.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
