#pragma once

#include <concepts>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sched/signal.h"
#include "workspace/normalize_root.h"

namespace phpq::workspace {

// What the registry needs of a workspace: creation from a root text and a
// PHP version text, the first project load, the two readiness signals (the
// current ones: a reset replaces them) and closing.
template <class W>
concept RegistryWorkspace = requires(W& w, std::string_view text, std::stop_token stop) {
  { W::Create(text, text) } -> std::same_as<base::Result<std::shared_ptr<W>>>;
  { w.LoadOnce(stop) } -> std::same_as<std::optional<base::Error>>;
  { w.ScanDone() } -> std::same_as<std::shared_ptr<base::Signal>>;
  { w.ClientReady() } -> std::same_as<std::shared_ptr<base::Signal>>;
  { w.Close() } -> std::same_as<std::optional<base::Error>>;
  { w.ProjectRoot() } -> std::convertible_to<std::string>;
};

// The process-wide table of open workspaces, one per normalised root. The
// lock guards the table only: loading, closing, the ready callback and
// ForEach functions all run without it.
template <RegistryWorkspace W>
class WorkspaceRegistry {
 public:
  using Ptr = std::shared_ptr<W>;
  using ReadyFn = std::function<void(const Ptr&)>;
  using LogFn = std::function<void(std::string_view root, const base::Error& error)>;

  explicit WorkspaceRegistry(LogFn log = nullptr) : log_(std::move(log)) {}
  WorkspaceRegistry(const WorkspaceRegistry&) = delete;
  WorkspaceRegistry& operator=(const WorkspaceRegistry&) = delete;
  ~WorkspaceRegistry() { StopWaiters(); }

  // Runs once for each workspace GetOrCreate creates, after its current
  // ScanDone and ClientReady signals have both fired. Set before use.
  void SetOnReady(ReadyFn fn) { on_ready_ = std::move(fn); }

  Ptr Get(std::string_view root) const {
    const std::string key = NormalizeRoot(root);
    std::shared_lock lock(mu_);
    auto it = table_.find(key);
    return it != table_.end() ? it->second : nullptr;
  }

  struct OpenResult {
    Ptr workspace;
    std::optional<base::Error> error;
  };

  // The workspace of `root`, created when absent, and the error of its first
  // load (for the caller whose call ran it; later callers get none).
  OpenResult Open(std::stop_token stop, std::string_view root, std::string_view php_version) {
    auto found = Find(root, php_version, /*start_waiter=*/false);
    if (!found.workspace) return {nullptr, std::move(found.error)};
    auto error = found.workspace->LoadOnce(stop);
    return {std::move(found.workspace), std::move(error)};
  }

  struct CreateResult {
    Ptr workspace;
    bool created = false;
    std::optional<base::Error> error;
  };

  // The workspace of `root`, created when absent but never loaded.
  CreateResult GetOrCreate(std::string_view root, std::string_view php_version) {
    return Find(root, php_version, /*start_waiter=*/true);
  }

  std::optional<base::Error> Close(std::string_view root) {
    const std::string key = NormalizeRoot(root);
    Ptr removed;
    {
      std::unique_lock lock(mu_);
      auto it = table_.find(key);
      if (it == table_.end()) return std::nullopt;
      removed = std::move(it->second);
      table_.erase(it);
    }
    return removed->Close();
  }

  // Empties the table, then closes every workspace it held, logging each
  // failure with its root. The registry stays usable.
  void CloseAll() {
    std::map<std::string, Ptr> old;
    {
      std::unique_lock lock(mu_);
      old.swap(table_);
    }
    for (auto& [key, workspace] : old) {
      if (auto error = workspace->Close()) Log(workspace->ProjectRoot(), *error);
    }
    StopWaiters();
  }

  // Calls `fn` for each workspace open when it was called, outside the lock,
  // so `fn` may open or close workspaces itself.
  void ForEach(const std::function<void(const Ptr&)>& fn) const {
    std::vector<Ptr> snapshot;
    {
      std::shared_lock lock(mu_);
      snapshot.reserve(table_.size());
      for (const auto& [key, workspace] : table_) snapshot.push_back(workspace);
    }
    for (const auto& workspace : snapshot) fn(workspace);
  }

 private:
  CreateResult Find(std::string_view root, std::string_view php_version, bool start_waiter) {
    const std::string key = NormalizeRoot(root);
    {
      std::shared_lock lock(mu_);
      auto it = table_.find(key);
      if (it != table_.end()) return {it->second, false, std::nullopt};
    }
    std::unique_lock lock(mu_);
    auto it = table_.find(key);
    if (it != table_.end()) return {it->second, false, std::nullopt};
    // Creation reads the project's cache files, so other callers wait for it.
    base::Result<Ptr> made = W::Create(root, php_version);
    if (!made) return {nullptr, false, std::move(made.error())};
    Ptr workspace = std::move(*made);
    table_.emplace(key, workspace);
    if (start_waiter && on_ready_) StartWaiter(workspace);
    return {std::move(workspace), true, std::nullopt};
  }

  // One waiter per created workspace. A reset supersedes the signals it
  // waits on; it then takes the workspace's current pair again.
  void StartWaiter(const Ptr& workspace) {
    std::lock_guard lock(waiters_mu_);
    waiters_.emplace_back([workspace, fn = on_ready_](std::stop_token stop) {
      using Result = base::Signal::WaitResult;
      while (!stop.stop_requested()) {
        // Both signals are taken before waiting: a reset between the two
        // waits would otherwise pair a fired old ScanDone with the new
        // ClientReady. A pair taken across a reset has a superseded half.
        const std::shared_ptr<base::Signal> scan_done = workspace->ScanDone();
        const std::shared_ptr<base::Signal> client_ready = workspace->ClientReady();
        Result scan = scan_done->Wait(stop);
        if (scan == Result::kCancelled) return;
        if (scan == Result::kSuperseded) continue;
        Result ready = client_ready->Wait(stop);
        if (ready == Result::kCancelled) return;
        if (ready == Result::kSuperseded || scan_done->Superseded()) continue;
        fn(workspace);
        return;
      }
    });
  }

  void StopWaiters() {
    std::vector<std::jthread> waiters;
    {
      std::lock_guard lock(waiters_mu_);
      waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) waiter.request_stop();
    waiters.clear();  // joins
  }

  void Log(std::string_view root, const base::Error& error) const {
    if (log_) {
      log_(root, error);
    } else {
      std::fprintf(stderr, "closing workspace %.*s: %s\n", static_cast<int>(root.size()),
                   root.data(), error.message.c_str());
    }
  }

  mutable std::shared_mutex mu_;
  std::map<std::string, Ptr> table_;
  ReadyFn on_ready_;
  LogFn log_;
  std::mutex waiters_mu_;
  std::vector<std::jthread> waiters_;
};

}  // namespace phpq::workspace
