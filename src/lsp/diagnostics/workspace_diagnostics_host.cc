#include "lsp/diagnostics/workspace_diagnostics_host.h"

#include <algorithm>

#include "base/paths.h"
#include "base/sched/parallel.h"
#include "discovery/php_files.h"
#include "lsp/diagnostics/job_lookup_memo.h"
#include "lsp/log.h"

namespace phpq::lsp::diagnostics {
namespace {

// The threads that free the type graphs a trim drops: a few, for each free
// takes the lock of the heap the graph was built in.
constexpr size_t kTrimThreads = 4;

std::vector<JobWorkspacePtr> Wrap(const std::vector<projects::ProjectPtr>& list) {
  std::vector<JobWorkspacePtr> out;
  out.reserve(list.size());
  for (const projects::ProjectPtr& p : list)
    out.push_back(std::make_shared<ProjectJobWorkspace>(p));
  return out;
}

const projects::ProjectPtr& ProjectOf(const JobWorkspace& ws) {
  static const projects::ProjectPtr kNone;
  const auto* adapted = dynamic_cast<const ProjectJobWorkspace*>(&ws);
  return adapted ? adapted->project() : kNone;
}

}  // namespace

// ProjectJobWorkspace.

std::string ProjectJobWorkspace::Root() const { return project_->ProjectRoot(); }

std::shared_ptr<base::Signal> ProjectJobWorkspace::LoadFinished() const {
  return project_->IndexDone();
}

std::shared_ptr<base::Signal> ProjectJobWorkspace::ReferencesIndexed() const {
  return project_->ReferencesDone();
}

bool ProjectJobWorkspace::IsReady() const { return project_->IsReady(); }

bool ProjectJobWorkspace::RestoredUnchanged() const { return project_->IsIndexUpToDate(); }

StoredDiagnostics ProjectJobWorkspace::CachedDiagnostics() const {
  return project_->DiagnosticsSnapshot();
}

std::vector<std::string> ProjectJobWorkspace::ChangedFiles() const {
  return project_->AffectedFiles();
}

bool ProjectJobWorkspace::IsPinned(const std::string& path) const {
  return project_->FileCache().IsOpen(path);
}

std::vector<std::string> ProjectJobWorkspace::TemplateRoots() const {
  return project_->TessaryTemplateRoots();
}

bool ProjectJobWorkspace::HasDiagnosticsMarkerFile() const {
  return IndexPendingWithDependencies(project_.get());
}

bool ProjectJobWorkspace::HasCacheFiles() const { return project_->CacheFiles().has_value(); }

void ProjectJobWorkspace::TrimCaches() {
  (void)project_->FileCache().PruneClosed();
  // The graphs of a whole pass take a while to free, a walk over each one's
  // vertices and types: a few threads share it, once the phases are done.
  std::vector<typecache::TypeGraphPtr> dropped = project_->TypeGraphs().TrimTaking();
  const size_t parts = std::min(kTrimThreads, dropped.size());
  base::ParallelFor(parts, [&dropped, parts](size_t part) {
    for (size_t i = part; i < dropped.size(); i += parts) dropped[i].reset();
  });
}

void ProjectJobWorkspace::SaveSnapshot(bool /*full*/) {
  // A load that re-indexed has saved the full snapshot at the end of its
  // pass (IndexAndSave); since then the job has changed only the per-file
  // maps (the stored diagnostics), which the auxiliary file holds. A full
  // save would encode every symbol, edge and type graph again.
  if (auto failed = project_->Save(false, nullptr)) {
    Log().info("{}: saving after the workspace diagnostics: {}", project_->ProjectRoot(),
               failed->message);
  }
}

void ProjectJobWorkspace::StartSaveAhead() {
  // The save writes the auxiliary file, whose parts before the stored
  // diagnostics the phases do not change.
  project_->StartAuxiliarySaveAhead();
}

void ProjectJobWorkspace::DropSaveAhead() { project_->DropAuxiliarySaveAhead(); }

// ServerJobHost.

bool ServerJobHost::IsCurrentLoad(std::string_view root_key, uint64_t token) {
  return projects_.refresher().IsRefreshCurrent(root_key, token);
}

std::vector<JobWorkspacePtr> ServerJobHost::EnclosingWorkspaces(const JobWorkspace& ws) {
  return Wrap(projects_.EnclosingProjects(ProjectOf(ws)));
}

std::vector<JobWorkspacePtr> ServerJobHost::NestedWorkspaces(const JobWorkspace& ws) {
  return Wrap(projects_.NestedProjects(ProjectOf(ws)));
}

bool ServerJobHost::IsDocumentOpen(std::string_view path) {
  return !documents_.DocumentKey(path).empty();
}

bool ServerJobHost::FileBelongsToWorkspace(const JobWorkspace& ws, std::string_view path) {
  return OwnsFileDiagnostics(env_, ProjectOf(ws).get(), path);
}

void ServerJobHost::DiagnoseClosedFile(JobWorkspace& ws, std::string_view uri,
                                       std::string_view path) {
  const projects::ProjectPtr& project = ProjectOf(ws);
  // The lists the worker's memo lent for the last file are no longer read.
  if (JobLookupMemo* memo = JobLookupMemo::For(project.get())) memo->StartFile();
  steps_.RediagnoseFromDisk(project, uri, path);
}

std::shared_ptr<void> ServerJobHost::StartPhpWorker(JobWorkspace& ws) {
  const projects::ProjectPtr& project = ProjectOf(ws);
  if (!project) return nullptr;
  return std::make_shared<JobLookupMemo::Installed>(project);
}

bool ServerJobHost::PublishTemplateDiagnostics(JobWorkspace& ws, std::string_view uri,
                                               std::string_view path, std::string_view text) {
  if (!templates_) return false;
  templates_(ProjectOf(ws), uri, path, text);
  return true;
}

std::optional<std::string> ServerJobHost::ReadDocument(std::string_view path) {
  auto text = documents_.ReadDocumentText(path);
  if (!text || !*text) return std::nullopt;
  return std::string(**text);
}

void ServerJobHost::PublishDiagnostics(std::string_view uri,
                                       const std::vector<DocumentDiagnostic>& list) {
  env_.Send(uri, list);
}

void ServerJobHost::SendIndexingState(std::string_view session_id, std::string_view mode,
                                      std::string_view phase) {
  projects_.SendIndexingState(session_id, mode, phase);
}

uint64_t ServerJobHost::NextIndexingRun() { return projects_.NextDiagnosticsRun(); }

std::optional<std::vector<std::string>> ServerJobHost::ListPHPFiles(std::string_view root) {
  auto listed = discovery::ListPHPFiles(std::string(root));
  if (!listed) return std::nullopt;
  return std::move(*listed);
}

// ProjectWorkspaceJobs.

ProjectWorkspaceJobs::ProjectWorkspaceJobs(projects::Projects& projects, DocumentStore& documents,
                                           projects::DocumentSteps& steps, PublishEnv& env,
                                           std::shared_ptr<void> keep, TemplatePublishFn templates)
    : keep_(std::move(keep)),
      host_(projects, documents, steps, env, std::move(templates)),
      jobs_(host_, base::SteadyClock(), base::ProcessTimers()) {}

std::shared_ptr<base::Signal> ProjectWorkspaceJobs::StartWorkspaceDiagnostics(
    const projects::ProjectPtr& project, std::optional<WorkspaceLoadGuard> guard) {
  if (!project) return nullptr;
  return jobs_.Start(std::make_shared<ProjectJobWorkspace>(project), kJobTimeLimit, std::nullopt,
                     std::move(guard));
}

}  // namespace phpq::lsp::diagnostics
