/*
 * Puts together 300 pseudo-random input streams from valid messages, malformed frames and stray
 * bytes, and lets a real server serve each one from a memory file with its replies discarded.
 * Afterwards the read position of that file shows whether the input was used up. The pieces
 * include a shutdown request but no exit notification, so the end of the input is the one proper
 * reason for serving to stop.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "lsp/log.h"
#include "lsp/rpc_conn.h"
#include "lsp/server.h"

namespace phpq::lsp {
namespace {

// The header counts bytes, not characters, which is what size() gives. An empty body still makes a
// complete frame, with length 0.
std::string Frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Random sessions, made of frames, broken frames and noise, read and routed
// as the editor's input: nothing crashes, and serving ends only at the end
// of the input or at an exit the input holds.
TEST(RandomSessionTest, OnlyTheEndOfInputEndsServing) {
  // The broken input would flood the log. The logger is shared by the process, so the level is put
  // back to info at the end of the test.
  Log().set_level(spdlog::level::off);
  const std::vector<std::string> pieces = {
      Frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"),
      Frame(R"({"jsonrpc":"2.0","id":"a","method":"shutdown"})"),
      Frame(
          R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///phpq-none/r.php","text":"<?php\n"}}})"),
      Frame(
          R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///phpq-none/r.php"},"contentChanges":[{"range":{"start":{"line":9,"character":1},"end":{"line":0,"character":0}},"text":"x"}]}})"),
      Frame(
          R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///phpq-none/r.php"}}})"),
      Frame(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})"),
      Frame(
          R"({"jsonrpc":"2.0","id":[1],"method":"textDocument/inlayHint","params":{"textDocument":{"uri":3}}})"),
      Frame("[1]"),
      Frame("{oops"),
      Frame(""),
      Frame("null"),
      Frame(R"({"method":7})"),
      "Content-Length: -1\r\n\r\n",
      "Content-Length: 12abc\r\n\r\n",
      "Content-Length: ",
      "Content-Length: 999999999999\r\n\r\n",
      "\r\n\r\n",
      "\xff\xfe\x00",
      "Content-Length: 4\r\n",
  };
  // The fixed seed makes each run build the same sessions, so the round number in a failure is
  // enough to find the input again.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string input;
    // Zero pieces are possible too: a session that ends before it begins.
    const int n = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < n; ++i) {
      std::string piece = pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
      // The new size is always below the old one: a piece of 20 bytes keeps 0 to 19. An empty
      // piece has to be left out, as the remainder by zero is undefined.
      if (rng() % 5 == 0 && !piece.empty()) piece.resize(rng() % piece.size());  // cut short
      // A stray byte after a piece shifts the start of the next header.
      if (rng() % 7 == 0) piece += static_cast<char>(rng());
      input += piece;
    }
    // A memory file, unlike a pipe, has a position that can be read after serving, and its whole
    // input can be written before anyone reads.
    const int in = ::memfd_create("session", 0);
    ASSERT_GE(in, 0);
    ASSERT_EQ(::write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::lseek(in, 0, SEEK_SET);
    const int out = ::open("/dev/null", O_WRONLY);
    {
      // The scope ends the server and then the connection before the position is checked and the
      // descriptors are closed.
      RpcConn conn(in, out);
      Server server(conn, "");
      server.Serve();
    }
    // Moving by 0 from the current place just reports the position. A value below the input size
    // means that serving gave up with input left.
    EXPECT_EQ(::lseek(in, 0, SEEK_CUR), static_cast<off_t>(input.size())) << "round " << round;
    ::close(in);
    ::close(out);
  }
  Log().set_level(spdlog::level::info);
}

}  // namespace
}  // namespace phpq::lsp
