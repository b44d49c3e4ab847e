#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace phpq::debugadapter {

// A queue of fixed capacity whose producer never blocks: when it is full the
// producer is told so and gets a call once a pop has made room, so a reader on
// the I/O thread can stop reading instead of waiting.
template <class T>
class BoundedQueue {
 public:
  enum class PushResult { kPushed, kFull, kClosed };

  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

  // Moves from `value` only when it was pushed. On kFull, `on_space` runs once,
  // outside the lock, after the next pop (or on Close).
  PushResult TryPush(T& value, std::function<void()> on_space = {}) {
    std::lock_guard lock(mu_);
    if (closed_) return PushResult::kClosed;
    if (items_.size() >= capacity_) {
      on_space_ = std::move(on_space);
      return PushResult::kFull;
    }
    items_.push_back(std::move(value));
    ready_.notify_one();
    return PushResult::kPushed;
  }

  // Waits for an item; nullopt once the queue is closed and empty.
  std::optional<T> Pop() { return PopUntil(std::chrono::steady_clock::time_point::max()); }

  // Like Pop, but nullopt also when the time is over.
  std::optional<T> PopFor(std::chrono::steady_clock::duration wait) {
    return PopUntil(std::chrono::steady_clock::now() + wait);
  }

  // Items already queued stay readable.
  void Close() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      wake = std::move(on_space_);
      on_space_ = nullptr;
    }
    ready_.notify_all();
    if (wake) wake();
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  std::optional<T> PopUntil(std::chrono::steady_clock::time_point deadline) {
    std::function<void()> wake;
    std::optional<T> out;
    {
      std::unique_lock lock(mu_);
      auto ready = [&] { return !items_.empty() || closed_; };
      if (deadline == std::chrono::steady_clock::time_point::max()) {
        ready_.wait(lock, ready);
      } else if (!ready_.wait_until(lock, deadline, ready)) {
        return std::nullopt;
      }
      if (items_.empty()) return std::nullopt;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
      wake = std::move(on_space_);
      on_space_ = nullptr;
    }
    if (wake) wake();
    return out;
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::function<void()> on_space_;
  bool closed_ = false;
};

// A single value, put once without blocking (later puts are refused) and
// awaited by any number of threads.
template <class T>
class OneShot {
 public:
  // True when this put delivered the value.
  bool Put(T value) {
    {
      std::lock_guard lock(mu_);
      if (value_) return false;
      value_.emplace(std::move(value));
    }
    ready_.notify_all();
    return true;
  }

  std::optional<T> WaitFor(std::chrono::steady_clock::duration wait) const {
    std::unique_lock lock(mu_);
    if (!ready_.wait_for(lock, wait, [&] { return value_.has_value(); })) return std::nullopt;
    return value_;
  }

  T Wait() const {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return value_.has_value(); });
    return *value_;
  }

  std::optional<T> TryGet() const {
    std::lock_guard lock(mu_);
    return value_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable ready_;
  std::optional<T> value_;
};

}  // namespace phpq::debugadapter
