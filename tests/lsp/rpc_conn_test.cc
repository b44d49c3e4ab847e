/*
 * Tests message framing over real pipes, one direction at a time. For reading, ReadAll turns a
 * byte stream into a list of short outcome texts, which a table of good and broken inputs is
 * compared with. For writing, the tests send through a connection, close the write end and compare
 * the exact bytes that came out with what Frame builds.
 */
#include "lsp/rpc_conn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace phpq::lsp {
namespace {

// The length counts the bytes of the body alone, without the header or the blank line.
std::string Frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Feeds `input` through a pipe (from a thread, so large inputs cannot
// block) and reads until the connection reports anything but a message or
// a bad body; each outcome as a short text.
std::vector<std::string> ReadAll(const std::string& input) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      // A pipe may take only part of a large input, so the loop goes on from the first byte not
      // yet written.
      const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  // The connection gets -1 for the direction a test does not use.
  RpcConn conn(fds[0], -1);
  std::vector<std::string> out;
  for (;;) {
    ReadOutcome r = conn.ReadMessage();
    if (r.status == ReadOutcome::kMessage) {
      // The id is appended as raw JSON: the number 7 gives "msg a 7", the string gives "msg b "7""
      // with its quotes. An empty object has neither method nor id and gives "msg " with the blank
      // left at its end.
      out.push_back("msg " + r.message.method + (r.message.id ? " " + r.message.id->bytes : ""));
    } else if (r.status == ReadOutcome::kBadBody) {
      // An id that could still be read from a bad body is shown after the code, as in "bad -32600
      // 7".
      out.push_back("bad " + std::to_string(r.error.code) + (r.id ? " " + r.id->bytes : ""));
    } else {
      out.push_back(r.status == ReadOutcome::kEnd ? "end" : "failed");
      break;
    }
  }
  writer.join();
  ::close(fds[0]);
  return out;
}

// 33 bytes long, the number the headers written by hand below rely on.
const std::string kPing = R"({"jsonrpc":"2.0","method":"ping"})";

TEST(RpcConnTest, FramingAndRecovery) {
  using V = std::vector<std::string>;
  // The cases show two kinds of recovery. A usable length with a bad body gives one "bad" entry
  // and reading goes on right behind that body. A header without a usable length gives no entry at
  // all: its bytes are passed over until the next header is found, so only the frame behind it is
  // reported. The cap case uses 268435457, one more than 256 MiB. A stream that stops inside a
  // header or a body is an "end", not a "failed".
  struct Case {
    const char* name;
    std::string input;
    V expected;
  } cases[] = {
      {"plain", Frame(kPing), {"msg ping", "end"}},
      {"unknown headers around the length",
       "Content-Type: x\r\nContent-Length: 33\r\nX-Other: 1\r\n\r\n" + kPing,
       {"msg ping", "end"}},
      {"a line feed alone ends lines", "Content-Length: 33\n\n" + kPing, {"msg ping", "end"}},
      {"the second length decides",
       "Content-Length: 5\r\nContent-Length: 33\r\n\r\n" + kPing,
       {"msg ping", "end"}},
      {"plus sign accepted", "Content-Length: +33\r\n\r\n" + kPing, {"msg ping", "end"}},
      {"lower-case field: no length, skipped",
       "content-length: 33\r\n\r\n" + kPing + Frame(kPing),
       {"msg ping", "end"}},
      {"negative length skipped", "Content-Length: -1\r\n\r\n" + Frame(kPing), {"msg ping", "end"}},
      {"blank after the digits skipped",
       "Content-Length: 33 \r\n\r\n" + kPing + Frame(kPing),
       {"msg ping", "end"}},
      {"over the cap skipped",
       "Content-Length: 268435457\r\n\r\n" + Frame(kPing),
       {"msg ping", "end"}},
      {"out of range skipped",
       "Content-Length: 99999999999999999999\r\n\r\n" + Frame(kPing),
       {"msg ping", "end"}},
      {"a header line over 64 KiB skipped",
       "X: " + std::string(70000, 'a') + "\r\n\r\n" + Frame(kPing),
       {"msg ping", "end"}},
      {"resync finds a frame glued to a body's rest",
       "Content-Length: zz\r\n\r\n{\"a\":1}Content-Length: 33\r\n\r\n" + kPing,
       {"msg ping", "end"}},
      {"zero length: parse error", Frame("") + Frame(kPing), {"bad -32700", "msg ping", "end"}},
      {"not JSON", Frame("{oops") + Frame(kPing), {"bad -32700", "msg ping", "end"}},
      {"two values", Frame("{} {}") + Frame(kPing), {"bad -32700", "msg ping", "end"}},
      {"not an object", Frame("[1,2]") + Frame("null"), {"bad -32600", "bad -32600", "end"}},
      {"a key of the wrong kind keeps its id",
       Frame(R"({"id":7,"method":3})"),
       {"bad -32600 7", "end"}},
      {"empty object: a notification", Frame("{}"), {"msg ", "end"}},
      {"ids kept as written",
       Frame(R"({"id":7,"method":"a"})") + Frame(R"({"id":"7","method":"b"})") +
           Frame(R"({"id":7.0,"method":"c"})") + Frame(R"({"id":1e400,"method":"d"})") +
           Frame(R"({"id":null,"method":"e"})"),
       {"msg a 7", "msg b \"7\"", "msg c 7.0", "msg d 1e400", "msg e", "end"}},
      {"end inside the header", "Content-Length: 33\r\n", {"end"}},
      {"short body at the end", "Content-Length: 40\r\n\r\n" + kPing, {"end"}},
      {"nothing at all", "", {"end"}},
  };
  // A failed case does not stop the rest, and its name tells which one it was.
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.input), c.expected) << c.name;
}

TEST(RpcConnTest, LargeBodyArrivesWhole) {
  const std::string text(1 << 20, 'x');
  const std::string body = R"({"method":"big","params":")" + text + R"("})";
  // The small frame behind the 1 MiB text shows that reading stopped exactly at the end of the
  // large body.
  EXPECT_EQ(ReadAll(Frame(body) + Frame(kPing)),
            (std::vector<std::string>{"msg big", "msg ping", "end"}));
}

// Reads until end of file, so the write end must be closed first or the last read blocks.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(RpcConnTest, SendsFramesWithIdsAsWritten) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    // No reader runs yet: these four short frames fit into the pipe's buffer.
    RpcConn conn(-1, fds[1]);
    // The send calls return an error or nothing, so false means sent. A missing result goes out as
    // null, while the empty list below goes out as [].
    EXPECT_FALSE(conn.SendResult(RawJson{"7.0"}, std::nullopt));
    EXPECT_FALSE(conn.SendResult(RawJson{"\"7\""}, std::vector<CodeLens>{}));
    EXPECT_FALSE(conn.SendError(std::nullopt, kParseError, "bad"));
    EXPECT_FALSE(conn.SendNotification("n/x", RawJson{"{\"a\":1}"}));
  }
  ::close(fds[1]);
  EXPECT_EQ(Drain(fds[0]),
            Frame(R"({"jsonrpc":"2.0","id":7.0,"result":null})") +
                Frame(R"({"jsonrpc":"2.0","id":"7","result":[]})") +
                Frame(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"bad"}})") +
                Frame(R"({"jsonrpc":"2.0","method":"n/x","params":{"a":1}})"));
  ::close(fds[0]);
}

TEST(RpcConnTest, FramesLargerThanThePipeArriveWholeInOrder) {
  // Header and body leave in one write that the pipe takes in parts: what
  // is left of either goes out after the part taken.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::string read;
  // Small reads free the shrunken pipe bit by bit, which forces the writer through many partial
  // writes.
  std::thread reader([&] {
    char buf[1000];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) read.append(buf, static_cast<size_t>(n));
  });
  const std::string text(200000, 'y');
  {
    RpcConn conn(-1, fds[1]);
    EXPECT_FALSE(conn.SendNotification("n/big", RawJson{"\"" + text + "\""}));
    // Its bytes must come after the last byte of the big frame, which covers the order as well as
    // the content.
    EXPECT_FALSE(conn.SendNotification("n/small", RawJson{"1"}));
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(read, Frame(R"({"jsonrpc":"2.0","method":"n/big","params":")" + text + "\"}") +
                      Frame(R"({"jsonrpc":"2.0","method":"n/small","params":1})"));
}

TEST(RpcConnTest, WriteToAClosedPipeIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // By default SIGPIPE would kill the test process at the write; ignored, the write fails with
  // EPIPE and the error can be returned.
  std::signal(SIGPIPE, SIG_IGN);
  RpcConn conn(-1, fds[1]);
  EXPECT_TRUE(conn.SendResult(RawJson{"1"}, std::nullopt).has_value());
  ::close(fds[1]);
}

}  // namespace
}  // namespace phpq::lsp
