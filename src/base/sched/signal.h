#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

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
    {
      std::lock_guard lock(mu_);
      *flag = true;
    }
    cv_.notify_all();
  }

  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool fired_ = false;
  bool superseded_ = false;
};

}  // namespace phpq::base
