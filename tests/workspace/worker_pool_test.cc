/*
 * Runs a WorkerPool of int inputs and int results through its life cycle: submit, close, drain,
 * cancel and destroy. Inputs pass through a bounded queue to the workers, and successful results
 * through a second bounded queue to the reader. A producer that outruns the reader therefore waits
 * in Submit, which is why the tests with many inputs submit from a separate thread.
 */
#include "workspace/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

namespace phpq::workspace {
namespace {

using IntPool = WorkerPool<int, int>;

// Runs until NextResult comes back empty, so the pool has to be closed or cancelled by someone or
// this never returns. Sorting is needed because workers finish in no fixed order.
std::vector<int> Drain(IntPool& pool) {
  std::vector<int> out;
  while (auto r = pool.NextResult()) out.push_back(*r);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WorkerPoolTest, EveryInputGivesOneResultAndFailuresVanish) {
  auto pool = IntPool::StartWorkers({}, 4, [](std::stop_token, int& in) -> base::Result<int> {
    // Inputs 3, 6 and 9 fail and leave no trace for the reader, so ten inputs give seven results.
    if (in % 3 == 0) return base::Fail("multiple of three");
    return in * 10;
  });
  std::jthread producer([&] {
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(pool->Submit(i));
    pool->Close();
  });
  EXPECT_EQ(Drain(*pool), (std::vector<int>{10, 20, 40, 50, 70, 80, 100}));
}

TEST(WorkerPoolTest, ImmediateCloseGivesNoResultsAndCloseTwiceIsHarmless) {
  auto pool = IntPool::StartWorkers(
      {}, 3, [](std::stop_token, int& in) -> base::Result<int> { return in; });
  pool->Close();
  pool->Close();
  EXPECT_TRUE(Drain(*pool).empty());
  // After Close, Submit refuses the input at once by returning false.
  EXPECT_FALSE(pool->Submit(1));
}

TEST(WorkerPoolTest, ZeroOrNegativeWorkersMeansProcessorCount) {
  auto id = [](std::stop_token, int& in) -> base::Result<int> { return in; };
  // The temporary pool is destroyed at the end of the statement without a Close, so this also
  // covers stopping idle workers.
  EXPECT_EQ(IntPool::StartWorkers({}, 0, id)->Workers(), ProcessorCount());
  EXPECT_EQ(IntPool::StartWorkers({}, -5, id)->Workers(), ProcessorCount());
  EXPECT_GE(ProcessorCount(), 1);
}

TEST(WorkerPoolTest, CancelWithQueuedInputsFreesABlockedProducerAndClosesResults) {
  std::stop_source cancel;
  // Reaches zero once both workers hold an input. Cancelling earlier could stop a worker before
  // its first call, and the count of 2 at the end would not hold.
  std::latch started(2);
  std::atomic<int> calls = 0;
  // The workers block until cancelled, so inputs pile up and the producer
  // waits in Submit.
  auto pool = IntPool::StartWorkers(cancel.get_token(), 2,
                                    [&](std::stop_token stop, int& in) -> base::Result<int> {
                                      calls.fetch_add(1);
                                      started.count_down();
                                      while (!stop.stop_requested())
                                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      return in;
                                    });
  std::atomic<bool> producer_done = false;
  std::atomic<int> accepted = 0;
  std::jthread producer([&] {
    for (int i = 0; i < 100; ++i) {
      // Cancellation makes the waiting Submit return false, which ends this loop long before 100
      // inputs.
      if (!pool->Submit(i)) break;
      accepted.fetch_add(1);
    }
    pool->Close();
    producer_done = true;
  });
  started.wait();
  // Two inputs are in the workers and two more fill the queue; the producer
  // is now blocked.
  while (accepted.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cancel.request_stop();
  producer.join();
  EXPECT_TRUE(producer_done);
  Drain(*pool);  // returns: the result queue is closed
  EXPECT_TRUE(pool->Results().Closed());
  EXPECT_EQ(calls.load(), 2);  // the queued inputs were never processed
}

TEST(WorkerPoolTest, NeverMoreResultsWaitingThanWorkers) {
  constexpr int kWorkers = 3;
  auto pool = IntPool::StartWorkers(
      {}, kWorkers, [](std::stop_token, int& in) -> base::Result<int> { return in; });
  // Needs its own thread: with 3 workers and bounded queues, submitting all 50 inputs before
  // reading any result would block for good.
  std::jthread producer([&] {
    for (int i = 0; i < 50; ++i) pool->Submit(i);
    pool->Close();
  });
  int seen = 0;
  while (true) {
    // Give the workers time to fill the result queue as far as they can.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_LE(pool->Results().Size(), static_cast<size_t>(kWorkers));
    if (!pool->NextResult()) break;
    ++seen;
  }
  // A full result queue makes workers wait and drops nothing.
  EXPECT_EQ(seen, 50);
}

TEST(WorkerPoolTest, DestroyingARunningPoolCancelsAndJoins) {
  // Declared outside the block so that it outlives the workers, which hold a reference to it.
  std::atomic<int> calls = 0;
  {
    auto pool =
        IntPool::StartWorkers({}, 2, [&](std::stop_token stop, int& in) -> base::Result<int> {
          calls.fetch_add(1);
          while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return in;
        });
    pool->Submit(1);
    pool->Submit(2);
  }
  // Destruction may come before a worker has taken its input, so 0, 1 or 2 calls are all valid.
  // Getting here at all shows that the stop request reached the workers, as their loops have no
  // other exit.
  EXPECT_LE(calls.load(), 2);
}

}  // namespace
}  // namespace phpq::workspace
