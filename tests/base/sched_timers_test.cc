/*
 * Drives Timers with a hand-advanced clock to check due order, cancelling and repetition, and with
 * the default clock to check threading and shutdown. The fixture's callbacks append names to a
 * shared list under a mutex, and the tests compare a copy of it right after Advance, so they rely
 * on due callbacks having finished when Advance returns. The steady-clock tests wait on promises
 * and futures instead of sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/sched/timers.h"

namespace phpq::base {
namespace {

using std::chrono::milliseconds;

class TimersTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::mutex mu_;
  std::vector<std::string> ran_;

  // The closure copies the name but holds a bare pointer to the fixture, so the fixture has to
  // outlive the timers; a Timers local to the test body meets this.
  std::function<void()> Record(std::string name) {
    return [this, name] {
      std::lock_guard lock(mu_);
      ran_.push_back(name);
    };
  }
  std::vector<std::string> Ran() {
    std::lock_guard lock(mu_);
    return ran_;
  }
};

TEST_F(TimersTest, DelayedCallbacksRunInDueOrderWhenTheirTimeComes) {
  Timers timers(clock_);
  timers.After(milliseconds(30), Record("c"));
  timers.After(milliseconds(10), Record("a"));
  timers.After(milliseconds(20), Record("b"));
  clock_->Advance(milliseconds(9));
  EXPECT_TRUE(Ran().empty());
  // The clock now stands at 9 + 11 = 20 ms: "b" is due exactly at its time, "c" at 30 ms is not.
  clock_->Advance(milliseconds(11));
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a", "b"}));
  clock_->Advance(milliseconds(100));
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(timers.Pending(), 0u);
}

TEST_F(TimersTest, CancelStopsPendingAndRepeatingEntries) {
  Timers timers(clock_);
  const Timers::Id once = timers.After(milliseconds(10), Record("once"));
  const Timers::Id tick = timers.Every(milliseconds(10), Record("tick"));
  EXPECT_EQ(timers.Pending(), 2u);
  EXPECT_TRUE(timers.Cancel(once));
  EXPECT_FALSE(timers.Cancel(once));
  clock_->Advance(milliseconds(10));
  clock_->Advance(milliseconds(10));
  // Falling far behind runs once, not once per missed period.
  clock_->Advance(milliseconds(50));
  // The ticks came at 10, 20 and 70 ms; the periods due from 30 to 70 ms gave one run together.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"tick", "tick", "tick"}));
  EXPECT_TRUE(timers.Cancel(tick));
  clock_->Advance(milliseconds(100));
  EXPECT_EQ(Ran().size(), 3u);
  EXPECT_EQ(timers.Pending(), 0u);
  EXPECT_FALSE(timers.Cancel(12345));
}

TEST_F(TimersTest, ARepeatingCallbackCanCancelItself) {
  Timers timers(clock_);
  std::atomic<int> runs{0};
  Timers::Id id = 0;
  std::promise<Timers::Id> id_known;
  // The callback takes its id from a future, since reading id directly could race with the
  // assignment from Every.
  std::shared_future<Timers::Id> id_future = id_known.get_future().share();
  id = timers.Every(milliseconds(5), [&] {
    if (++runs == 2) timers.Cancel(id_future.get());
  });
  id_known.set_value(id);
  for (int i = 0; i < 5; ++i) clock_->Advance(milliseconds(5));
  EXPECT_EQ(runs.load(), 2);
}

TEST(TimersSteadyTest, RunsOnTheRealClockAndCallbacksShareOneThread) {
  Timers timers;
  std::promise<std::thread::id> first, second;
  timers.After(milliseconds(1), [&] { first.set_value(std::this_thread::get_id()); });
  timers.After(milliseconds(2), [&] { second.set_value(std::this_thread::get_id()); });
  const std::thread::id a = first.get_future().get();
  const std::thread::id b = second.get_future().get();
  EXPECT_EQ(a, b);
  EXPECT_NE(a, std::this_thread::get_id());
}

TEST(TimersSteadyTest, DestructionDropsWhatIsPending) {
  std::atomic<bool> ran{false};
  {
    // Leaving this scope destroys the timers an hour before the entry is due; a destructor that
    // waited for it would hang the test.
    Timers timers;
    timers.After(std::chrono::hours(1), [&] { ran = true; });
  }
  EXPECT_FALSE(ran.load());
}

// An owner that goes away while the timers stay cancels its entry and
// waits for a callback of it that runs.
TEST(TimersSteadyTest, CancelAndWaitWaitsForTheRunningCallback) {
  Timers timers;
  std::promise<void> started;
  std::promise<void> go;
  std::shared_future<void> go_future = go.get_future().share();
  bool done = false;  // unguarded: CancelAndWait orders it
  const Timers::Id id = timers.After(milliseconds(0), [&] {
    started.set_value();
    go_future.wait();
    done = true;
  });
  started.get_future().wait();
  // Another thread has to release the callback, because this one blocks in CancelAndWait; setting
  // go after that call would deadlock.
  std::thread releaser([&] { go.set_value(); });
  EXPECT_FALSE(timers.CancelAndWait(id));  // it ran: nothing left to cancel
  EXPECT_TRUE(done);
  releaser.join();
  const Timers::Id later = timers.After(std::chrono::hours(1), [] {});
  EXPECT_TRUE(timers.CancelAndWait(later));
  EXPECT_EQ(timers.Pending(), 0u);
}

}  // namespace
}  // namespace phpq::base
