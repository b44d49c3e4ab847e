/*
 * Runs a group's tasks on an executor and joins them through a shared count. Add raises the count
 * before posting, and both the pool jobs and Wait take short tasks from the same pending list.
 * Whoever takes a task hands it to Finish, which lowers the count and wakes Wait at zero.
 */
#include "base/sched/task_group.h"

namespace phpq::base {

TaskGroup::TaskGroup(Lane lane, Executor* executor)
    : lane_(lane),
      executor_(executor != nullptr              ? *executor
                : Executor::Current() != nullptr ? *Executor::Current()
                                                 : Executor::Default()),
      state_(std::make_shared<State>()) {}

void TaskGroup::Finish(State& state, Task& task) {
  const std::stop_token stop = state.stop.get_token();
  // A cancelled task is skipped but still counted down below, or Wait would never return.
  if (!stop.stop_requested()) task(stop);
  // Captures are destroyed before the count drops, so they are gone once Wait returns.
  task = nullptr;
  std::lock_guard lock(state.mu);
  if (--state.outstanding == 0) state.cv.notify_all();
}

void TaskGroup::Add(Task task, bool long_task) {
  if (long_task) {
    {
      std::lock_guard lock(state_->mu);
      ++state_->outstanding;
    }
    executor_.PostLong(
        [state = state_, task = std::move(task)]() mutable { Finish(*state, task); });
    return;
  }
  {
    std::lock_guard lock(state_->mu);
    state_->pending.push_back(std::move(task));
    ++state_->outstanding;
  }
  // Takes whichever task is first by then: Wait may have run this one.
  executor_.Post(lane_, [state = state_] {
    Task next;
    {
      std::lock_guard lock(state->mu);
      if (state->pending.empty()) return;
      next = std::move(state->pending.front());
      state->pending.pop_front();
    }
    Finish(*state, next);
  });
}

void TaskGroup::Wait() {
  std::unique_lock lock(state_->mu);
  for (;;) {
    if (!state_->pending.empty()) {
      Task next = std::move(state_->pending.front());
      state_->pending.pop_front();
      lock.unlock();
      Finish(*state_, next);
      lock.lock();
      // Looks again, since the task may have added others.
      continue;
    }
    if (state_->outstanding == 0) return;
    state_->cv.wait(lock);
  }
}

}  // namespace phpq::base
