/*
 * Exercises the scheduler: cancelling and joining task groups, nested loops, ordered queues,
 * thread counts and lane priority. Latches and a semaphore set up the schedule a test needs, such
 * as one busy worker with work queued behind it, so the outcome does not hang on timing. Tasks
 * write into locals of the test, which are read only after a join, a flush or a latch has made
 * those writes visible.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "base/sched/executor.h"
#include "base/sched/large_stack.h"
#include "base/sched/parallel.h"
#include "base/sched/serial_queue.h"
#include "base/sched/task_group.h"

namespace phpq::base {
namespace {

TEST(SchedTest, CancelReachesQueuedAndRunningTasks) {
  Executor executor(1);
  std::binary_semaphore started{0};
  std::atomic<bool> saw_stop = false;
  std::atomic<int> queued_ran = 0;
  {
    TaskGroup group(Lane::kIndexing, &executor);
    group.Run([&](std::stop_token stop) {
      started.release();
      while (!stop.stop_requested()) std::this_thread::yield();
      saw_stop = true;
    });
    started.acquire();  // the one worker is busy: the rest stay queued
    for (int i = 0; i < 4; ++i) group.Run([&] { ++queued_ran; });
    // One call has two effects: the running task sees its stop token set and leaves its loop, and
    // the four queued tasks are dropped without running. Without it Wait would never return, since
    // the first task spins until stopped.
    group.Cancel();
    group.Wait();
    EXPECT_TRUE(group.stop_token().stop_requested());
  }
  EXPECT_TRUE(saw_stop);
  EXPECT_EQ(queued_ran, 0);
}

TEST(SchedTest, TaskGroupDestroyedEarlyJoinsItsTasks) {
  Executor executor(2);
  // One int per task: different elements can be written from different threads without a lock,
  // which the packed bits of a vector<bool> would not allow.
  std::vector<int> done(6, 0);
  int long_done = 0;
  // Holds every task back until all are posted, so with two workers some are still queued when the
  // group's destructor begins.
  std::latch go(1);
  {
    TaskGroup group(Lane::kIndexing, &executor);
    for (size_t i = 0; i < done.size(); ++i) {
      group.Run([&, i] {
        go.wait();
        done[i] = 1;
      });
    }
    group.RunLong([&] {
      go.wait();
      long_done = 1;
    });
    go.count_down();
    // Destroyed while its tasks still run or wait: it joins them.
  }
  EXPECT_EQ(done, std::vector<int>(6, 1));
  EXPECT_EQ(long_done, 1);
}

TEST(SchedTest, NestedParallelForJoinsTheCallersPool) {
  Executor executor(2);
  // One slot for each of 4 tasks x 2 outer x 64 inner steps. Task 3, outer 1, inner 63 gives (3 *
  // 2 + 1) * 64 + 63 = 511, the last slot, so a step run twice or skipped shows as a count other
  // than 1.
  std::vector<std::atomic<int>> hits(8 * 64);
  {
    TaskGroup group(Lane::kIndexing, &executor);
    for (int outer_task = 0; outer_task < 4; ++outer_task) {
      group.Run([&, outer_task] {
        ParallelFor(2, [&](size_t outer) {
          ParallelFor(64, [&](size_t inner) {
            ++hits[(static_cast<size_t>(outer_task) * 2 + outer) * 64 + inner];
          });
        });
      });
    }
  }
  for (const std::atomic<int>& hit : hits) EXPECT_EQ(hit.load(), 1);
  // The nested loops queued helpers on the two workers; none started more.
  EXPECT_LE(executor.ThreadsStarted(), 2u);
}

TEST(SchedTest, ParallelMapKeepsInputOrder) {
  std::vector<int> inputs(1000);
  for (int i = 0; i < 1000; ++i) inputs[static_cast<size_t>(i)] = i;
  const std::vector<std::string> out =
      ParallelMap(inputs, [](const int& i) { return std::to_string(i * 2); });
  ASSERT_EQ(out.size(), inputs.size());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], std::to_string(i * 2));
}

TEST(SchedTest, SerialQueueKeepsOrderUnderSixteenProducers) {
  constexpr int kProducers = 16;
  constexpr int kEach = 500;
  Executor executor(4);
  std::vector<std::vector<int>> seen(kProducers);
  int running = 0;  // unguarded: the queue runs one task at a time
  bool overlapped = false;
  {
    SerialQueue queue(Lane::kBackground, &executor);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) {
          // Order is promised only within one producer, as posts from different producers
          // interleave freely; hence a separate list for each p.
          queue.Post([&, p, i] {
            if (++running != 1) overlapped = true;
            seen[static_cast<size_t>(p)].push_back(i);
            --running;
          });
        }
      });
    }
    // The producers must be done before the flush, or tasks posted after it could be missing from
    // the lists.
    for (std::thread& t : producers) t.join();
    queue.Flush();
  }
  EXPECT_FALSE(overlapped);
  for (const std::vector<int>& one : seen) {
    ASSERT_EQ(one.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(one[static_cast<size_t>(i)], i);
  }
}

TEST(SchedTest, ThreadCountersCountPoolThreads) {
  // The counters cover the whole process and earlier tests have added to them, so created is
  // compared as a difference.
  const ThreadCounts before = SchedulerThreads();
  {
    Executor executor(3);
    TaskGroup group(Lane::kIndexing, &executor);
    // Each task blocks until three have arrived, so the group can finish only if three threads run
    // at the same time; this is what forces the pool to its full size.
    std::latch all(3);
    for (int i = 0; i < 3; ++i) group.Run([&] { all.arrive_and_wait(); });
  }
  const ThreadCounts after = SchedulerThreads();
  EXPECT_EQ(after.created - before.created, 3u);
  EXPECT_GE(after.peak, 3u);
}

// The deep recursion's thread is another, has at least the stack asked for,
// is joined before the call returns, and is counted.
TEST(SchedTest, RunOnLargeStackRunsOnACountedThreadOfThatStack) {
  constexpr size_t kStack = size_t{64} << 20;
  const ThreadCounts before = SchedulerThreads();
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  size_t stack = 0;
  // The plain locals ran_on and stack need no lock because the thread has been joined when the
  // call returns.
  RunOnLargeStack(kStack, [&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    ASSERT_EQ(pthread_attr_getstacksize(&attr, &stack), 0);
    pthread_attr_destroy(&attr);
  });
  EXPECT_NE(ran_on, caller);
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_GE(stack, kStack);
  EXPECT_EQ(SchedulerThreads().created - before.created, 1u);
}

// An idle worker takes the first lane's work first; a LaneScope names the
// lane of what its thread posts without naming one.
TEST(SchedTest, LanesRunInPriorityOrder) {
  Executor executor(1);
  std::latch go(1);
  std::latch all(4);
  std::mutex mu;
  std::string order;
  // Keeps the only worker occupied while the three marks are posted in the order b, i, x; once
  // released it picks them by lane, giving "xib".
  executor.Post(Lane::kIndexing, [&] {
    go.wait();
    all.count_down();
  });
  const auto mark = [&](char c) {
    return [&, c] {
      {
        std::lock_guard lock(mu);
        order += c;
      }
      // Counted down after the append and outside the lock, so once all.wait() returns the order
      // is complete and can be read without the mutex.
      all.count_down();
    };
  };
  executor.Post(Lane::kBackground, mark('b'));
  executor.Post(Lane::kIndexing, mark('i'));
  executor.Post(Lane::kInteractive, mark('x'));
  go.count_down();
  all.wait();
  EXPECT_EQ(order, "xib");
  {
    LaneScope interactive(Lane::kInteractive);
    // The argument is the fallback: it is returned only when no lane is in force on this thread,
    // as the check after the scope shows.
    EXPECT_EQ(Executor::CurrentLane(Lane::kBackground), Lane::kInteractive);
  }
  EXPECT_EQ(Executor::CurrentLane(Lane::kBackground), Lane::kBackground);
}

}  // namespace
}  // namespace phpq::base
