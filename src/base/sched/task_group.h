#pragma once

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#include "base/sched/executor.h"

namespace phpq::base {

// Fork/join over the executor: tasks run on its pool (or, through RunLong,
// on stage threads), Wait returns once all have ended. Wait runs queued
// tasks of the group itself, so a group waited for inside a pool task never
// waits for a free worker. Cancel stops what has not started (it is
// dropped) and tells running tasks through their stop token. Destruction
// waits as Wait does; it does not cancel.
class TaskGroup {
 public:
  using Task = std::move_only_function<void(std::stop_token)>;

  explicit TaskGroup(Lane lane = Executor::CurrentLane(Lane::kIndexing),
                     Executor* executor = nullptr);
  ~TaskGroup() { Wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // `fn` takes a std::stop_token or nothing.
  template <class F>
  void Run(F&& fn) {
    Add(Wrap(std::forward<F>(fn)), /*long_task=*/false);
  }
  // For a task that blocks on others (a pipeline stage): it gets a stage
  // thread of its own and is never run by Wait.
  template <class F>
  void RunLong(F&& fn) {
    Add(Wrap(std::forward<F>(fn)), /*long_task=*/true);
  }

  // For a helper the caller waits for by other means than Wait (a queue, a
  // condition): on the pool unless the caller is a pool worker, where it
  // could wait for a worker that only its own wait keeps busy.
  template <class F>
  void RunHelper(F&& fn) {
    Add(Wrap(std::forward<F>(fn)), /*long_task=*/Executor::OnPoolWorker());
  }

  void Wait();
  void Cancel() { state_->stop.request_stop(); }
  std::stop_token stop_token() const { return state_->stop.get_token(); }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Task> pending;
    size_t outstanding = 0;  // queued or running
    std::stop_source stop;
  };

  template <class F>
  static Task Wrap(F&& fn) {
    if constexpr (std::invocable<F&, std::stop_token>) {
      return Task(std::forward<F>(fn));
    } else {
      return [fn = std::forward<F>(fn)](std::stop_token) mutable { fn(); };
    }
  }

  void Add(Task task, bool long_task);
  // Runs `task` unless the group was cancelled, then counts it done.
  static void Finish(State& state, Task& task);

  const Lane lane_;
  Executor& executor_;
  const std::shared_ptr<State> state_;
};

}  // namespace phpq::base
