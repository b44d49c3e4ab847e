/*
 * Puts the adapter's connection and its queues under several threads at once. The first test holds
 * a process start open while another thread ends the connection, and the second has sixteen
 * threads send events through one pipe. The last two check that a bounded queue tells a refused
 * producer when there is room, and that a one-shot value reaches all its waiters. Promises and
 * joins fix the order of steps wherever a result depends on it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dap_oracle.h"
#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"
#include "debugadapter/dap_connection.h"
#include "debugadapter/io_loop.h"
#include "debugadapter/process.h"
#include "debugadapter/queues.h"

namespace phpq::debugadapter {
namespace {

// The adapter's end waits for a process start under way and kills what it
// started; a start after the end runs nothing.
TEST(DapConnectionConcurrencyTest, EndKillsAProcessStartedMeanwhileAndRefusesLaterStarts) {
  IoLoop io;
  DapConnection dap(-1, -1);
  dap.SetIo(&io.context());
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread starter([&] {
    auto started = dap.StartNoted([&] {
      entered.set_value();
      released.wait();
      return StartProcess(io.context(), "sleep", {"30"}, "", {}, nullptr, nullptr);
    });
    ASSERT_TRUE(started.has_value()) << started.error().message;
    // Killed by the end, long before the 30 s.
    EXPECT_TRUE((*started)->WaitFor(std::chrono::seconds(20)).has_value());
  });
  // KillProcesses must not begin before the start is under way, or the start itself would be
  // refused.
  entered.get_future().wait();
  std::atomic<bool> killed = false;
  std::thread ender([&] {
    dap.KillProcesses();
    killed = true;
  });
  // Gives the other thread time to return too early. The pause can only catch a missing wait, not
  // prove that there is one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(killed);  // still waiting for the start
  // Has to come before the joins: the ender waits for the start, and the start waits for this.
  release.set_value();
  ender.join();
  starter.join();
  bool ran = false;
  auto late = dap.StartNoted([&]() -> ProcessResult {
    ran = true;
    return base::Fail("not started");
  });
  EXPECT_FALSE(late.has_value());
  // The callback was not even called, so the refusal comes before anything could be started.
  EXPECT_FALSE(ran);
}

TEST(DapConnectionConcurrencyTest, SixteenSendersGiveWholeFramesWithUniqueSeq) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  constexpr int kSenders = 16, kEach = 50;
  std::string written;
  // The senders write about 320 KB, 800 events of 402 characters on average, which is more than a
  // pipe usually holds. Without a reader running beside them they would block.
  std::thread drain([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) written.append(buf, static_cast<size_t>(n));
  });
  {
    DapConnection dap(-1, out[1]);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([&, s] {
        for (int i = 0; i < kEach; ++i) {
          dap.SendEvent("output", OutputEventBody{"stdout", std::string(100 + s * 37 + i, 'x')});
        }
      });
    }
    for (auto& t : senders) t.join();
  }
  ::close(out[1]);
  // Only after this join may the main thread read what was written.
  drain.join();
  ::close(out[0]);
  MemorySource source(written);
  DapFrameReader reader(source);
  std::set<int64_t> seqs;
  for (;;) {
    auto frame = reader.ReadFrame();
    ASSERT_TRUE(frame.has_value()) << frame.error().message;
    if (!*frame) break;
    auto m = ParseDapMessage(**frame);
    ASSERT_TRUE(m.has_value());
    seqs.insert(m->at("seq").as_int64());
  }
  // 800 different numbers with 1 as the lowest and 800 as the highest leave no gap and no repeat.
  ASSERT_EQ(seqs.size(), size_t{kSenders * kEach});
  EXPECT_EQ(*seqs.begin(), 1);
  EXPECT_EQ(*seqs.rbegin(), kSenders * kEach);
}

}  // namespace
}  // namespace phpq::debugadapter

namespace phpq::debugadapter {
namespace {

TEST(QueuesConcurrencyTest, FullQueueRearmsItsProducerAfterAPop) {
  BoundedQueue<int> queue(2);
  std::atomic<int> rearmed{0};
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(queue.TryPush(a), BoundedQueue<int>::PushResult::kPushed);
  EXPECT_EQ(queue.TryPush(b), BoundedQueue<int>::PushResult::kPushed);
  // The callback is kept by the full queue and has run once by the time the consumer's Pop is
  // over.
  EXPECT_EQ(queue.TryPush(c, [&] { ++rearmed; }), BoundedQueue<int>::PushResult::kFull);
  EXPECT_EQ(c, 3);  // not taken
  std::thread consumer([&] { EXPECT_EQ(queue.Pop(), 1); });
  consumer.join();
  EXPECT_EQ(rearmed.load(), 1);
  EXPECT_EQ(queue.TryPush(c), BoundedQueue<int>::PushResult::kPushed);
  queue.Close();
  EXPECT_EQ(queue.TryPush(a), BoundedQueue<int>::PushResult::kClosed);
  // What was queued stays readable after Close.
  EXPECT_EQ(queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), 3);
  // Closed and drained, the queue answers with nothing instead of blocking.
  EXPECT_EQ(queue.Pop(), std::nullopt);
  EXPECT_EQ(BoundedQueue<int>(1).PopFor(std::chrono::milliseconds(10)), std::nullopt);
}

TEST(QueuesConcurrencyTest, OneShotDeliversTheFirstValueToEveryWaiter) {
  OneShot<std::string> shot;
  std::vector<std::thread> waiters;
  std::atomic<int> got{0};
  for (int i = 0; i < 8; ++i) {
    waiters.emplace_back([&] {
      // A waiter may start before or after the value is put, and both must see it.
      if (shot.WaitFor(std::chrono::seconds(20)) == "first") ++got;
    });
  }
  std::thread a([&] { shot.Put("first"); });
  a.join();
  // The first Put is finished by now, so this one is refused and changes nothing.
  EXPECT_FALSE(shot.Put("second"));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(got.load(), 8);
  EXPECT_EQ(OneShot<int>().WaitFor(std::chrono::milliseconds(10)), std::nullopt);
}

}  // namespace
}  // namespace phpq::debugadapter
