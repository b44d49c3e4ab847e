/*
 * Keeps one workspace's per-file maps and its set of open paths under a single reader-writer lock.
 * Queries take the lock shared and hand out shared pointers or copies, so a result stays usable
 * after another thread replaces the entry. Changes take it exclusively, and most move the old
 * value into a local declared before the lock. MergeLoaded and FileParsed fill the maps,
 * CopyForSave shares their contents for a save, and Forget, Prune and TakeAll empty them.
 */
#include "workspace/file_states.h"

#include <mutex>

#include "base/sched/parallel.h"

namespace phpq::workspace {

namespace {

// Loaded values win over present ones: {a:1, b:2} merged with {b:3, c:4} gives {a:1, b:3, c:4}. An
// empty target takes over the whole map instead of inserting entry by entry.
template <typename Map>
void MergeInto(Map& to, Map&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  for (auto& [key, value] : from) to.insert_or_assign(key, std::move(value));
}

}  // namespace

FileStates::ScopeTreePtr FileStates::ScopeTree(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = scope_trees_.find(path);
  return it == scope_trees_.end() ? nullptr : it->second;
}

// Tests for the key, not for a non-null pointer.
bool FileStates::HasScopeTree(const std::string& path) const {
  std::shared_lock lock(mu_);
  return scope_trees_.contains(path);
}

void FileStates::SetScopeTree(const std::string& path, ScopeTreePtr tree) {
  // Locals are destroyed in reverse order, so the lock opens before the last reference to the old
  // tree may go. Declared after the lock, it would be freed with readers waiting.
  ScopeTreePtr old;
  std::unique_lock lock(mu_);
  if (tree) {
    auto& slot = scope_trees_[path];
    old = std::move(slot);
    slot = std::move(tree);
  } else if (auto it = scope_trees_.find(path); it != scope_trees_.end()) {
    old = std::move(it->second);
    scope_trees_.erase(it);
  }
}

FileStates::FlowScopePtr FileStates::FlowScope(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = flow_scopes_.find(path);
  return it == flow_scopes_.end() ? nullptr : it->second;
}

void FileStates::PutFlowScope(const std::string& path, FlowScopePtr scope) {
  // Released after the lock (declared before it).
  FlowScopePtr old;
  std::unique_lock lock(mu_);
  auto& slot = flow_scopes_[path];
  old = std::move(slot);
  slot = std::move(scope);
}

// The older scope goes first, so a null scope or a closed file leaves the path with none.
void FileStates::KeepFlowScope(const std::string& path, FlowScopePtr scope) {
  FlowScopePtr old;
  std::unique_lock lock(mu_);
  if (auto it = flow_scopes_.find(path); it != flow_scopes_.end()) {
    old = std::move(it->second);
    flow_scopes_.erase(it);
  }
  // Checked under the lock SetOpen takes: a file closed while its scope was being built does not
  // get it.
  if (scope && open_files_.contains(path)) flow_scopes_[path] = std::move(scope);
}

void FileStates::DropFlowScope(const std::string& path) {
  FlowScopePtr old;
  std::unique_lock lock(mu_);
  auto it = flow_scopes_.find(path);
  if (it == flow_scopes_.end()) return;
  old = std::move(it->second);
  flow_scopes_.erase(it);
}

void FileStates::SetOpen(const std::string& path, bool open) {
  std::unique_lock lock(mu_);
  if (open) {
    open_files_.insert(path);
  } else {
    // Only the mark goes; a flow scope held for the path stays until it is dropped or replaced.
    open_files_.erase(path);
  }
}

bool FileStates::IsOpen(const std::string& path) const {
  std::shared_lock lock(mu_);
  return open_files_.contains(path);
}

// Copies the map but shares the lists. A later SetTodos swaps the pointer in the live map and
// leaves this snapshot unchanged.
FileStates::TodoMap FileStates::TodosSnapshot() const {
  std::shared_lock lock(mu_);
  return todos_;
}

void FileStates::SetTodos(const std::string& path, TodoList list) {
  TodoList old;
  std::unique_lock lock(mu_);
  auto& slot = todos_[path];
  old = std::move(slot);
  slot = std::move(list);
}

// The flag tells a file with no markers, {[], true}, from one without an entry, {[], false}.
std::pair<std::vector<TodoItem>, bool> FileStates::TodosOf(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = todos_.find(path);
  if (it == todos_.end()) return {{}, false};
  return {*it->second, true};
}

FileStates::DiagnosticMap FileStates::DiagnosticsSnapshot() const {
  std::shared_lock lock(mu_);
  return diagnostics_;
}

void FileStates::SetDiagnostics(const std::string& path, DiagnosticList list) {
  DiagnosticList old;
  std::unique_lock lock(mu_);
  auto& slot = diagnostics_[path];
  old = std::move(slot);
  slot = std::move(list);
}

std::pair<std::vector<typecache::CachedDiagnostic>, bool> FileStates::DiagnosticsOf(
    const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = diagnostics_.find(path);
  if (it == diagnostics_.end()) return {{}, false};
  return {*it->second, true};
}

void FileStates::DropDiagnostics(const std::string& path) { DropDiagnostics(path, nullptr); }

void FileStates::DropDiagnostics(const std::string& path, const std::set<std::string>* also) {
  std::unique_lock lock(mu_);
  diagnostics_.erase(path);
  if (also == nullptr) return;
  for (const std::string& p : *also) diagnostics_.erase(p);
}

// Both are set under one lock, so CopyForSave cannot pair the new tree with the old markers.
void FileStates::FileParsed(const std::string& path, ScopeTreePtr tree, TodoList todos) {
  std::unique_lock lock(mu_);
  scope_trees_[path] = std::move(tree);
  todos_[path] = std::move(todos);
}

size_t FileStates::MergeLoaded(ScopeTreeMap scopes, DiagnosticMap diagnostics, TodoMap todos,
                               const std::vector<const std::string*>& paths) {
  std::unique_lock lock(mu_);
  MergeInto(scope_trees_, std::move(scopes));
  MergeInto(diagnostics_, std::move(diagnostics));
  MergeInto(todos_, std::move(todos));
  size_t covered = 0;
  // Adds 1 for each path found, whether its tree was loaded or already here; a path listed twice
  // counts twice.
  for (const std::string* path : paths) covered += scope_trees_.contains(*path);
  return covered;
}

void FileStates::Forget(const std::string& path) {
  // A request still reading the scope or the tree keeps it whole.
  FlowScopePtr old_flow;
  ScopeTreePtr old_tree;
  std::unique_lock lock(mu_);
  if (auto it = flow_scopes_.find(path); it != flow_scopes_.end()) {
    old_flow = std::move(it->second);
    flow_scopes_.erase(it);
  }
  if (auto it = scope_trees_.find(path); it != scope_trees_.end()) {
    old_tree = std::move(it->second);
    scope_trees_.erase(it);
  }
  open_files_.erase(path);
  todos_.erase(path);
  diagnostics_.erase(path);
}

FileStates::Maps FileStates::TakeAll() {
  Maps old;
  std::unique_lock lock(mu_);
  // Swapping with empty maps keeps the lock short however many entries there are.
  old.scopes.swap(scope_trees_);
  old.flows.swap(flow_scopes_);
  old.todos.swap(todos_);
  old.diagnostics.swap(diagnostics_);
  open_files_.clear();
  return old;
}

// This thread holds the lock for all four workers, each of which changes one map only. `keep` runs
// on several threads at once, so it must allow that, and it must not call back into this object,
// which would deadlock. The open set is not pruned.
void FileStates::Prune(const std::function<bool(std::string_view)>& keep,
                       std::vector<FlowScopePtr>& dropped) {
  std::unique_lock lock(mu_);
  base::ParallelFor(4, [&](size_t map) {
    switch (map) {
      case 0:
        std::erase_if(scope_trees_, [&](const auto& e) { return !keep(e.first); });
        break;
      case 1:
        for (auto it = flow_scopes_.begin(); it != flow_scopes_.end();) {
          if (keep(it->first)) {
            ++it;
            continue;
          }
          // Only this case touches `dropped`, so the vector needs no lock of its own.
          dropped.push_back(std::move(it->second));
          it = flow_scopes_.erase(it);
        }
        break;
      case 2:
        std::erase_if(todos_, [&](const auto& e) { return !keep(e.first); });
        break;
      case 3:
        std::erase_if(diagnostics_, [&](const auto& e) { return !keep(e.first); });
        break;
    }
  });
}

// One shared lock covers the three copies, so they show the same moment; `flows` stays empty.
FileStates::Maps FileStates::CopyForSave() const {
  Maps copy;
  std::shared_lock lock(mu_);
  copy.scopes = scope_trees_;
  copy.todos = todos_;
  copy.diagnostics = diagnostics_;
  return copy;
}

}  // namespace phpq::workspace
