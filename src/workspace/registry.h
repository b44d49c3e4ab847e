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
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sched/signal.h"
#include "base/sched/task_group.h"
#include "workspace/normalize_root.h"

namespace phpq::workspace {

// What the registry needs of a workspace: creation from a root text and a
// PHP version text, the first project load, the two readiness signals (the
// current ones: a reset replaces them) and closing.
template <class W>
concept RegistryWorkspace = requires(W& w, std::string_view text, std::stop_token stop) {
  { W::Create(text, text) } -> std::same_as<base::Result<std::shared_ptr<W>>>;
  { w.LoadOnce(stop) } -> std::same_as<std::optional<base::Error>>;
  { w.IndexDone() } -> std::same_as<std::shared_ptr<base::Signal>>;
  { w.VendorReady() } -> std::same_as<std::shared_ptr<base::Signal>>;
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
  // IndexDone and VendorReady signals have both fired. Set before use.
  void SetOnReady(ReadyFn fn) { on_ready_ = std::move(fn); }

  // Waits until what the signals fired so far set going has run, ready
  // callbacks included: a caller then sees every call they made.
  void Settle() { group_.Wait(); }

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

  // What the continuations of the signals share with the registry: once
  // stopped, they start nothing more.
  struct Waiters {
    std::mutex mu;
    bool stopped = false;
    base::TaskGroup* group = nullptr;
  };

  // One continuation per created workspace, no thread: it takes the
  // workspace's current pair of signals, and a reset, which supersedes
  // them, makes it take the new pair. The ready callback runs on a stage
  // thread of the scheduler.
  void StartWaiter(const Ptr& workspace) {
    std::shared_ptr<Waiters> waiters;
    {
      std::lock_guard lock(waiters_mu_);
      waiters = waiters_;
    }
    Arm(waiters, std::weak_ptr<W>(workspace), on_ready_);
  }

  static void Arm(const std::shared_ptr<Waiters>& waiters, const std::weak_ptr<W>& weak,
                  const ReadyFn& fn) {
    using Result = base::Signal::WaitResult;
    const Ptr workspace = weak.lock();
    if (!workspace) return;
    // Both signals are taken at once: a reset between the two waits would
    // otherwise pair a fired old IndexDone with the new VendorReady. A pair
    // taken across a reset has a superseded half.
    const std::shared_ptr<base::Signal> index_done = workspace->IndexDone();
    const std::shared_ptr<base::Signal> vendor_ready = workspace->VendorReady();
    // Continuations run on the thread that fires: the rest is posted.
    const auto post = [waiters](auto task) {
      std::lock_guard lock(waiters->mu);
      if (!waiters->stopped) waiters->group->RunLong(std::move(task));
    };
    std::weak_ptr<base::Signal> weak_index = index_done;
    index_done->Then([=](Result index) {
      post([=] {
        if (index == Result::kSuperseded) return Arm(waiters, weak, fn);
        const Ptr ws = weak.lock();
        if (!ws) return;
        vendor_ready->Then([=](Result ready) {
          post([=] {
            const std::shared_ptr<base::Signal> first = weak_index.lock();
            if (ready == Result::kSuperseded || !first || first->Superseded()) {
              return Arm(waiters, weak, fn);
            }
            if (const Ptr ready_ws = weak.lock()) fn(ready_ws);
          });
        });
      });
    });
  }

  // Ends the continuations started so far, waiting for a ready callback
  // that runs; workspaces created later get new ones.
  void StopWaiters() {
    std::shared_ptr<Waiters> old;
    {
      std::lock_guard lock(waiters_mu_);
      old = std::exchange(waiters_, NewWaiters());
    }
    {
      std::lock_guard lock(old->mu);
      old->stopped = true;
    }
    group_.Wait();
  }

  std::shared_ptr<Waiters> NewWaiters() {
    auto waiters = std::make_shared<Waiters>();
    waiters->group = &group_;
    return waiters;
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
  base::TaskGroup group_{base::Lane::kBackground};
  std::mutex waiters_mu_;
  std::shared_ptr<Waiters> waiters_ = NewWaiters();
};

}  // namespace phpq::workspace
