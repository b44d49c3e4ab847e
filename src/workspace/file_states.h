#pragma once

// The per-file states of one workspace: scope trees, the flow scopes of open
// files, which files are open, TODO markers and diagnostics as last
// published.
//
// Lock: `mu_` is a leaf: nothing else is called or locked under it, so a
// caller may hold its own lock around these calls. A flow scope that goes is
// released after `mu_`, for its pool has a lock of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "infer/flow_scope.h"
#include "symbols/scope_tree.h"
#include "typecache/cache_records.h"
#include "workspace/todo_scanner.h"

namespace phpq::workspace {

class FileStates {
 public:
  using ScopeTreePtr = std::shared_ptr<const symbols::ScopeTree>;
  using FlowScopePtr = std::shared_ptr<const infer::FlowScope>;
  // Lists are shared with the snapshots handed out.
  using TodoList = std::shared_ptr<const std::vector<TodoItem>>;
  using DiagnosticList = std::shared_ptr<const std::vector<typecache::CachedDiagnostic>>;
  using ScopeTreeMap = std::unordered_map<std::string, ScopeTreePtr>;
  using FlowScopeMap = std::unordered_map<std::string, FlowScopePtr>;
  using TodoMap = std::unordered_map<std::string, TodoList>;
  using DiagnosticMap = std::unordered_map<std::string, DiagnosticList>;

  // Everything the states held, handed out whole: by a reset, to be
  // released after the caller's locks, or copied for a save.
  struct Maps {
    ScopeTreeMap scopes;
    FlowScopeMap flows;
    TodoMap todos;
    DiagnosticMap diagnostics;
  };

  // Scope trees; setting null forgets the file's.
  ScopeTreePtr ScopeTree(const std::string& path) const;
  bool HasScopeTree(const std::string& path) const;
  void SetScopeTree(const std::string& path, ScopeTreePtr tree);

  // Flow scopes. Put keeps the scope whether or not the file is open (a
  // request built it); Keep only for an open file, dropping the older one
  // either way.
  FlowScopePtr FlowScope(const std::string& path) const;
  void PutFlowScope(const std::string& path, FlowScopePtr scope);
  void KeepFlowScope(const std::string& path, FlowScopePtr scope);
  void DropFlowScope(const std::string& path);

  void SetOpen(const std::string& path, bool open);
  bool IsOpen(const std::string& path) const;

  TodoMap TodosSnapshot() const;
  void SetTodos(const std::string& path, TodoList list);
  // A copy, and whether the path has a list.
  std::pair<std::vector<TodoItem>, bool> TodosOf(const std::string& path) const;

  DiagnosticMap DiagnosticsSnapshot() const;
  void SetDiagnostics(const std::string& path, DiagnosticList list);
  std::pair<std::vector<typecache::CachedDiagnostic>, bool> DiagnosticsOf(
      const std::string& path) const;
  void DropDiagnostics(const std::string& path);
  // The file's and, when given, those of `also`.
  void DropDiagnostics(const std::string& path, const std::set<std::string>* also);

  // What the parse stage found for one file.
  void FileParsed(const std::string& path, ScopeTreePtr tree, TodoList todos);
  // The cache load's maps; an entry already here gives way to the loaded one.
  // Then how many of `paths` have a scope tree.
  size_t MergeLoaded(ScopeTreeMap scopes, DiagnosticMap diagnostics, TodoMap todos,
                     const std::vector<const std::string*>& paths);

  // Forgets one file everywhere.
  void Forget(const std::string& path);
  // Empties every map and the open set; the old contents for the caller to
  // release.
  Maps TakeAll();
  // Forgets every file `keep` says no to, each map on a thread; the flow
  // scopes that go are moved to `dropped`.
  void Prune(const std::function<bool(std::string_view)>& keep, std::vector<FlowScopePtr>& dropped);
  // The scope trees, TODO lists and diagnostics (no flow scopes), shared.
  Maps CopyForSave() const;

 private:
  mutable std::shared_mutex mu_;
  ScopeTreeMap scope_trees_;
  FlowScopeMap flow_scopes_;
  std::set<std::string> open_files_;
  TodoMap todos_;
  DiagnosticMap diagnostics_;
};

}  // namespace phpq::workspace
