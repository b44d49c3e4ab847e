// Reset of a whole workspace, forgetting one file, and the per-file TODO
// and diagnostics stores.

#include <algorithm>

#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {

void Workspace::Reset() {
  Readiness old_readiness;
  // Dropped after the locks: a flow scope's pool has a lock of its own.
  FileStates::Maps old_files;
  {
    std::unique_lock lock(mu_);
    std::swap(old_readiness, readiness_);
    // The one place the project index, the store and the file cache are
    // called under mu_: no lookup may see a half-emptied workspace.
    symbols_->Clear();
    type_graphs_->Clear();
    file_cache_.Clear();
    old_files = files_.TakeAll();
    include_upkeep_.Replace();
    indexed_times_.clear();
    affected_files_.clear();
    index_up_to_date_ = false;
    index_.RaiseGeneration();
  }
  // Waiters of the replaced signals move on to the new ones.
  old_readiness.index_done->Supersede();
  old_readiness.references_done->Supersede();
  old_readiness.vendor_ready->Supersede();
  // The files on disk would bring the emptied index back on the next start.
  if (cache_files_) {
    if (auto failed = cache_files_->Clear()) {
      Log().warn("{}: clearing the project cache: {}", root_, failed->message);
    }
  }
}

void Workspace::ForgetFile(const std::string& path) {
  symbols_->RemoveFileSymbols(path);
  symbols_->RemoveFileEdges(path);
  std::shared_ptr<includes::IncludeGraph> graph;
  {
    std::shared_lock lock(mu_);
    graph = include_upkeep_.Graph();
  }
  type_graphs_->Remove(path);
  file_cache_.Invalidate(path);
  // The includers' analyses read this file's declarations: rebuild them.
  for (const std::string& includer : graph->IncludersOf(path)) type_graphs_->Remove(includer);
  graph->Remove(path);

  files_.Forget(path);
  std::unique_lock lock(mu_);
  indexed_times_.erase(path);
  index_.RaiseGeneration();
}

std::unordered_map<std::string, Workspace::TodoList> Workspace::TodoMarkersSnapshot() const {
  return files_.TodosSnapshot();
}

void Workspace::SetTodoMarkers(const std::string& path, std::vector<TodoItem> items) {
  auto list = std::make_shared<const std::vector<TodoItem>>(std::move(items));
  files_.SetTodos(path, std::move(list));
}

std::pair<std::vector<TodoItem>, bool> Workspace::TodoMarkersOf(const std::string& path) const {
  if (path.empty()) return {{}, false};
  return files_.TodosOf(path);
}

std::unordered_map<std::string, Workspace::DiagnosticList> Workspace::DiagnosticsSnapshot() const {
  return files_.DiagnosticsSnapshot();
}

void Workspace::SetDiagnostics(const std::string& path,
                               std::vector<typecache::CachedDiagnostic> list) {
  if (path.empty()) return;
  auto shared = std::make_shared<const std::vector<typecache::CachedDiagnostic>>(std::move(list));
  files_.SetDiagnostics(path, std::move(shared));
}

std::pair<std::vector<typecache::CachedDiagnostic>, bool> Workspace::DiagnosticsOf(
    const std::string& path) const {
  return files_.DiagnosticsOf(path);
}

void Workspace::DropDiagnostics(const std::string& path) { files_.DropDiagnostics(path); }

std::vector<std::string> Workspace::AffectedFiles() const {
  std::shared_lock lock(mu_);
  return affected_files_;
}

void Workspace::SetAffectedFiles(std::vector<std::string> files) {
  std::sort(files.begin(), files.end());
  std::unique_lock lock(mu_);
  affected_files_ = std::move(files);
}

}  // namespace phpq::workspace
