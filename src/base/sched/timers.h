#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace phpq::base {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

class Timers;

// Where Timers reads the time. The steady clock is the default; tests inject
// a ManualClock and move time themselves.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // Waits on `cv` (whose mutex `lock` holds) until `deadline` on this clock
  // or a notify, whichever comes first; may return early.
  virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         TimePoint deadline) = 0;
  // Called by Timers as it starts and stops using the clock.
  virtual void Attach(Timers*) {}
  virtual void Detach(Timers*) {}
};

std::shared_ptr<Clock> SteadyClock();

// Time that moves only when told. Advance returns once every callback that
// became due ran on the timers' thread.
class ManualClock : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint{}) : now_(start) {}
  TimePoint Now() const override;
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) override;
  void Attach(Timers* timers) override;
  void Detach(Timers* timers) override;

  void Advance(Duration by);

 private:
  mutable std::mutex mu_;
  TimePoint now_;
  std::vector<Timers*> attached_;
};

// Delayed and repeating callbacks, all run one at a time on one thread that
// this object owns, started through the scheduler (debounces, periodic jobs). A callback must not
// block for long: it holds up the ones after it. Destruction cancels what is pending and waits for
// a running callback to finish.
class Timers {
 public:
  using Id = uint64_t;

  explicit Timers(std::shared_ptr<Clock> clock = SteadyClock());
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Runs `fn` once, `delay` from now.
  Id After(Duration delay, std::function<void()> fn);
  // Runs `fn` every `period`, the first time one period from now; a run
  // that falls behind is not repeated to catch up.
  Id Every(Duration period, std::function<void()> fn);
  // Drops a pending entry: its callback does not start after this returns
  // (one already running finishes). False when the id is unknown, ran (once)
  // or was cancelled. Safe from a callback, including the entry's own.
  bool Cancel(Id id);
  // Cancel, then waits while the entry's callback runs (unless called from
  // a callback): for an owner that goes away while the timers stay.
  bool CancelAndWait(Id id);
  // Entries not yet run or cancelled (repeating ones count until cancelled).
  size_t Pending() const;

  // For ManualClock: wakes the thread and waits until it has run what is due.
  void Settle();

 private:
  struct Entry {
    Id id;
    Duration period;  // zero: once
    std::function<void()> fn;
  };

  Id Add(Duration delay, Duration period, std::function<void()> fn);
  void Loop();

  const std::shared_ptr<Clock> clock_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable settled_cv_;
  std::multimap<TimePoint, Entry> queue_;
  Id next_id_ = 1;
  Id running_ = 0;  // the entry whose callback runs now; 0 once cancelled
  Id calling_ = 0;  // the entry whose callback runs now, cancelled or not
  std::condition_variable called_cv_;
  bool running_repeats_ = false;
  bool stopping_ = false;
  uint64_t wakes_ = 0;    // Settle requests made
  uint64_t settled_ = 0;  // Settle requests answered
  std::thread thread_;
};

// The process's timers, for work that outlives any one server (debounced
// cache saves).
std::shared_ptr<Timers> ProcessTimers();

}  // namespace phpq::base
