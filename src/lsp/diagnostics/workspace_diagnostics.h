#pragma once

// The workspace diagnostics job: after a workspace has loaded, the closed
// PHP files that changed since the snapshot (every PHP file when an
// enclosing or nested workspace re-indexed) and the template files are
// diagnosed in the background; every other closed file gets its stored
// diagnostics published again (the replay), and the snapshot is saved. An
// indexing-state start/finish pair frames each job; a newer load of the
// root stops an older job at its next check.
//
// The job reads the workspace and the server through two interfaces, so
// that it can run over a fake workspace on a fake clock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/sched/signal.h"
#include "base/sched/task_group.h"
#include "base/sched/timers.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "lsp/projects/project_refresh.h"
#include "typecache/cache_records.h"

namespace phpq::lsp::diagnostics {

using projects::WorkspaceLoadGuard;

inline constexpr std::string_view kDiagnosticsMode = "diagnostics";
inline constexpr std::string_view kJobStartPhase = "start";
inline constexpr std::string_view kJobFinishPhase = "finish";
inline constexpr std::chrono::seconds kJobTimeLimit{30};
inline constexpr size_t kMaxJobWorkers = 3;
// Directories the template search never enters, compared lower-cased; the
// dependency directory first.
inline constexpr std::array<std::string_view, 5> kTemplateSearchExcluded = {
    "vendor", "node_modules", ".git", ".svn", ".hg"};

using StoredDiagnostics =
    std::unordered_map<std::string,
                       std::shared_ptr<const std::vector<typecache::CachedDiagnostic>>>;

// What the job reads of one workspace. Called from the job's tasks.
class JobWorkspace {
 public:
  virtual ~JobWorkspace() = default;
  virtual std::string Root() const = 0;
  // The current signals (a reset replaces them).
  virtual std::shared_ptr<base::Signal> LoadFinished() const = 0;
  virtual std::shared_ptr<base::Signal> ReferencesIndexed() const = 0;
  virtual bool IsReady() const = 0;
  // The last load restored the cached state and re-indexed no file.
  virtual bool RestoredUnchanged() const = 0;
  virtual StoredDiagnostics CachedDiagnostics() const = 0;
  // Changed since the snapshot, with the files that include them.
  virtual std::vector<std::string> ChangedFiles() const = 0;
  // Open in the editor, as the workspace's parsed-file cache knows.
  virtual bool IsPinned(const std::string& path) const = 0;
  virtual std::vector<std::string> TemplateRoots() const = 0;
  // While the cached state is not restored and the dependency marker file
  // exists, undefined-symbol reports are not trusted.
  virtual bool HasDiagnosticsMarkerFile() const = 0;
  virtual bool HasCacheFiles() const = 0;
  virtual void TrimCaches() = 0;
  virtual void SaveSnapshot(bool full) = 0;
  // Prepares the save while the phases run (what it writes of the maps the
  // phases leave alone), or forgets that when the job does not save.
  virtual void StartSaveAhead() {}
  virtual void DropSaveAhead() {}
};
using JobWorkspacePtr = std::shared_ptr<JobWorkspace>;

// What the job asks of the server. Called from the job's tasks.
class JobHost {
 public:
  virtual ~JobHost() = default;
  virtual bool IsCurrentLoad(std::string_view root_key, uint64_t token) = 0;
  virtual std::vector<JobWorkspacePtr> EnclosingWorkspaces(const JobWorkspace& ws) = 0;
  virtual std::vector<JobWorkspacePtr> NestedWorkspaces(const JobWorkspace& ws) = 0;
  virtual bool IsDocumentOpen(std::string_view path) = 0;
  // The workspace's root is among the editor's folders and an open
  // document of the path is not owned by another workspace.
  virtual bool FileBelongsToWorkspace(const JobWorkspace& ws, std::string_view path) = 0;
  // Analyses a closed file from disk, publishes and stores its list.
  virtual void DiagnoseClosedFile(JobWorkspace& ws, std::string_view uri,
                                  std::string_view path) = 0;
  // What one worker of the PHP phase holds while it runs, on its thread
  // (the host's lookups remembered across the worker's files); none here.
  virtual std::shared_ptr<void> StartPhpWorker(JobWorkspace& /*ws*/) { return nullptr; }
  // The template front's publication of one template document; until it
  // exists, nothing is published (false).
  virtual bool PublishTemplateDiagnostics(JobWorkspace& ws, std::string_view uri,
                                          std::string_view path, std::string_view text) = 0;
  virtual std::optional<std::string> ReadDocument(std::string_view path) = 0;
  // Always a list, empty to clear.
  virtual void PublishDiagnostics(std::string_view uri,
                                  const std::vector<DocumentDiagnostic>& list) = 0;
  virtual void SendIndexingState(std::string_view session_id, std::string_view mode,
                                 std::string_view phase) = 0;
  // The number of the job's indexing run.
  virtual uint64_t NextIndexingRun() = 0;
  // Every PHP file below the root; none when listing fails.
  virtual std::optional<std::vector<std::string>> ListPHPFiles(std::string_view root) = 0;
};

// True when the signal fired before the deadline on `clock` (measured by
// `timers`, which must run on the same clock); false when the deadline
// passed, the stop came or the signal was superseded. No signal: true.
bool WaitForSignal(base::Timers& timers, const base::Clock& clock, std::stop_token stop,
                   const std::shared_ptr<base::Signal>& signal, base::TimePoint deadline);

// A report of an undefined class, interface, trait or function by the
// server's own inspections, as they spell it.
bool IsUndefinedSymbolDiagnostic(const typecache::CachedDiagnostic& d);
// The list without those reports while `marker_file`; else unchanged.
std::vector<typecache::CachedDiagnostic> DropUndefinedSymbolDiagnostics(
    bool marker_file, std::vector<typecache::CachedDiagnostic> list);
DocumentDiagnostic FromCached(const typecache::CachedDiagnostic& d);

// The template files below the roots: each real directory once, the
// excluded names (any letter case) not entered, entries in directory order.
std::vector<std::string> FindTemplateFiles(const std::vector<std::string>& roots);

// What the jobs did, for tools.
struct JobCounts {
  uint64_t analysed = 0;
  uint64_t replayed = 0;
  uint64_t templates = 0;
};

class WorkspaceDiagnostics {
 public:
  // `host` outlives this object; the waits use `timers` on `clock`.
  WorkspaceDiagnostics(JobHost& host, std::shared_ptr<base::Clock> clock,
                       std::shared_ptr<base::Timers> timers);
  ~WorkspaceDiagnostics();
  WorkspaceDiagnostics(const WorkspaceDiagnostics&) = delete;
  WorkspaceDiagnostics& operator=(const WorkspaceDiagnostics&) = delete;

  // Sends the start notification, then runs the job on a background task;
  // the signal fires when the job has ended, whichever way.
  std::shared_ptr<base::Signal> Start(JobWorkspacePtr ws, base::Duration limit,
                                      std::optional<std::set<std::string>> skip,
                                      std::optional<WorkspaceLoadGuard> guard);

  // Publishes the stored list of every PHP or template file that is not in
  // `handled`, not in a dependency directory and not open, in path order;
  // stops before the next file once the guard is no longer current.
  void ReplayCachedDiagnostics(JobWorkspace& ws, const std::set<std::string>* handled,
                               const std::optional<WorkspaceLoadGuard>& guard);
  void PublishCachedDiagnostics(JobWorkspace& ws, std::string_view uri, std::string_view path,
                                const std::vector<typecache::CachedDiagnostic>& list);

  // The workers of each phase: the processors, at most three; tests set one.
  void SetWorkers(size_t workers);
  JobCounts Counts() const;

  // Running jobs stop at their next check; Join waits for them.
  void Stop();
  void Join();

 private:
  struct Job;
  void Run(Job& job);
  bool Current(const Job& job) const;
  bool Check(const Job& job) const;
  bool WaitLoad(const Job& job, bool references) const;
  bool WaitReady(const Job& job, JobWorkspace& ws) const;
  // After a load that re-indexed files: every PHP file of the root with no
  // stored list joins `files`.
  void AddFilesWithoutStoredList(const std::string& root, const StoredDiagnostics& stored,
                                 std::vector<std::string>& files);
  // One parallel loop over `paths` in the job's scope; each worker holds
  // what `start_worker` gives (when given) until it ends.
  void ForEachPath(Job& job, const std::vector<std::string>& paths,
                   const std::function<void(const std::string&)>& fn,
                   const std::function<std::shared_ptr<void>()>& start_worker = nullptr);
  void DiagnosePhpFiles(Job& job, const std::vector<std::string>& files);
  void DiagnoseTemplateFiles(Job& job);

  JobHost& host_;
  const std::shared_ptr<base::Clock> clock_;
  const std::shared_ptr<base::Timers> timers_;
  std::stop_source stop_;
  std::atomic<size_t> workers_;
  std::atomic<uint64_t> analysed_{0}, replayed_{0}, templates_{0};

  // Declared last: joined first.
  base::TaskGroup jobs_{base::Lane::kBackground};
};

}  // namespace phpq::lsp::diagnostics
