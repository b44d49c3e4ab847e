/*
 * Runs debounced, per-root rebuilds of a project on background tasks. A scheduled request waits in
 * pending_ until its timer passes it to StartProjectRefresh, which records it in runs_ and starts
 * a task when the root has none running. That task loops over passes until the generation it
 * served is still the latest, then steps the session and fires the waiters. Both maps share mu_,
 * and the generation counters let a late timer or an outdated pass notice that it has been
 * superseded. Stop has to come before Join, as the destructor does it.
 */
#include "lsp/projects/project_refresh.h"

#include <cstdlib>

#include "base/paths.h"
#include "base/utf8.h"
#include "lsp/document_paths.h"
#include "lsp/env_settings.h"
#include "lsp/log.h"
#include "lsp/projects/projects.h"
#include "lsp/startup.h"
#include "workspace/composer_state.h"

namespace phpq::lsp::projects {
namespace {

using Clock = std::chrono::steady_clock;

// The canonical root, else the cleaned absolute one; empty for no root.
std::string RootKey(std::string_view root) {
  // Two spellings of one directory, such as a symlink and its target, give one key, so their
  // requests merge.
  const std::string_view trimmed = base::TrimSpace(root);
  if (trimmed.empty()) return "";
  std::string canonical = CanonicalPath(trimmed);
  return canonical.empty() ? base::AbsoluteCleanPath(trimmed) : canonical;
}

// Keeps the caller's spelling of the root, without resolving symlinks. This is the path a pass
// opens, while RootKey only identifies the record.
std::string CleanRoot(std::string_view root) {
  const std::string_view trimmed = base::TrimSpace(root);
  return trimmed.empty() ? "" : base::AbsoluteCleanPath(trimmed);
}

// Called without mu_ held, so whatever a waiter does on waking may call back into the refresher.
void FireAll(const std::vector<std::shared_ptr<base::Signal>>& signals) {
  for (const auto& signal : signals) {
    if (signal) signal->Fire();
  }
}

}  // namespace

std::chrono::milliseconds RefreshDelayFrom(std::optional<std::string_view> text) {
  // An unset variable gives 7000 ms. A text of "0" is a valid count and turns the debounce off.
  if (!text) return kDefaultProjectRefreshDelay;
  return ParseDelaySetting(*text, kDefaultProjectRefreshDelay);
}

std::chrono::milliseconds ProjectRefreshDelay() {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(kProjectRefreshDebounceEnv).c_str());
  if (value == nullptr) return RefreshDelayFrom(std::nullopt);
  return RefreshDelayFrom(std::string_view(value));
}

ProjectRefresher::ProjectRefresher(Projects& projects, std::shared_ptr<base::Timers> timers)
    : projects_(projects), timers_(std::move(timers)) {}

ProjectRefresher::~ProjectRefresher() {
  // Stop first, so that no timer can add a task while Join waits.
  Stop();
  Join();
}

void ProjectRefresher::SetPassFunction(PassFn fn) {
  // A run copies the function once when its task begins, so a later replacement does not reach a
  // run in progress.
  std::lock_guard lock(mu_);
  pass_ = std::move(fn);
}

void ProjectRefresher::ScheduleProjectRefresh(std::string_view root, bool force) {
  const std::chrono::milliseconds delay = ProjectRefreshDelay();
  // Without a debounce the request skips pending_ and goes straight to a run.
  if (delay.count() == 0) {
    (void)StartProjectRefresh(root, false, force);
    return;
  }
  const std::string key = RootKey(root);
  if (key.empty() || !timers_) return;
  const std::string cleaned = CleanRoot(root);
  base::Timers::Id old_timer = 0;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    // One record per root collects the requests. Three calls within the delay leave generation 3
    // and one live timer, and only the callback that carries 3 finds a match.
    auto [it, created] = pending_.try_emplace(key);
    Pending& pending = it->second;
    if (created) pending.root_path = cleaned;
    const uint64_t generation = ++pending.generation;
    // Force is sticky: a later request without it does not clear it.
    if (force) pending.force = true;
    if (!cleaned.empty()) pending.root_path = cleaned;
    old_timer = pending.timer;
    // Set under the lock: the timer's callback takes it before it reads
    // the record, so it always sees its own id stored.
    pending.timer =
        timers_->After(delay, [this, key, generation] { FireScheduledRefresh(key, generation); });
  }
  // An older timer that fired meanwhile finds a newer generation and does
  // nothing; waited for, so none runs once this object is gone.
  if (old_timer != 0) timers_->CancelAndWait(old_timer);
}

void ProjectRefresher::FireScheduledRefresh(const std::string& key, uint64_t generation) {
  std::string root;
  bool force = false;
  {
    std::lock_guard lock(mu_);
    auto it = pending_.find(key);
    // The record is gone after Stop or after it was served, and a differing generation means that
    // a newer timer is in charge.
    if (it == pending_.end() || it->second.generation != generation) return;
    root = std::move(it->second.root_path);
    force = it->second.force;
    // Erased before the refresh starts, so a request from here on opens a new debounce with a
    // fresh force flag.
    pending_.erase(it);
  }
  (void)StartProjectRefresh(root, false, force);
}

std::shared_ptr<base::Signal> ProjectRefresher::StartProjectRefresh(std::string_view root,
                                                                    bool wait, bool force) {
  std::shared_ptr<base::Signal> signal = wait ? std::make_shared<base::Signal>() : nullptr;
  const std::string key = RootKey(root);
  if (key.empty()) {
    // Nothing will run for a blank root, so the signal fires now and a caller that waits on it
    // does not hang.
    if (signal) signal->Fire();
    return signal;
  }
  const std::string cleaned = CleanRoot(root);
  bool start = false;
  bool new_session = false;
  {
    std::lock_guard lock(mu_);
    if (stopped_) {
      if (signal) signal->Fire();
      return signal;
    }
    // Records stay in runs_ after a run ends, so a root's generation keeps growing and a number is
    // not reused for a later request.
    auto [it, created] = runs_.try_emplace(key);
    Run& run = it->second;
    if (created) run.root_path = cleaned;
    if (!cleaned.empty()) run.root_path = cleaned;
    // A running pass compares this with the generation it started from, so the increment alone
    // tells it that it is outdated.
    ++run.generation;
    if (force) run.force = true;
    if (signal) run.waiters.push_back(signal);
    if (!run.running) {
      // Claimed under the lock: of two simultaneous requests, one starts the task and the other
      // just leaves its generation, force and waiter.
      run.running = start = true;
      new_session = !run.progress;
    }
  }
  if (!start) return signal;
  // The session is made outside the lock: making it sends "start".
  if (new_session) {
    std::shared_ptr<IndexingProgress> progress =
        projects_.NewIndexingProgress(kModeRefresh, 1, ReleaseMemory);
    // Stored before the task is queued, so the run finds its session when it ends. No other caller
    // gets here for this key, because running is already set.
    std::lock_guard lock(mu_);
    runs_[key].progress = std::move(progress);
  }
  tasks_.RunLong([this, key] { RunProjectRefresh(key); });
  return signal;
}

uint64_t ProjectRefresher::CurrentRefreshGeneration(std::string_view root_key) const {
  // Takes the key as RootKey makes it; the path is not normalised here.
  std::lock_guard lock(mu_);
  auto it = runs_.find(root_key);
  return it == runs_.end() ? 0 : it->second.generation;
}

bool ProjectRefresher::IsRefreshCurrent(std::string_view root_key, uint64_t generation) const {
  std::lock_guard lock(mu_);
  auto it = runs_.find(root_key);
  return it != runs_.end() && it->second.generation == generation;
}

bool ProjectRefresher::TakeRefreshForce(std::string_view root_key) {
  std::lock_guard lock(mu_);
  auto it = runs_.find(root_key);
  if (it == runs_.end()) return false;
  return std::exchange(it->second.force, false);
}

void ProjectRefresher::RunProjectRefresh(const std::string& key) {
  PassFn pass_fn;
  {
    std::lock_guard lock(mu_);
    pass_fn = pass_;
  }
  for (;;) {
    RefreshPass pass;
    pass.root_key = key;
    {
      std::lock_guard lock(mu_);
      auto it = runs_.find(key);
      if (it == runs_.end()) return;
      // Generation, path and force are taken under one lock. A request that comes later raises the
      // generation and sets its own force, and both are seen by the next pass.
      pass.generation = it->second.generation;
      pass.root_path = it->second.root_path;
      pass.force = std::exchange(it->second.force, false);
    }
    if (pass.generation == 0) break;
    if (pass_fn) {
      pass_fn(pass);
    } else {
      RefreshProject(pass);
    }
    std::vector<std::shared_ptr<base::Signal>> waiters;
    std::shared_ptr<IndexingProgress> progress;
    std::string root_path;
    {
      std::lock_guard lock(mu_);
      Run& run = runs_[key];
      // A request during the pass: one more pass, in the same session.
      if (run.generation != pass.generation && !projects_.stop_token().stop_requested()) {
        // The waiters stay in the record, so they are fired after the pass that covers the newest
        // request. Once a stop is requested the run ends instead, and they are still released.
        continue;
      }
      // Cleared under the same lock as the generation check. A request therefore either is seen by
      // this run or finds running false and starts a new one.
      run.running = false;
      waiters.swap(run.waiters);
      progress = std::move(run.progress);
      root_path = std::move(run.root_path);
    }
    // The session has a total of 1, so it is stepped once per run, however many passes were made.
    if (progress) progress->Step(root_path);
    FireAll(waiters);
    return;
  }
}

void ProjectRefresher::RefreshProject(const RefreshPass& pass) {
  const std::stop_token stop = projects_.stop_token();
  if (stop.stop_requested() || pass.root_path.empty()) return;
  const std::string& root = pass.root_path;
  const std::string version = projects_.project_settings().PhpVersionForRoot(root);
  auto opened = projects_.registry().GetOrCreate(root, version);
  if (!opened.workspace) {
    if (opened.error) Log().warn("refreshing the project {}: {}", root, opened.error->message);
    return;
  }
  const ProjectPtr project = std::move(opened.workspace);
  project->SetPHPVersion(version);
  // A project that never started is started here; one that did finishes
  // its first pass before the reset, so the two passes never overlap.
  bool first_start = false;
  // The callback runs only when this call claims the startup. StartProject uses the same claim, so
  // it will not start the project a second time.
  project->RunStartupOnce([&] { first_start = true; });
  if (!first_start) (void)project->EnsureIndexed(stop);
  if (stop.stop_requested()) return;
  Log().info("{}: refreshing the project{}", root, pass.force ? " (forced)" : "");

  project->Reset();
  projects_.ApplyProjectSymbols(project, version);

  // The packages' index is kept while the lock file and the cache on disk
  // still describe it.
  const std::string digest = workspace::LockHash(root);
  // All four conditions must hold. An empty digest matches nothing, not even the empty key left by
  // a failed load.
  const bool keep_vendor = !pass.force && !digest.empty() && digest == project->VendorKey() &&
                           workspace::IsComposerStateFresh(root);
  if (keep_vendor) {
    Log().info("{}: the installed packages are unchanged", root);
  } else {
    auto vendor = workspace::LoadVendorIndex(root, pass.force);
    if (!vendor) {
      Log().warn("{}: loading the installed packages: {}", root, vendor.error().message);
      project->SetVendorSymbols(nullptr);
      // With the key cleared, the next refresh tries the load again even if the lock file has not
      // changed.
      project->SetVendorKey("");
    } else {
      project->SetVendorSymbols(vendor->index);
      project->SetVendorKey(digest);
    }
  }
  projects_.RecordPackageMirrors(project);
  project->RefreshMetaRules();
  // Reached after a failed load too, since WaitProjectReady would otherwise wait for packages
  // until its deadline.
  project->MarkVendorReady();
  // Checked between the costly steps: when a newer request exists, the loop in RunProjectRefresh
  // begins another pass, and finishing this one would be wasted work.
  if (!IsRefreshCurrent(pass.root_key, pass.generation) || stop.stop_requested()) return;

  const std::optional<base::Error> failed =
      first_start ? project->EnsureIndexed(stop) : project->IndexAndSave(stop);
  if (failed) Log().warn("{}: the refresh's index pass: {}", root, failed->message);
  if (!IsRefreshCurrent(pass.root_key, pass.generation) || stop.stop_requested()) return;

  // One deadline for all nested projects together, so many of them do not multiply the wait.
  const auto deadline = Clock::now() + kNestedWait;
  for (const ProjectPtr& nested : projects_.NestedProjects(project)) {
    if (!projects_.WaitProjectReady(nested, deadline)) {
      Log().info("{}: the nested project {} is not ready; refreshing without it", root,
                 nested->ProjectRoot());
      break;
    }
    if (!IsRefreshCurrent(pass.root_key, pass.generation)) return;
  }
  projects_.RefreshOpenDocuments(project, nullptr);
  if (!IsRefreshCurrent(pass.root_key, pass.generation)) return;
  projects_.RunWorkspaceJobs(project, WorkspaceLoadGuard{pass.root_key, pass.generation}, stop);
}

void ProjectRefresher::Stop() {
  std::vector<base::Timers::Id> timers;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    for (auto& [key, pending] : pending_) timers.push_back(pending.timer);
    pending_.clear();
  }
  if (timers_) {
    // Cancelled outside the lock: FireScheduledRefresh takes mu_, so waiting for it with mu_ held
    // would deadlock.
    for (base::Timers::Id id : timers) timers_->CancelAndWait(id);
  }
}

void ProjectRefresher::Join() { tasks_.Wait(); }

}  // namespace phpq::lsp::projects
