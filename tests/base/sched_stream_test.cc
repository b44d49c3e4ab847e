#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/sched/executor.h"
#include "base/sched/parallel_stream.h"

namespace phpq::base {
namespace {

// Counts the makers at work and the most at once.
struct AtOnce {
  void Enter() {
    const int now = ++inside;
    int seen = most.load();
    while (seen < now && !most.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() { --inside; }
  std::atomic<int> inside = 0;
  std::atomic<int> most = 0;
};

TEST(SchedStreamTest, EveryInputOnceInInputOrderFailuresGiveNoTake) {
  Executor executor(4);
  std::vector<int> inputs(300);
  for (int i = 0; i < 300; ++i) inputs[static_cast<size_t>(i)] = i;
  std::vector<std::atomic<int>> calls(inputs.size());
  AtOnce at_once;
  std::vector<int> taken;
  const bool whole = ParallelMapInOrder(
      inputs,
      [&](const int& in) -> Result<int> {
        at_once.Enter();
        ++calls[static_cast<size_t>(in)];
        // Later items often finish first.
        for (int spin = (in * 7) % 13 * 20; spin > 0; --spin) std::this_thread::yield();
        at_once.Leave();
        if (in % 3 == 0) return Fail("multiple of three");
        return in * 10;
      },
      [&](int& out) { taken.push_back(out); }, {.workers = 3, .executor = &executor});
  EXPECT_TRUE(whole);
  std::vector<int> expected;
  for (const int in : inputs) {
    if (in % 3 != 0) expected.push_back(in * 10);
  }
  EXPECT_EQ(taken, expected);
  for (const std::atomic<int>& c : calls) EXPECT_EQ(c.load(), 1);
  EXPECT_LE(at_once.most.load(), 3);

  // No inputs: no call, no take.
  EXPECT_TRUE(ParallelMapInOrder(
      std::vector<int>{}, [](const int& in) { return std::optional<int>(in); },
      [](int&) { ADD_FAILURE(); }, {.executor = &executor}));
}

// A slow taker holds the helpers back: never more begun and not taken than
// the window, and the helpers that left at its edge come back.
TEST(SchedStreamTest, NeverMoreThanTheWindowAheadOfTheTaker) {
  Executor executor(4);
  constexpr size_t kItems = 200;
  constexpr size_t kWindow = 3;
  ParallelStream<size_t> stream(kItems, [](NoScratch&, size_t i) { return i; },
                                {.workers = 4, .window = kWindow, .executor = &executor});
  for (size_t taken = 0; taken < kItems; ++taken) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    EXPECT_LE(stream.Begun(), taken + kWindow);
    const std::optional<size_t> out = stream.Next();
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, taken);
  }
  EXPECT_FALSE(stream.Next());
  EXPECT_EQ(stream.Begun(), kItems);
}

// A stop request: what is being made finishes and is handed on, what has
// not begun is never made, and the taking ends there.
TEST(SchedStreamTest, StopSkipsWhatHasNotBegunAndEndsTheTaking) {
  Executor executor(2);
  std::stop_source stop;
  std::latch started(2);
  std::atomic<int> calls = 0;
  ParallelStream<int> stream(100,
                             [&](NoScratch&, size_t i) {
                               ++calls;
                               started.count_down();
                               while (!stop.stop_requested()) std::this_thread::yield();
                               return static_cast<int>(i);
                             },
                             {.stop = stop.get_token(), .workers = 2, .executor = &executor});
  started.wait();  // both helpers are in; the taker has made nothing
  stop.request_stop();
  EXPECT_EQ(stream.Next(), std::optional<int>(0));
  EXPECT_EQ(stream.Next(), std::optional<int>(1));
  EXPECT_FALSE(stream.Next());
  EXPECT_FALSE(stream.Next());
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(stream.Begun(), 2u);

  // Stopped before it starts: nothing is made and the map reports it.
  std::atomic<int> made = 0;
  EXPECT_FALSE(ParallelMapInOrder(
      std::vector<int>{1, 2, 3},
      [&](const int& in) {
        ++made;
        return std::optional<int>(in);
      },
      [](int&) { ADD_FAILURE(); }, {.stop = stop.get_token(), .executor = &executor}));
  EXPECT_EQ(made.load(), 0);
}

TEST(SchedStreamTest, DestroyedEarlySkipsTheRestAndJoins) {
  Executor executor(2);
  std::atomic<int> calls = 0;
  std::atomic<int> running = 0;
  {
    ParallelStream<int> stream(1000,
                               [&](NoScratch&, size_t i) {
                                 ++calls;
                                 ++running;
                                 std::this_thread::sleep_for(std::chrono::microseconds(200));
                                 --running;
                                 return static_cast<int>(i);
                               },
                               {.window = StreamOptions::kNoBound, .executor = &executor});
    EXPECT_EQ(stream.Next(), std::optional<int>(0));
  }
  EXPECT_EQ(running.load(), 0);
  EXPECT_LT(calls.load(), 1000);
}

// Inside the one worker's task the helpers wait in its queue: the taker
// makes every item itself, and no thread is started for them.
TEST(SchedStreamTest, InsideAPoolTaskOnABusyPoolTheTakerMakesThem) {
  Executor executor(1);
  std::vector<int> inputs(50);
  for (int i = 0; i < 50; ++i) inputs[static_cast<size_t>(i)] = i;
  std::vector<int> taken;
  std::thread::id task_thread;
  std::atomic<bool> elsewhere = false;
  std::latch done(1);
  executor.Post(Lane::kIndexing, [&] {
    task_thread = std::this_thread::get_id();
    ParallelMapInOrder(
        inputs,
        [&](const int& in) {
          if (std::this_thread::get_id() != task_thread) elsewhere = true;
          return std::optional<int>(in);
        },
        [&](int& out) { taken.push_back(out); });
    done.count_down();
  });
  done.wait();
  EXPECT_EQ(taken, inputs);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(executor.ThreadsStarted(), 1u);
}

std::atomic<int> scratches_made = 0;

// Listed indexes are made first, in the order listed; each maker keeps its
// scratch; the taking stays in index order.
TEST(SchedStreamTest, FirstIndexesAreMadeFirstEachMakerWithItsScratch) {
  struct Scratch {
    Scratch() { ++scratches_made; }
    int uses = 0;
  };
  scratches_made = 0;
  Executor executor(1);
  std::mutex mu;
  std::vector<size_t> order;
  ParallelStream<int, Scratch> stream(
      8,
      [&](Scratch& scratch, size_t i) {
        std::lock_guard lock(mu);
        order.push_back(i);
        return ++scratch.uses;
      },
      {.workers = 1, .first = {5, 2, 5, 99}, .executor = &executor});
  // The one helper makes them all before anything is taken.
  while (stream.Begun() < 8) std::this_thread::yield();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(stream.Next());
  EXPECT_EQ(order, (std::vector<size_t>{5, 2, 0, 1, 3, 4, 6, 7}));
  EXPECT_EQ(scratches_made.load(), 1);
}

}  // namespace
}  // namespace phpq::base
