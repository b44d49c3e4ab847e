#pragma once

// The workspace diagnostics job over the server's projects: the projects'
// workspaces as job workspaces, the server's documents, publication and
// closed-file analysis as the job's host, and the projects' hook that
// starts a job after each load.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/diagnostics/pipeline.h"
#include "lsp/diagnostics/workspace_diagnostics.h"
#include "lsp/document_store.h"
#include "lsp/projects/projects.h"

namespace phpq::lsp::diagnostics {

class ProjectJobWorkspace final : public JobWorkspace {
 public:
  explicit ProjectJobWorkspace(projects::ProjectPtr project) : project_(std::move(project)) {}
  const projects::ProjectPtr& project() const { return project_; }

  std::string Root() const override;
  std::shared_ptr<base::Signal> LoadFinished() const override;
  std::shared_ptr<base::Signal> ReferencesIndexed() const override;
  bool IsReady() const override;
  bool RestoredUnchanged() const override;
  StoredDiagnostics CachedDiagnostics() const override;
  std::vector<std::string> ChangedFiles() const override;
  bool IsPinned(const std::string& path) const override;
  std::vector<std::string> TemplateRoots() const override;
  bool HasDiagnosticsMarkerFile() const override;
  bool HasCacheFiles() const override;
  void TrimCaches() override;
  // Always the auxiliary file: the load's pass saved the full snapshot.
  void SaveSnapshot(bool full) override;
  void StartSaveAhead() override;
  void DropSaveAhead() override;

 private:
  const projects::ProjectPtr project_;
};

// The template front's publication of one template document.
using TemplatePublishFn = std::function<void(const projects::ProjectPtr&, std::string_view uri,
                                             std::string_view path, std::string_view text)>;

// `steps` analyses a closed file from disk (RediagnoseFromDisk); `env`
// tells ownership and sends the lists. Both outlive this object. Without
// `templates`, the template phase publishes nothing.
class ServerJobHost final : public JobHost {
 public:
  ServerJobHost(projects::Projects& projects, DocumentStore& documents,
                projects::DocumentSteps& steps, PublishEnv& env, TemplatePublishFn templates)
      : projects_(projects),
        documents_(documents),
        steps_(steps),
        env_(env),
        templates_(std::move(templates)) {}

  bool IsCurrentLoad(std::string_view root_key, uint64_t token) override;
  std::vector<JobWorkspacePtr> EnclosingWorkspaces(const JobWorkspace& ws) override;
  std::vector<JobWorkspacePtr> NestedWorkspaces(const JobWorkspace& ws) override;
  bool IsDocumentOpen(std::string_view path) override;
  bool FileBelongsToWorkspace(const JobWorkspace& ws, std::string_view path) override;
  void DiagnoseClosedFile(JobWorkspace& ws, std::string_view uri, std::string_view path) override;
  // A memo of the workspace's lookups on the worker's thread.
  std::shared_ptr<void> StartPhpWorker(JobWorkspace& ws) override;
  bool PublishTemplateDiagnostics(JobWorkspace& ws, std::string_view uri, std::string_view path,
                                  std::string_view text) override;
  std::optional<std::string> ReadDocument(std::string_view path) override;
  void PublishDiagnostics(std::string_view uri,
                          const std::vector<DocumentDiagnostic>& list) override;
  void SendIndexingState(std::string_view session_id, std::string_view mode,
                         std::string_view phase) override;
  uint64_t NextIndexingRun() override;
  std::optional<std::vector<std::string>> ListPHPFiles(std::string_view root) override;

 private:
  projects::Projects& projects_;
  DocumentStore& documents_;
  projects::DocumentSteps& steps_;
  PublishEnv& env_;
  const TemplatePublishFn templates_;
};

// The projects' hook: one job per load, on the process's timers.
class ProjectWorkspaceJobs final : public projects::WorkspaceJobs {
 public:
  // `keep` is held as long as this object (the steps and env behind the
  // host).
  ProjectWorkspaceJobs(projects::Projects& projects, DocumentStore& documents,
                       projects::DocumentSteps& steps, PublishEnv& env,
                       std::shared_ptr<void> keep = nullptr, TemplatePublishFn templates = nullptr);
  std::shared_ptr<base::Signal> StartWorkspaceDiagnostics(
      const projects::ProjectPtr& project, std::optional<WorkspaceLoadGuard> guard) override;
  void Stop() override { jobs_.Stop(); }
  void Join() override { jobs_.Join(); }
  WorkspaceDiagnostics& jobs() { return jobs_; }

 private:
  const std::shared_ptr<void> keep_;
  ServerJobHost host_;
  WorkspaceDiagnostics jobs_;
};

}  // namespace phpq::lsp::diagnostics
