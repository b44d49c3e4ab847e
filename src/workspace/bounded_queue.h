#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace phpq::workspace {

// A queue of at most `capacity` items that any number of threads push to and
// pop from. Close ends the input: pops drain what is left, then report the
// end. A stop request ends every wait on its token at once.
template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Waits while the queue is full. False when the queue is closed or `stop`
  // was requested; the value is then dropped.
  bool Push(T value, std::stop_token stop = {}) {
    std::unique_lock lock(mu_);
    // A stopped wait gives up even when there is room.
    if (!not_full_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; }) ||
        closed_ || stop.stop_requested()) {
      return false;
    }
    items_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // Waits for an item. None when the queue is closed and empty, or when
  // `stop` was requested (queued items then stay for a pop without it).
  std::optional<T> Pop(std::stop_token stop = {}) {
    std::unique_lock lock(mu_);
    // A stopped wait gives up even when items are queued.
    if (!not_empty_.wait(lock, stop, [&] { return closed_ || !items_.empty(); }) ||
        items_.empty() || stop.stop_requested()) {
      return std::nullopt;
    }
    T value = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return value;
  }

  // Ends the input; harmless when repeated.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    not_full_.notify_all();
    not_empty_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

  size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

  size_t Capacity() const { return capacity_; }

 private:
  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any not_full_;
  std::condition_variable_any not_empty_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace phpq::workspace
