/*
 * Runs queued tasks on two groups of threads and counts the threads it starts. Post and PostLong
 * queue a task under mu_, start a thread when too few are idle, and wake one; WorkLoop and
 * StageLoop take tasks out and run them unlocked. Thread-local variables tell code inside a task
 * which executor and lane it belongs to, so nested work can find its way back. The counters are
 * process-wide, across executors.
 */
#include "base/sched/executor.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/processor_count.h"
#include "base/sched/large_stack.h"

namespace phpq::base {

namespace {

std::atomic<uint64_t> created{0};
std::atomic<uint64_t> alive{0};
std::atomic<uint64_t> peak{0};
std::atomic<uint64_t> heap{0};

thread_local Executor* current_executor = nullptr;
thread_local Lane current_lane = Lane::kIndexing;
thread_local bool pool_worker = false;

// A thread about to start counts as alive; the count with it.
uint64_t CountStarting() { return alive.fetch_add(1, std::memory_order_relaxed) + 1; }

// It started, with `now` alive.
void CountStarted(uint64_t now) {
  created.fetch_add(1, std::memory_order_relaxed);
  uint64_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once this thread's value is stored or another
  // has stored one at least as high.
  while (seen < now && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void CountEnded() { alive.fetch_sub(1, std::memory_order_relaxed); }

void* RunFunction(void* fn) {
  (*static_cast<const std::function<void()>*>(fn))();
  return nullptr;
}

}  // namespace

ThreadCounts SchedulerThreads() {
  return {created.load(std::memory_order_relaxed), peak.load(std::memory_order_relaxed),
          heap.load(std::memory_order_relaxed)};
}

CountedThread StartCountedThread(std::function<void()> body) {
  // Counted before the thread exists: a short body could otherwise reach CountEnded first and take
  // the unsigned count below zero. The value is kept for the peak, since the thread may be gone by
  // CountStarted.
  const uint64_t now = CountStarting();
  std::thread thread;
  try {
    thread = std::thread([body = std::move(body)] {
      body();
      CountEnded();
    });
  } catch (...) {
    CountEnded();
    throw;
  }
  CountStarted(now);
  return thread;
}

void RunOnLargeStack(size_t stack_bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    const uint64_t now = CountStarting();
    started =
        pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
        pthread_create(&thread, &attr, RunFunction, const_cast<std::function<void()>*>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
      CountStarted(now);
    } else {
      CountEnded();
    }
  }
  if (!started) {
    fn();
    return;
  }
  // The thread uses fn by address, so the caller's object must outlive it.
  pthread_join(thread, nullptr);
  CountEnded();
}

HeapThread StartHeapThread(std::function<void()> body) {
  HeapThread thread(std::move(body));
  heap.fetch_add(1, std::memory_order_relaxed);
  return thread;
}

LaneScope::LaneScope(Lane lane) : executor_(current_executor), lane_(current_lane) {
  // Outside any task the default executor is set too, since CurrentLane ignores the lane when
  // there is none.
  if (current_executor == nullptr) current_executor = &Executor::Default();
  current_lane = lane;
}

LaneScope::~LaneScope() {
  current_executor = executor_;
  current_lane = lane_;
}

Executor::Executor(int workers) : max_workers_(workers > 0 ? workers : ProcessorCount()) {}

Executor::~Executor() {
  {
    // Set under mu_, so that a thread between testing its wait condition and falling asleep cannot
    // miss the notify.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  stage_cv_.notify_all();
  // A task running now may still post more, which may start a thread: the
  // loop joins until none is left.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      // Taken out under the lock but joined without it, because the threads need mu_ to finish.
      threads.swap(workers_);
      for (std::thread& t : stages_) threads.push_back(std::move(t));
      stages_.clear();
    }
    if (threads.empty()) break;
    for (std::thread& t : threads) t.join();
  }
}

Executor& Executor::Default() {
  // Leaked: tasks may still run while statics are destroyed at exit.
  static Executor* const executor = new Executor();
  return *executor;
}

Executor* Executor::Current() { return current_executor; }

bool Executor::OnPoolWorker() { return pool_worker; }

Lane Executor::CurrentLane(Lane otherwise) {
  return current_executor != nullptr ? current_lane : otherwise;
}

void Executor::Post(Lane lane, Task task) {
  {
    std::lock_guard lock(mu_);
    lanes_[static_cast<size_t>(lane)].push_back(std::move(task));
    ++queued_;
    // A woken worker stays in idle_workers_ until it regains the lock, so the test is against the
    // queue length: with one idle and two tasks queued, a second worker starts.
    if (idle_workers_ < queued_ && workers_.size() < static_cast<size_t>(max_workers_)) {
      workers_.push_back(StartCountedThread([this] { WorkLoop(); }));
    }
  }
  cv_.notify_one();
}

void Executor::PostLong(Task task) {
  {
    std::lock_guard lock(mu_);
    stage_queue_.push_back(std::move(task));
    if (idle_stages_ < stage_queue_.size()) {
      stages_.push_back(StartCountedThread([this] { StageLoop(); }));
    }
  }
  stage_cv_.notify_one();
}

size_t Executor::ThreadsStarted() const {
  std::lock_guard lock(mu_);
  return workers_.size() + stages_.size();
}

bool Executor::PopTask(Task* task) {
  for (size_t lane = 0; lane < kLanes; ++lane) {
    if (lanes_[lane].empty()) continue;
    *task = std::move(lanes_[lane].front());
    lanes_[lane].pop_front();
    --queued_;
    // Left set while the task runs, so CurrentLane gives nested work the same lane.
    current_lane = static_cast<Lane>(lane);
    return true;
  }
  return false;
}

void Executor::WorkLoop() {
  current_executor = this;
  pool_worker = true;
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_workers_;
    cv_.wait(lock, [this] { return stopping_ || queued_ > 0; });
    --idle_workers_;
    Task task;
    // The wait ends with an empty queue only when stopping, so everything queued runs before a
    // worker leaves.
    if (!PopTask(&task)) return;  // stopping, nothing left
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes before the next one starts
    lock.lock();
  }
}

void Executor::StageLoop() {
  // Nested work of a stage goes to this pool's indexing lane.
  current_executor = this;
  current_lane = Lane::kIndexing;
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_stages_;
    stage_cv_.wait(lock, [this] { return stopping_ || !stage_queue_.empty(); });
    --idle_stages_;
    if (stage_queue_.empty()) return;
    Task task = std::move(stage_queue_.front());
    stage_queue_.pop_front();
    lock.unlock();
    task();
    // Destroyed while unlocked: a destructor that posts would need mu_, which is not recursive.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace phpq::base
