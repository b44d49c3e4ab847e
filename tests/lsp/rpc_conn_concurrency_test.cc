/*
 * Checks that frames sent through one connection by many threads do not mix. The raw bytes are
 * collected from one pipe, then fed through a second into ReadMessage, so a torn frame shows up as
 * a bad outcome or a wrong size.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "lsp/rpc_conn.h"

namespace phpq::lsp {
namespace {

// 100 threads answering at once produce 100 whole frames, one after another.
TEST(RpcConnConcurrencyTest, HundredThreadsWriteWholeFrames) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string received;
  // Starts before the senders: they write about 500 KB, more than a pipe holds by default on
  // Linux, and would block with nobody reading.
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
  });
  {
    RpcConn conn(-1, fds[1]);
    std::vector<std::thread> threads;
    for (int i = 0; i < 100; ++i) {
      threads.emplace_back([&conn, i] {
        (void)conn.SendResult(RawJson{std::to_string(i)},
                              RawJson{"\"" + std::string(5000, 'x') + "\""});
      });
    }
    for (std::thread& t : threads) t.join();
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  // Read the frames back with the connection's own reader.
  int back[2];
  ASSERT_EQ(::pipe(back), 0);
  std::thread feeder([&] {
    (void)!::write(back[1], received.data(), received.size());
    ::close(back[1]);
  });
  RpcConn conn(back[0], -1);
  std::vector<bool> seen(100, false);
  int frames = 0;
  for (;;) {
    ReadOutcome r = conn.ReadMessage();
    if (r.status != ReadOutcome::kMessage) {
      ASSERT_EQ(r.status, ReadOutcome::kEnd);
      break;
    }
    ASSERT_TRUE(r.message.id);
    seen[std::stoi(r.message.id->bytes)] = true;
    // 5000 letters plus the two quotes, as the result is kept as raw JSON.
    ASSERT_EQ(r.message.result.bytes.size(), 5002u);
    ++frames;
  }
  feeder.join();
  ::close(back[0]);
  EXPECT_EQ(frames, 100);
  // Ids are counted apart from frames, so one sent twice cannot hide one lost.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 100);
}

}  // namespace
}  // namespace phpq::lsp
