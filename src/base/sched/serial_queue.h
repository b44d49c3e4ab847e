#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/sched/executor.h"

namespace phpq::base {

// Tasks that run one at a time in the order they were posted (per document
// or per project order), on the executor's pool: at most one worker drains
// the queue at any time. Destruction waits until what was posted has run.
class SerialQueue {
 public:
  explicit SerialQueue(Lane lane = Lane::kBackground, Executor* executor = nullptr);
  ~SerialQueue() { Flush(); }
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void Post(std::function<void()> task);
  // Waits until every task posted before has run.
  void Flush();

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    bool draining = false;
  };
  static void Drain(const std::shared_ptr<State>& state);

  const Lane lane_;
  Executor& executor_;
  const std::shared_ptr<State> state_;
};

}  // namespace phpq::base
