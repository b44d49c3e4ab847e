#pragma once

#include <condition_variable>
#include <mutex>

namespace phpq::parsecache {

// One-shot wake-up for threads waiting on a parse in flight. Firing twice is
// harmless; a wait after the fire returns at once.
class Signal {
 public:
  void Fire() {
    {
      std::lock_guard lock(mu_);
      fired_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return fired_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

}  // namespace phpq::parsecache
