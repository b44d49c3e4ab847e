/*
 * Lets tests observe how often workspaces are created, loaded and closed without indexing
 * anything. The static counters span all instances, while the id and the per-instance counters
 * tell one workspace from another.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sched/signal.h"

namespace phpq::workspace {

// A workspace that only counts: creations, loads, closes; its signals are
// fired by the test, and Reset replaces them as the real one does.
class FakeWorkspace {
 public:
  // Nothing here sets these back to zero, so tests in one program must reset them or compare
  // differences.
  static inline std::atomic<int> created{0};
  static inline std::atomic<int> loads{0};
  static inline std::string fail_close_root;  // set before use

  static base::Result<std::shared_ptr<FakeWorkspace>> Create(std::string_view root,
                                                             std::string_view version) {
    // Fails before the counter moves, so a refused root uses up no id.
    if (root.empty()) return base::Fail("empty root");
    auto w = std::make_shared<FakeWorkspace>();
    w->root_ = std::string(root);
    w->version_ = std::string(version);
    // Ids start at 1 and stay distinct under concurrent calls, because the increment is atomic.
    w->id_ = ++created;
    return w;
  }

  std::optional<base::Error> LoadOnce(std::stop_token) {
    // Concurrent callers wait until the first has finished, so my_loads_ never exceeds 1.
    std::call_once(load_once_, [this] {
      ++loads;
      ++my_loads_;
    });
    return std::nullopt;
  }

  std::shared_ptr<base::Signal> IndexDone() {
    std::lock_guard lock(mu_);
    return index_done_;
  }
  std::shared_ptr<base::Signal> VendorReady() {
    std::lock_guard lock(mu_);
    return vendor_ready_;
  }

  // Replaces both signals; the old ones wake their waiters as superseded.
  void Reset() {
    // The old signals are kept so they can be superseded after the lock is released. A woken
    // waiter that asks for the signal again can then take mu_ and gets the new one.
    std::shared_ptr<base::Signal> old_scan, old_ready;
    {
      std::lock_guard lock(mu_);
      old_scan = std::exchange(index_done_, std::make_shared<base::Signal>());
      old_ready = std::exchange(vendor_ready_, std::make_shared<base::Signal>());
    }
    old_scan->Supersede();
    old_ready->Supersede();
  }

  std::optional<base::Error> Close() {
    ++closes_;
    // The call is counted even when it fails.
    if (!fail_close_root.empty() && root_ == fail_close_root) return base::Error("disk full");
    return std::nullopt;
  }

  const std::string& ProjectRoot() const { return root_; }
  int id() const { return id_; }
  int my_loads() const { return my_loads_; }
  int closes() const { return closes_; }

 private:
  std::string root_;
  std::string version_;
  int id_ = 0;
  std::once_flag load_once_;
  std::atomic<int> my_loads_{0};
  std::atomic<int> closes_{0};
  std::mutex mu_;
  std::shared_ptr<base::Signal> index_done_ = std::make_shared<base::Signal>();
  std::shared_ptr<base::Signal> vendor_ready_ = std::make_shared<base::Signal>();
};

}  // namespace phpq::workspace
