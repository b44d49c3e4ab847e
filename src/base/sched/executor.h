#pragma once

// The one place that starts threads in the programs' analysis layers. A
// fixed set of pool workers, sized by ProcessorCount(), runs short tasks
// posted to lanes; long or blocking tasks (a pipeline stage that waits for
// its input, a request handler that may wait seconds) run on stage threads,
// which are kept and reused once started. Work posted from inside the pool
// (a parallel loop inside a task) joins the same workers, never new ones.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace phpq::base {

// Lanes, highest priority first: an idle worker takes a task of the first
// lane that has one.
enum class Lane : uint8_t {
  kInteractive,  // the editor waits for it
  kIndexing,     // index passes, cache loads
  kBackground,   // saves, trims, releases
};
inline constexpr size_t kLanes = 3;

// Threads this process started through the scheduler for work (pool
// workers, stage threads, the timers), and the most alive at once; apart
// from them the short-lived threads that only touch a malloc heap.
struct ThreadCounts {
  uint64_t created = 0;
  uint64_t peak = 0;
  uint64_t heap = 0;
};
ThreadCounts SchedulerThreads();

class Executor {
 public:
  using Task = std::move_only_function<void()>;

  // `workers` of zero or less means ProcessorCount(). Workers start as work
  // comes, up to that number.
  explicit Executor(int workers = 0);
  // Runs what is queued, then ends and joins every thread.
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // The process's executor; never destroyed.
  static Executor& Default();

  // The executor and lane of the pool task this thread runs, if any: nested
  // work goes to the same pool and lane.
  static Executor* Current();
  static Lane CurrentLane(Lane otherwise);
  // Whether this thread is one of a pool's workers (not a stage thread).
  static bool OnPoolWorker();

  // Queues a short task on a lane.
  void Post(Lane lane, Task task);
  // Runs a long or blocking task on a stage thread: an idle one, else a new
  // one, so that a stage waiting for another never waits for a free worker.
  void PostLong(Task task);

  int Workers() const { return max_workers_; }
  // Pool workers and stage threads started so far.
  size_t ThreadsStarted() const;

 private:
  void WorkLoop();
  void StageLoop();
  bool PopTask(Task* task);  // with mu_ held

  const int max_workers_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable stage_cv_;
  std::deque<Task> lanes_[kLanes];
  size_t queued_ = 0;
  size_t idle_workers_ = 0;
  std::deque<Task> stage_queue_;
  size_t idle_stages_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::vector<std::thread> stages_;
};

// While alive, work this thread posts without naming a lane (nested loops,
// task groups) goes to `lane`: a request handler's to the interactive one.
class LaneScope {
 public:
  explicit LaneScope(Lane lane);
  ~LaneScope();
  LaneScope(const LaneScope&) = delete;
  LaneScope& operator=(const LaneScope&) = delete;

 private:
  Executor* const executor_;
  const Lane lane_;
};

// Starts a thread counted in SchedulerThreads(), for the scheduler's own
// loops (its workers, the timers) and a program's one event loop.
using CountedThread = std::thread;
CountedThread StartCountedThread(std::function<void()> body);

// A thread that exists to take a malloc heap of its own (each new thread
// takes a free one), which no pool thread can: counted as a heap thread.
// Throws std::system_error as std::thread does.
using HeapThread = std::thread;
HeapThread StartHeapThread(std::function<void()> body);

}  // namespace phpq::base
