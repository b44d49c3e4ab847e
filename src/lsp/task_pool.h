#pragma once

// Threads for requests and notifications: a task starts at once on an idle
// thread, or on a new one while all are busy (handlers may wait seconds),
// up to a cap; past it tasks queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace phpq::lsp {

class TaskPool {
 public:
  explicit TaskPool(size_t max_threads = 64) : max_threads_(max_threads) {}
  ~TaskPool() { Join(); }
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void Post(std::function<void()> task);
  // Runs what is queued, then ends every thread; later Posts run inline.
  void Join();

 private:
  void Work();

  const size_t max_threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace phpq::lsp
