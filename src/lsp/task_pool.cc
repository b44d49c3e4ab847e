/*
 * Runs posted tasks on executor threads through at most max_threads_ draining loops, each taking
 * tasks until the queue is empty. mu_ guards the queue, the loop count and the stop flag, and is
 * released while a task runs.
 */
#include "lsp/task_pool.h"

#include "base/sched/executor.h"

namespace phpq::lsp {

void TaskPool::Post(std::function<void()> task) {
  {
    std::unique_lock lock(mu_);
    if (!stopping_) {
      queue_.push_back(std::move(task));
      if (running_ >= max_threads_) return;
      ++running_;
      lock.unlock();
      base::Executor::Default().PostLong([this] { Drain(); });
      return;
    }
  }
  task();
}

void TaskPool::Drain() {
  std::unique_lock lock(mu_);
  while (!queue_.empty()) {
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    {
      // What the handler runs in parallel goes before the indexing work.
      base::LaneScope interactive(base::Lane::kInteractive);
      task();
      // Destroys the task's captures while unlocked, so a destructor that posts cannot deadlock.
      task = nullptr;
    }
    lock.lock();
  }
  if (--running_ == 0) idle_cv_.notify_all();
}

void TaskPool::Join() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  idle_cv_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace phpq::lsp
