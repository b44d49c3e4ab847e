/*
 * Tests the debugger connection over real loopback sockets. AcceptOne pairs an accepted connection
 * with a plain client descriptor that plays the peer, so a test can write raw packets on one side
 * and pop parsed messages on the other, or send commands and compare the bytes that arrive.
 * Messages come out of one queue and the reader's failure out of a separate errors() channel; a
 * closed message queue marks the end of reading. The last test puts a real PHP process in the
 * place of the client descriptor.
 */
#include "debugadapter/dbgp_connection.h"

#include <gtest/gtest.h>

#include <thread>

#include "debugadapter/io_loop.h"
#include "debugadapter/php_env.h"
#include "test_util.h"

namespace phpq::debugadapter {
namespace {

using namespace std::chrono_literals;
using testing::ConnectLoopback;
using testing::Packet;

// Holds both ends of one connection and closes them on every way out of a test, including a failed
// ASSERT. Declare it after the IoLoop: locals are destroyed in reverse order, so the connection is
// then closed while the loop still exists. A peer of -1 means there is no descriptor to close.
struct Accepted {
  std::shared_ptr<DbgpConnection> connection;
  int peer = -1;
  ~Accepted() {
    if (connection) connection->Close();
    if (peer >= 0) ::close(peer);
  }
};

// A connection accepted from a client socket of the test, as Xdebug would make.
void AcceptOne(IoLoop& io, Accepted* out) {
  // Port 0 lets the system pick a free port, which Port() then reports.
  auto listener = Listen(io.context(), 0);
  ASSERT_TRUE(listener.has_value()) << listener.error().message;
  int port = (*listener)->Port();
  // The client connects on its own thread because Accept blocks this one.
  std::thread client([&] { out->peer = ConnectLoopback(port); });
  auto connection = (*listener)->Accept(std::stop_token(), 10s);
  // Joined before the ASSERT, which may return early: destroying a thread that is still joinable
  // terminates the program. The join also makes the write to out->peer visible here.
  client.join();
  // A failed ASSERT leaves only this helper, not the test that called it. That is why the callers
  // check a.connection again.
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  out->connection = *connection;
}

TEST(DbgpConnectionTest, AcceptTimesOutAndIsCancelled) {
  IoLoop io;
  auto listener = Listen(io.context(), 0);
  ASSERT_TRUE(listener.has_value());
  auto timed = (*listener)->Accept(std::stop_token(), 200ms);
  ASSERT_FALSE(timed.has_value());
  EXPECT_TRUE(timed.error().Is(base::ErrorKind::kTimeout));

  auto second = Listen(io.context(), 0);
  ASSERT_TRUE(second.has_value());
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  // No timeout is passed here, so the stop request from the other thread has to end the wait, and
  // the error must be kCancelled rather than kTimeout.
  auto cancelled = (*second)->Accept(stop.get_token());
  canceller.join();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().Is(base::ErrorKind::kCancelled));
}

TEST(DbgpConnectionTest, ListenOnANamedAddress) {
  IoLoop io;
  // A host name rather than a numeric address, so it has to be resolved before the bind.
  auto named = Listen(io.context(), 0, "localhost");
  ASSERT_TRUE(named.has_value()) << named.error().message;
  EXPECT_GT((*named)->Port(), 0);
}

TEST(DbgpConnectionTest, ListenOnATakenPortFailsWithThePort) {
  IoLoop io;
  int port = 0;
  // This socket keeps the port taken until the end of the test, so the second listener cannot get
  // it.
  int held = testing::ListenLoopback(0, &port);
  ASSERT_GE(held, 0);
  auto listener = Listen(io.context(), port);
  ASSERT_FALSE(listener.has_value());
  EXPECT_NE(listener.error().message.find(std::to_string(port)), std::string::npos);
  ::close(held);
}

TEST(DbgpConnectionTest, ReadsPacketsInOrderAndEndsOnBadFraming) {
  IoLoop io;
  Accepted a;
  AcceptOne(io, &a);
  ASSERT_TRUE(a.connection);
  // The explicit size 3 keeps the NUL bytes, at which a plain C string would end. The three bytes
  // are a complete packet of length zero. Neither it nor <notify/> reaches the queue: the second
  // pop below already gives the response with transaction 4.
  std::string bytes = Packet(R"(<init appid="1" language="PHP"/>)") + std::string("0\0\0", 3) +
                      Packet("<notify/>") +
                      Packet(R"(<response command="run" transaction_id="4" status="break"/>)");
  // "12x" is not a length, so the reader cannot tell where the next packet starts and has to stop.
  bytes += "12x";
  bytes.push_back('\0');
  ASSERT_TRUE(testing::WriteAllFd(a.peer, bytes));
  auto first = a.connection->messages().PopFor(10s);
  ASSERT_TRUE(first && first->init);
  EXPECT_EQ(first->init->language, "PHP");
  auto second = a.connection->messages().PopFor(10s);
  ASSERT_TRUE(second && second->response);
  EXPECT_EQ(second->response->transaction_id, 4);
  EXPECT_FALSE(a.connection->messages().PopFor(10s).has_value());
  // PopFor also returns nothing when its time runs out; closed() shows that the reader has really
  // ended.
  EXPECT_TRUE(a.connection->messages().closed());
  auto error = a.connection->errors().WaitFor(1s);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->message.find("dbgp read length: bad length"), std::string::npos);
}

TEST(DbgpConnectionTest, AFullQueueThrottlesTheReaderWithoutLosingPackets) {
  IoLoop io;
  Accepted a;
  AcceptOne(io, &a);
  ASSERT_TRUE(a.connection);
  constexpr int kPackets = 100;
  std::string bytes;
  for (int i = 1; i <= kPackets; ++i) {
    bytes += Packet(R"(<response command="step_over" transaction_id=")" + std::to_string(i) +
                    R"(" status="break"/>)");
  }
  // Nothing is popped until this write on the test's own thread is done. It can finish because the
  // packets come to only about 7 KB, which the socket buffers can hold if the reader pauses.
  ASSERT_TRUE(testing::WriteAllFd(a.peer, bytes));
  std::this_thread::sleep_for(100ms);  // the queue fills while nobody reads
  for (int i = 1; i <= kPackets; ++i) {
    auto m = a.connection->messages().PopFor(10s);
    ASSERT_TRUE(m && m->response) << i;
    // Comparing with the exact number catches a lost, a repeated and a reordered packet alike.
    EXPECT_EQ(m->response->transaction_id, i);
  }
}

TEST(DbgpConnectionTest, CommandsAreNumberedAndWritten) {
  IoLoop io;
  Accepted a;
  AcceptOne(io, &a);
  ASSERT_TRUE(a.connection);
  // SendCommand returns an error if there is one, so having no value means success.
  // SendCommandWithId works the same way, while SendCommandReturnId has a value, the number, on
  // success.
  EXPECT_FALSE(a.connection->SendCommand("run").has_value());
  auto id = a.connection->SendCommandReturnId("eval", {}, "x");
  ASSERT_TRUE(id.has_value());
  // The "run" before took number 1, and both calls draw from the same counter.
  EXPECT_EQ(*id, 2);
  EXPECT_FALSE(
      a.connection->SendCommandWithId(7, "breakpoint_set", {{"t", "line"}, {"n", "3"}}, "x"));
  // The sizes include the closing NUL of each command: "run -i 1" has 8 characters, so 9 bytes.
  // The options come out sorted by name, n before t, and the data "x" is sent in base64 as "eA==".
  std::string expected = std::string("run -i 1\0", 9) + std::string("eval -i 2 -- eA==\0", 18) +
                         std::string("breakpoint_set -i 7 -n 3 -t line -- eA==\0", 41);
  EXPECT_EQ(testing::ReadCommands(a.peer, 3), expected);
}

TEST(DbgpConnectionTest, CloseFromTwoThreadsClosesOnceWithoutAnError) {
  IoLoop io;
  Accepted a;
  AcceptOne(io, &a);
  ASSERT_TRUE(a.connection);
  std::thread other([&] { a.connection->Close(); });
  a.connection->Close();
  other.join();
  EXPECT_FALSE(a.connection->messages().PopFor(10s).has_value());
  EXPECT_TRUE(a.connection->messages().closed());
  // A close asked for on this side is not a failure, so the reader ends without reporting one.
  // Commands sent afterwards do fail, as the last check shows.
  EXPECT_FALSE(a.connection->errors().TryGet().has_value());
  EXPECT_TRUE(a.connection->SendCommand("run").has_value());
}

TEST(DbgpConnectionTest, TheClosingPeerEndsTheReaderWithAnError) {
  IoLoop io;
  Accepted a;
  AcceptOne(io, &a);
  ASSERT_TRUE(a.connection);
  ::close(a.peer);
  // Keeps the destructor of Accepted from closing the same descriptor number again, which might
  // belong to something else by then.
  a.peer = -1;
  EXPECT_FALSE(a.connection->messages().PopFor(10s).has_value());
  auto error = a.connection->errors().WaitFor(1s);
  ASSERT_TRUE(error.has_value());
  // No byte of a packet had arrived, so the reader was waiting for a length when the stream ended.
  EXPECT_EQ(error->message, "dbgp read length: EOF");
}

// A real PHP with Xdebug connects, says init and answers a command.
TEST(DbgpConnectionTest, RealXdebugConnectsAndAnswers) {
  IoLoop io;
  auto listener = Listen(io.context(), 0);
  ASSERT_TRUE(listener.has_value());
  int port = (*listener)->Port();
  auto dir = testing::TempDir("xdebug-wire");
  testing::WriteFile(dir / "a.php", "<?php\n$x = 1;\necho \"done\\n\";\n");
  // The listener must exist before PHP starts, because its port goes into the options. With
  // start_with_request=yes Xdebug connects by itself as the script begins, without a trigger.
  auto php =
      StartPhp(io.context(), kDefaultPhp, "",
               {"-dxdebug.mode=debug", "-dxdebug.start_with_request=yes",
                "-dxdebug.client_port=" + std::to_string(port), "-dxdebug.client_host=127.0.0.1"},
               (dir / "a.php").string(), {}, "", {}, nullptr, nullptr);
  ASSERT_TRUE(php.has_value()) << php.error().message;
  auto connection = (*listener)->Accept(std::stop_token(), 10s);
  // Killed before the ASSERT, which would return from the test and leave the process running.
  if (!connection) (*php)->Kill();
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  auto init = (*connection)->messages().PopFor(10s);
  ASSERT_TRUE(init && init->init);
  EXPECT_EQ(init->init->language, "PHP");
  EXPECT_NE(init->init->fileuri.find("a.php"), std::string::npos);
  auto id = (*connection)->SendCommandReturnId("run");
  ASSERT_TRUE(id.has_value());
  auto reply = (*connection)->messages().PopFor(10s);
  ASSERT_TRUE(reply && reply->response);
  EXPECT_EQ(reply->response->transaction_id, *id);
  // No breakpoint is set, so the script runs to its end and Xdebug answers "run" with "stopping".
  EXPECT_EQ(reply->response->status, "stopping");
  (*connection)->Close();
  (*php)->Kill();
  EXPECT_TRUE((*php)->WaitFor(10s).has_value());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::debugadapter
