/*
 * Runs background jobs that bring the diagnostics of a whole workspace to the client: stored lists
 * are replayed for files that need no new analysis, the other PHP files and the templates are
 * analysed. Start queues Run as a long task; Run waits for the load and for enclosing and nested
 * workspaces, picks the files, replays, spreads the analysis over workers through ForEachPath,
 * then trims and saves. Between the steps it checks that no stop was requested and that its load
 * is still the current one, so a job can end early at many points. Files that are open, pinned or
 * in the job's skip set are passed over. The stop source, the worker limit and the counters are
 * shared by the jobs of one object.
 */
#include "lsp/diagnostics/workspace_diagnostics.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <functional>

#include "base/allocator_tuning.h"
#include "base/paths.h"
#include "base/processor_count.h"
#include "base/text.h"
#include "discovery/php_files.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/diagnostics/workspace_diagnostics_timing.h"
#include "lsp/document_paths.h"
#include "lsp/log.h"
#include "lsp/projects/indexing_progress.h"
#include "templates/index_building.h"

namespace phpq::lsp::diagnostics {
namespace {

// kSuperseded means the signal was replaced and the caller may fetch the new one; kFailed covers
// both the deadline and a stop request.
enum class WaitOutcome { kFired, kSuperseded, kFailed };

// The timer, the signal and the stop token race to set one shared outcome, and the calling thread
// sleeps until the first of them has done so.
WaitOutcome WaitSignal(base::Timers& timers, const base::Clock& clock, std::stop_token stop,
                       const std::shared_ptr<base::Signal>& signal, base::TimePoint deadline) {
  // No signal means there is nothing to wait for. A fired signal also wins over a deadline that
  // has already passed.
  if (!signal || signal->Fired()) return WaitOutcome::kFired;
  if (signal->Superseded()) return WaitOutcome::kSuperseded;
  const base::TimePoint now = clock.Now();
  if (deadline <= now) return WaitOutcome::kFailed;
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<WaitOutcome> outcome;
    void Set(WaitOutcome o) {
      {
        std::lock_guard lock(mu);
        // The first outcome stays, so a timer that goes off just after the signal cannot turn
        // success into failure.
        if (!outcome) outcome = o;
      }
      cv.notify_all();
    }
  };
  // Shared with the callbacks, because the one left with the signal can run after this function
  // has returned.
  auto state = std::make_shared<State>();
  const base::Timers::Id timer =
      timers.After(deadline - now, [state] { state->Set(WaitOutcome::kFailed); });
  // The clock may have moved past the deadline before the timer was set.
  if (clock.Now() >= deadline) state->Set(WaitOutcome::kFailed);
  signal->Then([state](base::Signal::WaitResult r) {
    state->Set(r == base::Signal::WaitResult::kFired ? WaitOutcome::kFired
                                                     : WaitOutcome::kSuperseded);
  });
  WaitOutcome outcome;
  {
    // Must come before the lock. If a stop was already requested the callback runs right here and
    // takes the mutex itself, and on the way out its destructor waits for a callback running on
    // another thread, which needs the mutex released.
    std::stop_callback on_stop(stop, [state] { state->Set(WaitOutcome::kFailed); });
    std::unique_lock lock(state->mu);
    state->cv.wait(lock, [&] { return state->outcome.has_value(); });
    outcome = *state->outcome;
  }
  timers.Cancel(timer);
  return outcome;
}

// Trusts the type readdir gave and calls stat, which follows links, just for links and unknown
// types. False means the entry could not be examined, such as a dangling link, and leaves *is_dir
// unset.
bool IsDirectoryEntry(const std::string& full, unsigned char type, bool* is_dir) {
  if (type == DT_DIR) {
    *is_dir = true;
    return true;
  }
  if (type != DT_LNK && type != DT_UNKNOWN) {
    *is_dir = false;
    return true;
  }
  struct stat st;
  if (::stat(full.c_str(), &st) != 0) return false;
  *is_dir = S_ISDIR(st.st_mode);
  return true;
}

bool IsExcludedTemplateDir(std::string_view name) {
  const std::string lower = base::AsciiLowerText(name);
  return std::ranges::find(kTemplateSearchExcluded, lower) != kTemplateSearchExcluded.end();
}

// The resolved path of a directory, else its absolute cleaned one.
std::string RealDirectory(const std::string& dir) {
  std::string resolved = ResolvePath(dir);
  return resolved.empty() ? base::AbsoluteCleanPath(dir) : resolved;
}

// `real` is the resolved path of `dir`: a directory entry that is no link
// resolves to it and the entry's name, so only links are resolved.
void CollectTemplates(const std::string& dir, const std::string& real,
                      std::set<std::string>& visited, std::vector<std::string>& out, int depth) {
  // Far below any real project; guards a pathological tree.
  if (depth > 1024) return;
  // Keyed by resolved path, so a link back to a parent ends here instead of looping, and a
  // directory reachable by two ways is listed once.
  if (!visited.insert(real).second) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // The listing is copied and the handle closed before descending, so a deep tree does not hold
  // one open directory per level.
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back(std::string(name), e->d_type);
  }
  ::closedir(d);
  for (const auto& [name, type] : entries) {
    const std::string full = dir.ends_with('/') ? dir + name : dir + "/" + name;
    bool is_dir = false;
    if (!IsDirectoryEntry(full, type, &is_dir)) continue;
    if (is_dir) {
      // Only entries are tested, so a root that itself bears an excluded name is still searched.
      if (IsExcludedTemplateDir(name)) continue;
      // With real "/srv/app" the plain directory "views" becomes "/srv/app/views" without a look
      // at the disk.
      const std::string inner_real = type == DT_DIR
                                         ? (real.ends_with('/') ? real + name : real + "/" + name)
                                         : RealDirectory(full);
      CollectTemplates(full, inner_real, visited, out, depth + 1);
    } else if (templates::IsTemplateFile(full)) {
      out.push_back(full);
    }
  }
}

// One worker of a phase, while the timing trace is on.
struct WorkerTiming {
  // Wall time from the phase's start.
  int64_t started = 0;
  int64_t ended = 0;
  size_t files = 0;
  // Between files: taking the next one and the checks before it.
  TimeSpan between;
  // Time spent inside files; together with `between` it covers the worker's loop.
  TimeSpan total;
  FileTiming sum;

  void Add(const std::string& path, const FileTiming& file, const TimeSpan& spent) {
    ++files;
    total += spent;
    sum.read += file.read;
    sum.parse += file.parse;
    sum.diagnose += file.diagnose;
    sum.publish += file.publish;
    // The publish time lies within the diagnose time, so analysis is shown as the difference: 30
    // ms of diagnose with 5 ms of publish is logged as 25 ms of analysis.
    Log().info("workspace diagnostics timing: file {}{}{}{}{}{}", path, SpanText("read", file.read),
               SpanText("parse", file.parse), SpanText("analyse", file.diagnose - file.publish),
               SpanText("publish", file.publish), SpanText("total", spent));
  }
};

// The job's steps, while the timing trace is on: each one's time since the
// step before.
class StepTrace {
 public:
  // The switch is read once, so a job is traced from start to end or not at all.
  explicit StepTrace(std::string root) : on_(WorkspaceJobTimingEnabled()), root_(std::move(root)) {}
  void Step(std::string_view name) {
    if (!on_) return;
    Log().info("workspace diagnostics timing: {} step {}{}", root_, name,
               SpanText("time", clock_.Elapsed()));
    // Restarted after the log call, so writing the line is not charged to the next step.
    clock_ = SpanClock();
  }

 private:
  const bool on_;
  const std::string root_;
  SpanClock clock_;
};

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

void LogWorkerTimings(const std::string& root, const std::vector<WorkerTiming>& workers,
                      const TimeSpan& phase) {
  for (size_t w = 0; w < workers.size(); ++w) {
    const WorkerTiming& t = workers[w];
    // What remains of the file time after the measured parts. Publish is not taken off separately,
    // being part of diagnose already.
    const TimeSpan other = t.total - t.sum.read - t.sum.parse - t.sum.diagnose;
    Log().info(
        "workspace diagnostics timing: {} worker {}: {} files, from {:.2f} to {:.2f} of {:.2f}ms"
        "{}{}{}{}{}{}{}",
        root, w, t.files, Ms(t.started), Ms(t.ended), Ms(phase.wall), SpanText("files", t.total),
        SpanText("read", t.sum.read), SpanText("parse", t.sum.parse),
        SpanText("analyse", t.sum.diagnose - t.sum.publish), SpanText("publish", t.sum.publish),
        SpanText("other", other), SpanText("between", t.between));
  }
}

}  // namespace

// A superseded signal gives false just as a timeout or a stop does; callers that must tell them
// apart use WaitSignal.
bool WaitForSignal(base::Timers& timers, const base::Clock& clock, std::stop_token stop,
                   const std::shared_ptr<base::Signal>& signal, base::TimePoint deadline) {
  return WaitSignal(timers, clock, std::move(stop), signal, deadline) == WaitOutcome::kFired;
}

DocumentDiagnostic FromCached(const typecache::CachedDiagnostic& d) {
  DocumentDiagnostic out;
  out.start = {d.start_line, d.start_character};
  out.end = {d.end_line, d.end_character};
  out.severity = d.severity;
  out.code = d.code;
  out.source = d.source;
  out.message = d.message;
  out.tags.assign(d.tags.begin(), d.tags.end());
  return out;
}

// The probe carries the source and the message alone, so IsUndefinedSymbolReport sees defaults in
// the other fields; a rule there that reads more of them would not work for stored diagnostics.
bool IsUndefinedSymbolDiagnostic(const typecache::CachedDiagnostic& d) {
  DocumentDiagnostic probe;
  probe.source = d.source;
  probe.message = d.message;
  return IsUndefinedSymbolReport(probe);
}

std::vector<typecache::CachedDiagnostic> DropUndefinedSymbolDiagnostics(
    bool marker_file, std::vector<typecache::CachedDiagnostic> list) {
  // Without the marker file the list passes through unchanged.
  if (list.empty() || !marker_file) return list;
  std::erase_if(
      list, [](const typecache::CachedDiagnostic& d) { return IsUndefinedSymbolDiagnostic(d); });
  return list;
}

std::vector<std::string> FindTemplateFiles(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  if (roots.empty()) return out;
  out.reserve(64);
  // One set for all the roots: with "/p" and "/p/views" the second is already visited, and its
  // files are not listed twice.
  std::set<std::string> visited;
  for (const std::string& root : roots) {
    CollectTemplates(root, RealDirectory(root), visited, out, 0);
  }
  return out;
}

// WorkspaceDiagnostics.

struct WorkspaceDiagnostics::Job {
  // The state of one run, held by shared pointer so that it lives as long as the task that works
  // on it.
  JobWorkspacePtr ws;
  base::Duration limit{};
  std::optional<std::set<std::string>> skip;
  // Ties the job to one load of a root; without it the job does not go out of date when a newer
  // load begins.
  std::optional<WorkspaceLoadGuard> guard;
  std::shared_ptr<base::Signal> done;
  std::string session_id;
  std::stop_token stop;
  // Set when Run begins, not in Start, so time spent in the queue does not count against the
  // limit.
  base::TimePoint deadline{};
  // The job scope: the phases' loops run in it; cancelled when the job ends.
  base::TaskGroup scope{base::Lane::kBackground};

  // Expects a path that went through CleanPath; the set has to hold the same form, or the look-up
  // misses.
  bool Skipped(const std::string& cleaned) const { return skip && skip->contains(cleaned); }
};

WorkspaceDiagnostics::WorkspaceDiagnostics(JobHost& host, std::shared_ptr<base::Clock> clock,
                                           std::shared_ptr<base::Timers> timers)
    : host_(host),
      clock_(std::move(clock)),
      timers_(std::move(timers)),
      workers_(std::clamp<size_t>(static_cast<size_t>(std::max(1, base::ProcessorCount())), 1,
                                  kMaxJobWorkers)) {}

WorkspaceDiagnostics::~WorkspaceDiagnostics() {
  // The tasks hold a bare `this`, so they must have ended before the members go; stopping first
  // keeps the join from waiting for whole runs.
  Stop();
  Join();
}

void WorkspaceDiagnostics::SetWorkers(size_t workers) {
  // Clamped to at least one, since a phase with no workers would handle no file. ForEachPath reads
  // the value once per phase, so a change takes effect with the next phase.
  workers_.store(std::clamp<size_t>(workers, 1, kMaxJobWorkers));
}

JobCounts WorkspaceDiagnostics::Counts() const {
  // Three separate reads; while a job runs, the numbers need not belong to one moment.
  return {analysed_.load(), replayed_.load(), templates_.load()};
}

// A stop request cannot be withdrawn: a job started later ends early, though it still sends its
// finish state and fires its signal.
void WorkspaceDiagnostics::Stop() { stop_.request_stop(); }

// Requests no stop itself; without Stop before it, this lasts until the running jobs are through.
void WorkspaceDiagnostics::Join() { jobs_.Wait(); }

std::shared_ptr<base::Signal> WorkspaceDiagnostics::Start(JobWorkspacePtr ws, base::Duration limit,
                                                          std::optional<std::set<std::string>> skip,
                                                          std::optional<WorkspaceLoadGuard> guard) {
  auto done = std::make_shared<base::Signal>();
  // The caller gets a signal that has already fired, so waiting on the result works without a null
  // check.
  if (!ws) {
    done->Fire();
    return done;
  }
  auto job = std::make_shared<Job>();
  job->ws = std::move(ws);
  job->limit = limit;
  job->skip = std::move(skip);
  job->guard = std::move(guard);
  job->done = done;
  job->stop = stop_.get_token();
  job->session_id = projects::SessionId(kDiagnosticsMode, host_.NextIndexingRun());
  // Sent before the task is queued, so the start state cannot come after the finish state of the
  // same session.
  host_.SendIndexingState(job->session_id, kDiagnosticsMode, kJobStartPhase);
  // A task of its own: the job waits for the load and for its phases.
  jobs_.RunLong([this, job] { Run(*job); });
  return done;
}

bool WorkspaceDiagnostics::Current(const Job& job) const {
  return !job.guard || host_.IsCurrentLoad(job.guard->root_key, job.guard->token);
}

// Answers for the moment only. The load can be replaced right after it, which is why the job asks
// again before its next step.
bool WorkspaceDiagnostics::Check(const Job& job) const {
  return !job.stop.stop_requested() && Current(job);
}

bool WorkspaceDiagnostics::WaitLoad(const Job& job, bool references) const {
  // A reset replaces the signals: the wait moves on to the new ones.
  for (;;) {
    // Fetched anew in each round. The deadline is the job's own, so repeated resets cannot stretch
    // the wait beyond it.
    const std::shared_ptr<base::Signal> signal =
        references ? job.ws->ReferencesIndexed() : job.ws->LoadFinished();
    const WaitOutcome outcome = WaitSignal(*timers_, *clock_, job.stop, signal, job.deadline);
    if (outcome != WaitOutcome::kSuperseded) return outcome == WaitOutcome::kFired;
  }
}

// Waits for the load and then the references of another workspace, and starts over when either
// signal is superseded.
bool WorkspaceDiagnostics::WaitReady(const Job& job, JobWorkspace& ws) const {
  for (;;) {
    if (ws.IsReady()) return true;
    const WaitOutcome outcome =
        WaitSignal(*timers_, *clock_, job.stop, ws.LoadFinished(), job.deadline);
    if (outcome == WaitOutcome::kFailed) return false;
    if (outcome == WaitOutcome::kSuperseded) continue;
    // The workspace may be ready once the load is done, in which case the references need no wait.
    if (ws.IsReady()) return true;
    const WaitOutcome refs =
        WaitSignal(*timers_, *clock_, job.stop, ws.ReferencesIndexed(), job.deadline);
    if (refs == WaitOutcome::kFailed) return false;
    // Both signals have fired and there is nothing left to wait for, so the workspace's own answer
    // is final.
    if (refs == WaitOutcome::kFired) return ws.IsReady();
  }
}

void WorkspaceDiagnostics::Run(Job& job) {
  struct Finish {
    WorkspaceDiagnostics& self;
    Job& job;
    // Runs on every return from Run. The workers are cancelled and waited for before the signal
    // fires, so whoever waits on it finds no loop of this job still publishing.
    ~Finish() {
      job.scope.Cancel();
      job.scope.Wait();
      // Nothing once the save has taken it.
      job.ws->DropSaveAhead();
      self.host_.SendIndexingState(job.session_id, kDiagnosticsMode, kJobFinishPhase);
      job.done->Fire();
    }
  } finish{*this, job};
  JobWorkspace& ws = *job.ws;
  const std::string root = ws.Root();
  // Bounds the waits for this and the other workspaces together; the analysis that follows does
  // not look at it.
  job.deadline = clock_->Now() + job.limit;
  StepTrace trace(root);
  if (!WaitLoad(job, false) || !WaitLoad(job, true)) {
    Log().info("{}: workspace diagnostics: the load did not finish in time", root);
    return;
  }
  trace.Step("wait for the load");
  if (!Check(job)) return;
  // Used to choose the files; the replay reads the stored lists again for itself.
  const StoredDiagnostics stored = ws.CachedDiagnostics();

  bool enclosing_reindexed = false;
  for (const JobWorkspacePtr& enclosing : host_.EnclosingWorkspaces(ws)) {
    if (!enclosing->RestoredUnchanged()) enclosing_reindexed = true;
    // A workspace that does not get ready in time ends this waiting but not the job; the check
    // below the loop ends it if a stop was the cause.
    if (!WaitReady(job, *enclosing)) break;
    if (!Check(job)) return;
  }
  if (!Check(job)) return;
  const std::vector<JobWorkspacePtr> nested = host_.NestedWorkspaces(ws);
  for (const JobWorkspacePtr& inner : nested) {
    if (!WaitReady(job, *inner)) break;
    if (!Check(job)) return;
  }
  if (!Check(job)) return;
  trace.Step("other workspaces");
  const bool restored = ws.RestoredUnchanged();
  Log().info(
      "{}: workspace diagnostics: restored unchanged {}, {} files with stored diagnostics, "
      "enclosing re-indexed {}",
      root, restored, stored.size(), enclosing_reindexed);

  std::vector<std::string> files = ws.ChangedFiles();
  // The changed files suffice only when no nested workspace exists and no enclosing one was
  // indexed anew; otherwise every PHP file under the root is taken.
  const bool quick = nested.empty() && !enclosing_reindexed;
  if (!quick) {
    // If the listing fails, the changed files stay as the work list.
    if (auto all = host_.ListPHPFiles(root)) files = std::move(*all);
  } else if (!restored || stored.empty()) {
    // A restored load without a single stored list (a cache written by
    // another build keeps none) has nothing to replay: every file is new.
    AddFilesWithoutStoredList(root, stored, files);
  }
  trace.Step("list files");
  Log().info("{}: workspace diagnostics: {} files, full {}", root, files.size(), !quick);
  if (files.empty()) {
    // Nothing changed and the load or its stored lists can be relied on: the replay is the whole
    // job, with no template pass and no save.
    if (quick && (!stored.empty() || restored)) {
      if (!Check(job)) return;
      ReplayCachedDiagnostics(ws, job.skip ? &*job.skip : nullptr, job.guard);
      return;
    }
    auto all = host_.ListPHPFiles(root);
    if (!all || all->empty()) return;
    files = std::move(*all);
  }

  if (!Check(job)) return;
  // The skipped files plus those about to be analysed. With stored lists for a, b and c, b to be
  // analysed and c skipped, only a is replayed, so an old list cannot compete with a fresh one.
  std::set<std::string> handled = job.skip.value_or(std::set<std::string>{});
  for (const std::string& file : files) handled.insert(base::CleanPath(file));
  ReplayCachedDiagnostics(ws, &handled, job.guard);
  trace.Step("replay");

  if (!Check(job)) return;
  // Started ahead of the analysis; a job that ends before the save has it dropped in Finish.
  if (ws.HasCacheFiles()) ws.StartSaveAhead();
  DiagnosePhpFiles(job, files);
  trace.Step("PHP files");
  if (!Check(job)) return;
  DiagnoseTemplateFiles(job);
  trace.Step("template files");
  if (!Check(job)) return;
  ws.TrimCaches();
  trace.Step("trim");
  if (!Check(job)) return;
  // Reached only when the checks after the analysis phases passed, so a run cut short does not
  // save its snapshot here.
  if (ws.HasCacheFiles()) ws.SaveSnapshot(!restored);
  trace.Step("save");
  base::ReturnFreeMemory();
  trace.Step("return memory");
}

void WorkspaceDiagnostics::AddFilesWithoutStoredList(const std::string& root,
                                                     const StoredDiagnostics& stored,
                                                     std::vector<std::string>& files) {
  // A re-indexed file drops the stored lists of the files whose include
  // context it changed (the files it includes); they are not among the
  // changed files, so without this neither replay nor analysis would reach
  // them.
  std::optional<std::vector<std::string>> all = host_.ListPHPFiles(root);
  // Without a listing the work list stays as it is.
  if (!all) return;
  std::set<std::string> known;
  // Paths are compared in cleaned form but added as listed. With stored lists for a and b, c in
  // the work list and a to d on disk, only d is added.
  for (const auto& [path, list] : stored) known.insert(base::CleanPath(path));
  for (const std::string& file : files) known.insert(base::CleanPath(file));
  for (std::string& file : *all) {
    if (!known.contains(base::CleanPath(file))) files.push_back(std::move(file));
  }
}

// Runs fn over the paths on several workers and returns when all have ended. fn is called from
// several threads at once, so what it shares must bear that.
void WorkspaceDiagnostics::ForEachPath(Job& job, const std::vector<std::string>& paths,
                                       const std::function<void(const std::string&)>& fn,
                                       const std::function<std::shared_ptr<void>()>& start_worker) {
  if (paths.empty()) return;
  // Workers draw the next index from one counter, so a path goes to at most one of them and a slow
  // file does not hold up the rest.
  auto next = std::make_shared<std::atomic<size_t>>(0);
  // No more workers than paths: a limit of 8 with 3 paths starts 3.
  const size_t workers = std::min(workers_.load(), paths.size());
  const bool traced = WorkspaceJobTimingEnabled();
  // Sized before the loop, as the workers keep pointers to the elements. Each writes its own
  // element, so no lock is needed.
  std::vector<WorkerTiming> timings(traced ? workers : 0);
  const SpanClock phase;
  for (size_t w = 0; w < workers; ++w) {
    WorkerTiming* timing = traced ? &timings[w] : nullptr;
    job.scope.Run(
        [this, &job, &paths, &fn, &start_worker, next, timing, &phase](std::stop_token scope_stop) {
          if (timing) timing->started = phase.Elapsed().wall;
          // Kept until the worker ends, so what start_worker set up lasts over all its files.
          const std::shared_ptr<void> held = start_worker ? start_worker() : nullptr;
          std::optional<SpanClock> between;
          if (timing) between.emplace();
          // Notes the end on any way out of the loop. Declared after `held`, it goes first, so
          // releasing `held` is not counted.
          struct Ended {
            WorkerTiming* timing;
            const SpanClock& phase;
            ~Ended() {
              if (timing) timing->ended = phase.Elapsed().wall;
            }
          } ended{timing, phase};
          for (;;) {
            // The counter may run past the end, by one step per worker at most, which the test
            // below catches.
            const size_t i = next->fetch_add(1);
            if (i >= paths.size()) break;
            // Before each file: the job's scope, the server and the load.
            if (scope_stop.stop_requested() || !Check(job)) break;
            if (!timing) {
              fn(paths[i]);
              continue;
            }
            timing->between += between->Elapsed();
            FileTiming file;
            const SpanClock clock;
            {
              const ScopedFileTiming current(&file);
              fn(paths[i]);
            }
            timing->Add(paths[i], file, clock.Elapsed());
            between.emplace();
          }
          // The last stretch, in which the worker found no further path or was told to stop.
          if (timing) timing->between += between->Elapsed();
        });
  }
  // The loops refer to the parameters and locals of this call, so returning earlier would leave
  // them dangling.
  job.scope.Wait();
  if (traced) LogWorkerTimings(job.ws->Root(), timings, phase.Elapsed());
}

void WorkspaceDiagnostics::DiagnosePhpFiles(Job& job, const std::vector<std::string>& files) {
  JobWorkspace& ws = *job.ws;
  ForEachPath(
      job, files,
      [&](const std::string& path) {
        const std::string cleaned = base::CleanPath(path);
        // Asked when the file's turn comes, not when the list is made, so a document opened during
        // the job is left alone.
        if (job.Skipped(cleaned) || !discovery::IsPHPFile(path) || IsVendorPath(path) ||
            ws.IsPinned(cleaned) || host_.IsDocumentOpen(cleaned) || !Current(job)) {
          return;
        }
        host_.DiagnoseClosedFile(ws, PathToUri(cleaned), cleaned);
        // Counts the files handed over for analysis, whatever it reports.
        analysed_.fetch_add(1);
      },
      [&] { return host_.StartPhpWorker(ws); });
}

void WorkspaceDiagnostics::DiagnoseTemplateFiles(Job& job) {
  JobWorkspace& ws = *job.ws;
  // Searched at this point of the job, so templates added while the PHP files were analysed are
  // included.
  const std::vector<std::string> paths = FindTemplateFiles(ws.TemplateRoots());
  ForEachPath(job, paths, [&](const std::string& path) {
    const std::string cleaned = base::CleanPath(path);
    // The load is asked about again at the end, since it can be replaced while the other
    // conditions are looked up.
    if (!Current(job) || job.Skipped(cleaned) || ws.IsPinned(cleaned) ||
        host_.IsDocumentOpen(cleaned) || !Current(job)) {
      return;
    }
    std::optional<std::string> text = host_.ReadDocument(cleaned);
    // An unreadable or empty template publishes nothing and is not counted.
    if (!text || text->empty()) return;
    if (host_.PublishTemplateDiagnostics(ws, PathToUri(cleaned), cleaned, *text)) {
      templates_.fetch_add(1);
    }
  });
}

void WorkspaceDiagnostics::ReplayCachedDiagnostics(JobWorkspace& ws,
                                                   const std::set<std::string>* handled,
                                                   const std::optional<WorkspaceLoadGuard>& guard) {
  // Must outlive `kept`, which points into it. A null `handled` leaves no file out on that
  // account.
  const StoredDiagnostics stored = ws.CachedDiagnostics();
  if (stored.empty()) return;
  std::vector<std::pair<std::string, const StoredDiagnostics::mapped_type*>> kept;
  kept.reserve(stored.size());
  for (const auto& [path, list] : stored) {
    std::string cleaned = base::CleanPath(path);
    if (handled && handled->contains(cleaned)) continue;
    if (!discovery::IsPHPFile(cleaned) && !templates::IsTemplateFile(cleaned)) continue;
    if (IsVendorPath(cleaned)) continue;
    kept.emplace_back(std::move(cleaned), &list);
  }
  // Sorted by cleaned path, so the publishing order does not depend on that of the stored map.
  std::ranges::sort(kept, {}, &decltype(kept)::value_type::first);
  for (const auto& [path, list] : kept) {
    // A replaced load ends the replay altogether, while an open or pinned file is just passed
    // over.
    if (guard && !host_.IsCurrentLoad(guard->root_key, guard->token)) return;
    if (ws.IsPinned(path) || host_.IsDocumentOpen(path)) continue;
    // A null list goes out as an empty one.
    PublishCachedDiagnostics(ws, PathToUri(path), path,
                             *list ? **list : std::vector<typecache::CachedDiagnostic>{});
  }
}

void WorkspaceDiagnostics::PublishCachedDiagnostics(
    JobWorkspace& ws, std::string_view uri, std::string_view path,
    const std::vector<typecache::CachedDiagnostic>& list) {
  if (!host_.FileBelongsToWorkspace(ws, path)) return;
  const std::vector<typecache::CachedDiagnostic> kept =
      DropUndefinedSymbolDiagnostics(ws.HasDiagnosticsMarkerFile(), list);
  // Asked a second time because the file may have changed hands while the marker was looked up and
  // the list filtered.
  if (!host_.FileBelongsToWorkspace(ws, path)) return;
  std::vector<DocumentDiagnostic> out;
  out.reserve(kept.size());
  for (const typecache::CachedDiagnostic& d : kept) out.push_back(FromCached(d));
  // Published even when nothing is left, since an empty list clears what the client showed for the
  // file before.
  host_.PublishDiagnostics(uri, out);
  replayed_.fetch_add(1);
}

}  // namespace phpq::lsp::diagnostics
