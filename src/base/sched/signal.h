#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace phpq::base {

// One-shot wake-up: a parse in flight, a workspace's readiness. Firing twice
// is harmless; a wait after the fire returns at once. A signal that is
// replaced by a new one (a workspace reset) is superseded instead: that wakes
// its waiters too, so nobody waits for a signal that will no longer fire.
class Signal {
 public:
  enum class WaitResult { kFired, kSuperseded, kCancelled };

  void Fire() { Set(&fired_); }
  void Supersede() { Set(&superseded_); }

  // Non-blocking test.
  bool Fired() const {
    std::lock_guard lock(mu_);
    return fired_;
  }
  bool Superseded() const {
    std::lock_guard lock(mu_);
    return superseded_;
  }

  // Runs `fn` once the signal fires or is superseded, at once when it has:
  // with kSuperseded when it was superseded by then, else kFired. A
  // continuation instead of a thread that waits: it runs on the thread that
  // fires, with no lock held, so it must be short and post what is not.
  void Then(std::function<void(WaitResult)> fn) {
    WaitResult now;
    {
      std::lock_guard lock(mu_);
      if (!fired_ && !superseded_) {
        then_.push_back(std::move(fn));
        return;
      }
      now = superseded_ ? WaitResult::kSuperseded : WaitResult::kFired;
    }
    fn(now);
  }

  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return fired_ || superseded_; });
  }

  // Waits until the signal fires or is superseded, or `stop` is requested. A
  // superseded signal reports that even when it had fired, so the waiter
  // looks at the signal that replaced it.
  WaitResult Wait(std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [this] { return fired_ || superseded_; })) {
      return WaitResult::kCancelled;
    }
    return superseded_ ? WaitResult::kSuperseded : WaitResult::kFired;
  }

 private:
  void Set(bool* flag) {
    std::vector<std::function<void(WaitResult)>> then;
    WaitResult now;
    {
      std::lock_guard lock(mu_);
      *flag = true;
      then.swap(then_);
      now = superseded_ ? WaitResult::kSuperseded : WaitResult::kFired;
    }
    cv_.notify_all();
    for (auto& fn : then) fn(now);
  }

  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool fired_ = false;
  bool superseded_ = false;
  std::vector<std::function<void(WaitResult)>> then_;
};

}  // namespace phpq::base
