#pragma once

// Requests and notifications on the scheduler's stage threads: a task starts
// at once, on an idle stage thread or a new one while all are busy (handlers
// may wait seconds), while fewer than the cap run; past it tasks queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace phpq::lsp {

class TaskPool {
 public:
  explicit TaskPool(size_t max_threads = 64) : max_threads_(max_threads) {}
  ~TaskPool() { Join(); }
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void Post(std::function<void()> task);
  // Runs what is queued and waits for it; later Posts run inline.
  void Join();

 private:
  void Drain();

  const size_t max_threads_;
  std::mutex mu_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;  // draining loops on stage threads
  bool stopping_ = false;
};

}  // namespace phpq::lsp
