/*
 * Serialises tasks over an executor: Post queues a task and schedules one Drain when none is
 * active, Drain empties the queue, and Flush waits for both to be idle.
 */
#include "base/sched/serial_queue.h"

#include <utility>

namespace phpq::base {

SerialQueue::SerialQueue(Lane lane, Executor* executor)
    : lane_(lane),
      executor_(executor != nullptr ? *executor : Executor::Default()),
      state_(std::make_shared<State>()) {}

void SerialQueue::Post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mu);
    state_->tasks.push_back(std::move(task));
    if (state_->draining) return;
    state_->draining = true;
  }
  // The job co-owns the state, so Drain can still unlock the mutex after Flush has let the queue
  // be destroyed.
  executor_.Post(lane_, [state = state_] { Drain(state); });
}

void SerialQueue::Drain(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mu);
  while (!state->tasks.empty()) {
    std::function<void()> task = std::move(state->tasks.front());
    state->tasks.pop_front();
    lock.unlock();
    task();
    // Captures die unlocked, so their destructors may call Post.
    task = nullptr;
    lock.lock();
  }
  state->draining = false;
  state->cv.notify_all();
}

void SerialQueue::Flush() {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return !state_->draining && state_->tasks.empty(); });
}

}  // namespace phpq::base
