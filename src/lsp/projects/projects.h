#pragma once

// The language server's projects: which project owns a document, opening
// projects on first use, starting each once in the background (built-ins,
// packages, include paths, the first index pass) and re-analysing the open
// documents once a project is loaded. One object per server, made before
// serving and stopped, joined and closed after it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/sched/task_group.h"
#include "lsp/change_timing.h"
#include "lsp/document_store.h"
#include "lsp/projects/document_lifecycle.h"
#include "lsp/projects/indexing_progress.h"
#include "lsp/projects/project_refresh.h"
#include "lsp/projects/todo_discovery.h"
#include "lsp/settings/project_settings.h"
#include "parsecache/parse_text.h"
#include "workspace/package_mirrors.h"
#include "workspace/registry.h"
#include "workspace/workspace.h"

namespace phpq::lsp::projects {

using Project = workspace::Workspace;
using ProjectPtr = std::shared_ptr<Project>;
using Registry = workspace::WorkspaceRegistry<Project>;

// Waits for nested projects and enclosing ones share one deadline.
inline constexpr std::chrono::seconds kNestedWait{60};
// The limits of the project-wide analysis and of the TODO scan.
inline constexpr std::chrono::seconds kAnalysisLimit{30};

// The settings of a project when the editor's store has none: the version
// composer.json requires, else "8.5"; the built-ins of the stub directory
// (below the extension's directory when it exists there, else beside the
// program); no include paths.
class DefaultProjectSettings final : public settings::ProjectSettings {
 public:
  std::string PhpVersionForRoot(std::string_view root) override;
  std::shared_ptr<symbols::SymbolIndex> BuiltinsFor(std::string_view version) override;
  std::vector<std::string> IncludePathsFor(std::string_view root) override;
  void SetStubDirectory(std::string dir);

 private:
  std::mutex mu_;
  std::string stub_dir_;
};

// An open document to publish after a refresh parsed it; without `parsed`,
// its diagnostics are emptied.
struct DocumentToPublish {
  std::string key;
  std::string uri;
  std::shared_ptr<const std::string> text;
  parsecache::ParsedFilePtr parsed;
  uint64_t version = 0;
  // The change pass's measurement; null when timing is off.
  DidChangeTiming* timing = nullptr;
};

// The project-wide work after a load: the workspace diagnostics job. The
// session sets it (this library does not know the diagnostics).
class WorkspaceJobs {
 public:
  virtual ~WorkspaceJobs() = default;
  // Starts the job of a loaded project; the signal fires when it has ended.
  // Without a guard the job is never superseded.
  virtual std::shared_ptr<base::Signal> StartWorkspaceDiagnostics(
      const ProjectPtr& project, std::optional<WorkspaceLoadGuard> guard) = 0;
  virtual void Stop() = 0;
  virtual void Join() = 0;
};

class Projects {
 public:
  // `documents` and `events` outlive this object; `events` may be null (no
  // notifications). Without `settings`, DefaultProjectSettings.
  Projects(DocumentStore& documents, ProjectEvents* events,
           std::unique_ptr<settings::ProjectSettings> settings = nullptr);
  ~Projects();
  Projects(const Projects&) = delete;
  Projects& operator=(const Projects&) = delete;

  Registry& registry() { return registry_; }
  // The packages each project installs from a directory elsewhere.
  workspace::PackageMirrors& mirrors() { return mirrors_; }
  // Records them after the project's packages were (re)loaded.
  void RecordPackageMirrors(const ProjectPtr& project);
  settings::ProjectSettings& project_settings() { return *settings_; }
  std::stop_token stop_token() const { return stop_.get_token(); }

  // The editor's settings this object reads.
  void SetWorkspaceFolders(std::vector<std::string> folders);
  std::vector<std::string> WorkspaceFolders() const;
  void SetExtensionPath(std::string path);
  std::string ExtensionPath() const;
  // The stub directory: below the extension's directory when it exists
  // there, else beside the program.
  std::string StubDirectory() const;
  void SetVendorDiagnostics(bool enable_vendor, bool enable_vendor_for_open_files);
  // enableVendor, enableVendorForOpenFiles.
  std::pair<bool, bool> VendorDiagnostics() const;

  // Which project owns a file.
  ProjectPtr ProjectFor(std::string_view path);
  ProjectPtr OpenProjectAt(std::string_view path, std::string_view root);
  bool IsAllowedRoot(std::string_view root) const;
  std::vector<ProjectPtr> ProjectsContaining(std::string_view path) const;
  ProjectPtr PreferredProjectFor(std::string_view path) const;
  std::string ProjectRootFor(std::string_view path) const;
  std::vector<ProjectPtr> EnclosingProjects(const ProjectPtr& project) const;
  std::vector<ProjectPtr> NestedProjects(const ProjectPtr& project) const;
  std::vector<ProjectPtr> SearchScope(std::string_view path, const ProjectPtr& project) const;
  std::string WorkspaceFolderOf(std::string_view path) const;
  // The first folder the path is or lies in, by canonical or cleaned path.
  std::string FolderHintFor(std::string_view path) const;
  bool IsExcludedVendorFile(std::string_view path) const;
  bool IsExcludedLibraryFile(std::string_view path) const;
  // A project's root contains the path (canonical, else cleaned path).
  static bool Contains(const Project& project, std::string_view path);

  // Starting projects.
  void EnsureProjectStarted(const ProjectPtr& project);
  void StartEnclosingProjects(const ProjectPtr& project, std::chrono::milliseconds wait);
  void StartProject(const ProjectPtr& project, std::shared_ptr<IndexingProgress> reporter);
  void ApplyProjectSymbols(const ProjectPtr& project, std::string_view version);
  // Loaded, indexed and its packages installed before the deadline (and
  // before the stop).
  bool WaitProjectReady(const ProjectPtr& project, std::chrono::steady_clock::time_point deadline);
  // Starts the other projects a lookup in `path` reaches and waits for each
  // in turn, one deadline for all; false at the first not ready by then.
  bool AwaitRelatedIndexing(std::string_view path, const ProjectPtr& project,
                            std::chrono::milliseconds wait);
  // Re-analyses and re-publishes the open documents (of `project` when
  // given), leaving out the keys of `skip`.
  void RefreshOpenDocuments(const ProjectPtr& project, const std::set<std::string>* skip);

  // After the vendor settings changed: each open document under a
  // dependency directory is indexed and published again, or, with both
  // settings off, forgotten by its project and its diagnostics emptied.
  void ReapplyVendorSettings();

  // Indexing sessions: none without events or with a total below 1.
  std::shared_ptr<IndexingProgress> NewIndexingProgress(std::string_view mode, int64_t total,
                                                        std::function<void()> on_finish);
  void SendIndexingState(std::string_view session_id, std::string_view mode,
                         std::string_view phase);

  // Runs `fn` on the projects' background tasks.
  void RunBackground(std::function<void()> fn);

  // The publication of a refreshed document; nothing until set. Set before
  // any project starts.
  using PublishFn = std::function<void(const ProjectPtr&, const DocumentToPublish&)>;
  void SetPublisher(PublishFn fn);
  // The work after each load; none until set. Set before any project
  // starts; stopped and joined with this object.
  void SetWorkspaceJobs(std::shared_ptr<WorkspaceJobs> jobs);
  // After a load and the re-analysis of its open documents: the
  // workspace diagnostics job, waited for until it ends or `stop`; then
  // the workspace's TODO lists, under an indexing run of their own. False
  // when stopped first.
  bool RunWorkspaceJobs(const ProjectPtr& project, std::optional<WorkspaceLoadGuard> guard,
                        std::stop_token stop);
  TodoDiscovery& todos() { return *todos_; }
  // A notification of the projects; nothing after Stop or without events.
  void SendNotificationJson(std::string_view method, std::string params);
  // The numbers of the TODO publications' and of the diagnostics jobs'
  // indexing runs. Each mode counts on its own, so that the identifiers of
  // runs on several projects at once do not depend on which starts first.
  uint64_t NextIndexingRun() { return refresh_counter_.fetch_add(1) + 1; }
  uint64_t NextDiagnosticsRun() { return diagnostics_counter_.fetch_add(1) + 1; }

  // Called between the parse of a refreshed document and its version check
  // (tests edit the document there).
  void SetAfterRefreshParse(std::function<void(const std::string& key)> fn);

  // Project refreshes, on the process's timers.
  ProjectRefresher& refresher() { return *refresher_; }
  // What the document notifications do to the projects.
  DocumentLifecycle& lifecycle() { return *lifecycle_; }

  // How many projects started their background work.
  uint64_t StartedCount() const { return started_.load(); }

  // After serving: stop tells every task, Join waits for them, CloseAll
  // closes the projects (their caches are written). Notifications stop with
  // Stop: the connection is closing.
  void Stop();
  void Join();
  void CloseAll();

 private:
  void StartIndexing(const ProjectPtr& project, std::shared_ptr<IndexingProgress> reporter);
  void IndexingTask(std::stop_token stop, const ProjectPtr& project);
  void Send(const IndexingState& state);

  DocumentStore& documents_;
  ProjectEvents* const events_;
  std::unique_ptr<settings::ProjectSettings> settings_;
  DefaultProjectSettings* defaults_ = nullptr;  // settings_ when it is the default
  Registry registry_;
  workspace::PackageMirrors mirrors_;
  std::stop_source stop_;
  // Shared while a notification is sent; Stop takes it alone.
  std::shared_mutex send_mu_;

  mutable std::shared_mutex mu_;
  std::vector<std::string> folders_;
  std::string extension_path_;
  bool enable_vendor_ = false;
  bool enable_vendor_for_open_files_ = false;
  PublishFn publish_;
  std::shared_ptr<WorkspaceJobs> jobs_;
  std::function<void(const std::string&)> after_refresh_parse_;

  std::atomic<uint64_t> session_counter_{0};
  std::atomic<uint64_t> refresh_counter_{0};
  std::atomic<uint64_t> diagnostics_counter_{0};
  std::atomic<uint64_t> started_{0};

  std::unique_ptr<ProjectRefresher> refresher_;
  std::unique_ptr<DocumentLifecycle> lifecycle_;
  std::unique_ptr<TodoDiscovery> todos_;

  // Declared last: joined first, before anything the tasks use goes.
  base::TaskGroup tasks_{base::Lane::kIndexing};
};

}  // namespace phpq::lsp::projects
