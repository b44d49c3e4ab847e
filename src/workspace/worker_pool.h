#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/processor_count.h"
#include "base/sched/task_group.h"
#include "workspace/bounded_queue.h"

namespace phpq::workspace {

using base::ProcessorCount;

// A fixed number of workers applying one function to inputs from a
// bounded queue and putting the results on another. Both queues hold as many
// items as there are workers, so a slow consumer throttles the workers and,
// through them, the producer. Results arrive in completion order.
//
// Use: StartWorkers, Submit inputs from one producer, Close; a consumer reads
// Results() until it reports the end. A failing input gives no result.
// Cancelling the caller's token (or destroying the pool) ends every worker at
// its next wait; the result queue is closed once all have ended.
template <class In, class Out>
class WorkerPool {
 public:
  using WorkerFunc = std::function<base::Result<Out>(std::stop_token, In&)>;

  // `workers` of zero or less means ProcessorCount(). Returns at once.
  static std::unique_ptr<WorkerPool> StartWorkers(std::stop_token stop, int workers,
                                                  WorkerFunc func) {
    return std::unique_ptr<WorkerPool>(new WorkerPool(std::move(stop), workers, std::move(func)));
  }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  ~WorkerPool() {
    stop_.request_stop();
    inputs_.Close();
    threads_.Wait();
  }

  // Queues one input, waiting while the queue is full. False once the pool
  // was cancelled or closed: the producer's way out of a wait that no worker
  // would end.
  bool Submit(In input) { return inputs_.Push(std::move(input), stop_.get_token()); }

  // Ends the input; the workers finish what is queued. Harmless when repeated.
  void Close() { inputs_.Close(); }

  // The results, for reading until Pop reports the end.
  BoundedQueue<Out>& Results() { return results_; }

  // The next result, or none once the result queue is closed and drained.
  std::optional<Out> NextResult() { return results_.Pop(); }

  int Workers() const { return workers_; }
  bool Cancelled() const { return stop_.stop_requested(); }

 private:
  WorkerPool(std::stop_token caller, int workers, WorkerFunc func)
      : workers_(workers > 0 ? workers : ProcessorCount()),
        inputs_(static_cast<size_t>(workers_)),
        results_(static_cast<size_t>(workers_)),
        func_(std::move(func)),
        running_(workers_),
        forward_stop_(std::move(caller), Forward{&stop_}) {
    // Stage threads of the scheduler: a worker waits on both queues, which
    // must not hold up the pool's short tasks.
    for (int i = 0; i < workers_; ++i) threads_.RunLong([this] { Work(); });
  }

  void Work() {
    const std::stop_token stop = stop_.get_token();
    while (true) {
      std::optional<In> input = inputs_.Pop(stop);
      if (!input) break;
      base::Result<Out> out = func_(stop, *input);
      if (!out) continue;
      if (!results_.Push(std::move(*out), stop)) break;
    }
    // The last worker to end closes the results.
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) results_.Close();
  }

  struct Forward {
    std::stop_source* target;
    void operator()() const { target->request_stop(); }
  };

  const int workers_;
  std::stop_source stop_;
  BoundedQueue<In> inputs_;
  BoundedQueue<Out> results_;
  WorkerFunc func_;
  std::atomic<int> running_;
  std::stop_callback<Forward> forward_stop_;
  base::TaskGroup threads_;  // last: joined before the rest goes
};

// Runs `work` over the inputs on one worker per processor, fed in list
// order by a stage of its own; `take` gets each result on the calling
// thread, in arrival order. An input whose work fails gives no result.
template <class In, class Out>
void ForEachResult(const std::vector<In>& inputs,
                   const std::function<base::Result<Out>(const In&)>& work,
                   const std::function<void(Out&)>& take) {
  if (inputs.empty()) return;
  auto pool = WorkerPool<In, Out>::StartWorkers(
      std::stop_token{}, 0, [&work](std::stop_token, In& in) { return work(in); });
  base::TaskGroup feeder;
  feeder.RunLong([&inputs, &pool] {
    for (const In& in : inputs) {
      if (!pool->Submit(in)) break;
    }
    pool->Close();
  });
  while (std::optional<Out> result = pool->NextResult()) take(*result);
}

}  // namespace phpq::workspace
