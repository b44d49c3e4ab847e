/*
 * Runs callbacks at their due times from a map ordered by deadline, on one thread that sleeps
 * until the earliest entry or a notify. Loop takes a due entry out of the map, calls it with the
 * mutex released, then puts it back if it repeats and was not cancelled meanwhile. The clock
 * decides what is due: with a manual one, Advance moves the time and then uses Settle to wait
 * until Loop finds nothing more to run.
 */
#include "base/sched/timers.h"

#include <algorithm>

#include "base/sched/executor.h"

namespace phpq::base {

namespace {

class Steady : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) override {
    cv.wait_until(lock, deadline);
  }
};

}  // namespace

std::shared_ptr<Clock> SteadyClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<Steady>();
  return clock;
}

TimePoint ManualClock::Now() const {
  std::lock_guard lock(mu_);
  return now_;
}

void ManualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            TimePoint) {
  // Time moves only through Advance, which notifies.
  cv.wait(lock);
}

void ManualClock::Attach(Timers* timers) {
  std::lock_guard lock(mu_);
  attached_.push_back(timers);
}

void ManualClock::Detach(Timers* timers) {
  std::lock_guard lock(mu_);
  std::erase(attached_, timers);
}

void ManualClock::Advance(Duration by) {
  std::vector<Timers*> attached;
  {
    std::lock_guard lock(mu_);
    now_ += by;
    // Settle must run without mu_: Loop calls Now, which takes mu_, while holding the timers'
    // mutex that Settle needs. Holding mu_ across the call could deadlock the two threads.
    attached = attached_;
  }
  for (Timers* t : attached) t->Settle();
}

Timers::Timers(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
  clock_->Attach(this);
  thread_ = StartCountedThread([this] { Loop(); });
}

Timers::~Timers() {
  clock_->Detach(this);
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  thread_.join();
}

Timers::Id Timers::After(Duration delay, std::function<void()> fn) {
  return Add(delay, Duration::zero(), std::move(fn));
}

Timers::Id Timers::Every(Duration period, std::function<void()> fn) {
  // A zero period would spin; one tick is the least.
  return Add(period, std::max(period, Duration(1)), std::move(fn));
}

Timers::Id Timers::Add(Duration delay, Duration period, std::function<void()> fn) {
  Id id;
  {
    std::lock_guard lock(mu_);
    id = next_id_++;
    // A negative delay counts as zero. Entries with equal deadlines keep their insertion order in
    // the multimap, so they run in the order they were added.
    queue_.emplace(clock_->Now() + std::max(delay, Duration::zero()),
                   Entry{id, period, std::move(fn)});
  }
  cv_.notify_all();
  return id;
}

bool Timers::Cancel(Id id) {
  std::lock_guard lock(mu_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->second.id == id) {
      queue_.erase(it);
      return true;
    }
  }
  // A repeating entry whose callback runs now is out of the queue; marking
  // it keeps it from being put back.
  if (running_ == id && running_repeats_) {
    running_ = 0;
    return true;
  }
  return false;
}

bool Timers::CancelAndWait(Id id) {
  const bool cancelled = Cancel(id);
  std::unique_lock lock(mu_);
  // On the timers' own thread the wait could never end: calling_ is cleared only after the current
  // callback returns.
  if (std::this_thread::get_id() == thread_.get_id()) return cancelled;
  called_cv_.wait(lock, [&] { return calling_ != id; });
  return cancelled;
}

size_t Timers::Pending() const {
  std::lock_guard lock(mu_);
  return queue_.size() + (running_ != 0 && running_repeats_ ? 1 : 0);
}

void Timers::Settle() {
  std::unique_lock lock(mu_);
  // Each request has its own number. If wakes_ goes from 4 to 5, this caller needs settled_ to
  // reach 5, so an answer to an earlier request does not release it.
  const uint64_t ticket = ++wakes_;
  cv_.notify_all();
  settled_cv_.wait(lock, [&] { return settled_ >= ticket || stopping_; });
}

void Timers::Loop() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    const TimePoint now = clock_->Now();
    if (!queue_.empty() && queue_.begin()->first <= now) {
      auto node = queue_.extract(queue_.begin());
      Entry& entry = node.mapped();
      running_ = entry.id;
      calling_ = entry.id;
      running_repeats_ = entry.period > Duration::zero();
      // A repeating entry keeps its function for the next run, so it is copied; a one-shot gives
      // it up.
      std::function<void()> fn = entry.period > Duration::zero() ? entry.fn : std::move(entry.fn);
      lock.unlock();
      fn();
      fn = nullptr;
      lock.lock();
      // Cancel zeroes running_ during the callback, which makes this test fail and drops the
      // entry.
      const bool repeat = entry.period > Duration::zero() && running_ == entry.id && !stopping_;
      running_ = 0;
      calling_ = 0;
      called_cv_.notify_all();
      if (repeat) {
        // The next run counts from the time it was due, skipping runs missed.
        TimePoint next = node.key() + entry.period;
        const TimePoint after = clock_->Now();
        // With a period of 10, a run due at 100 that ends at 105 is next due at 110. If it ends at
        // 125, 110 has passed, so the next is 135.
        if (next <= after) next = after + entry.period;
        node.key() = next;
        queue_.insert(std::move(node));
      }
      continue;
    }
    // Everything due has run: answer the Settle requests made so far.
    if (settled_ != wakes_) {
      settled_ = wakes_;
      settled_cv_.notify_all();
    }
    if (queue_.empty()) {
      cv_.wait(lock);
    } else {
      clock_->WaitUntil(cv_, lock, queue_.begin()->first);
    }
  }
  // Releases Settle callers still waiting at shutdown.
  settled_ = wakes_;
  settled_cv_.notify_all();
}

std::shared_ptr<Timers> ProcessTimers() {
  static const std::shared_ptr<Timers> timers = std::make_shared<Timers>();
  return timers;
}

}  // namespace phpq::base
