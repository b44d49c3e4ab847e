/*
 * Lets a test act as both neighbours of the adapter: the editor over two pipes and the debugger
 * over a loopback socket. AdapterHarness writes requests into one pipe, a thread runs Serve on the
 * other end, and a second thread reads the adapter's output into a queue. Response and Event wait
 * on that queue and remove the first message that matches, so a test may ask for messages in
 * another order than they came. FakeXdebug connects to the adapter's port, sends packets and
 * splits the commands it receives.
 */
#pragma once

// Runs a DapConnection in the test process on pipes, with its own I/O loop,
// and plays the editor's side; FakeXdebug plays the debugger's.
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "dap_oracle.h"
#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"
#include "debugadapter/dap_connection.h"
#include "debugadapter/debug_session.h"
#include "debugadapter/io_loop.h"
#include "test_util.h"

namespace phpq::debugadapter::testing {

namespace json = boost::json;

class AdapterHarness {
 public:
  AdapterHarness() {
    ::pipe(in_);
    ::pipe(out_);
    dap_ = std::make_unique<DapConnection>(in_[0], out_[1]);
    dap_->SetIo(&io_.context());
    // Started last, after the connection has its I/O context, because Serve may use it at once.
    serve_ = std::thread([this] { dap_->Serve(stop_.get_token()); });
    read_ = std::thread([this] { ReadLoop(); });
  }
  ~AdapterHarness() {
    // The session is taken out of the connection and closed first.
    if (auto session = dap_->SwapSession(nullptr)) session->CloseSession(true);
    stop_.request_stop();
    // The input pipe is still open here, so it is the stop request, not an end of input, that has
    // to end Serve.
    serve_.join();
    ::close(in_[1]);
    // The output pipe must stay open until this returns, since handlers may still write. Closing
    // its write end afterwards gives ReadLoop the end of input it needs to finish.
    dap_.reset();  // waits for its handlers and session threads
    ::close(out_[1]);
    read_.join();
    ::close(in_[0]);
    ::close(out_[0]);
  }

  int64_t Request(const std::string& command, json::object arguments = {}) {
    // One lock covers both the number and the write, so frames do not mix and the numbers reach
    // the pipe in rising order.
    std::lock_guard lock(write_mu_);
    int64_t seq = ++seq_;
    json::object m{{"seq", seq},
                   {"type", "request"},
                   {"command", command},
                   {"arguments", std::move(arguments)}};
    WriteAllFd(in_[1], EncodeJsonFrame(m));
    return seq;
  }

  // The response to request `seq`.
  std::optional<json::object> Response(int64_t seq,
                                       std::chrono::seconds limit = std::chrono::seconds(20)) {
    return Take(limit, [&](const json::object& m) {
      return m.at("type") == "response" && m.at("request_seq").to_number<int64_t>() == seq;
    });
  }

  // The next event named `name`; other events stay queued.
  std::optional<json::object> Event(const std::string& name,
                                    std::chrono::seconds limit = std::chrono::seconds(20)) {
    return Take(limit, [&](const json::object& m) {
      return m.at("type") == "event" && m.at("event").as_string() == name;
    });
  }

  // Whether an event named `name` is queued now.
  bool HasEvent(const std::string& name) {
    std::lock_guard lock(mu_);
    for (const auto& m : got_) {
      if (m.at("type") == "event" && m.at("event").as_string() == name) return true;
    }
    return false;
  }

  DapConnection& dap() { return *dap_; }
  IoLoop& io() { return io_; }
  void Cancel() { stop_.request_stop(); }

 private:
  template <class Match>
  std::optional<json::object> Take(std::chrono::seconds limit, Match match) {
    std::unique_lock lock(mu_);
    // One deadline for the whole wait, so messages that do not match cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto it = got_.begin(); it != got_.end(); ++it) {
        if (match(*it)) {
          json::object m = *it;
          got_.erase(it);
          return m;
        }
      }
      // Tested only after the queue was searched, so a message that came before the output ended
      // is still found.
      if (ended_ || ready_.wait_until(lock, deadline) == std::cv_status::timeout) {
        return std::nullopt;
      }
    }
  }

  void ReadLoop() {
    FdSource source(out_[0], -1);
    DapFrameReader reader(source);
    for (;;) {
      auto frame = reader.ReadFrame();
      // A broken frame ends the loop just as the end of output does. Waiting tests then return
      // through ended_ and need not sit out their limit.
      if (!frame || !*frame) break;
      auto m = ParseDapMessage(**frame);
      if (!m) break;
      std::lock_guard lock(mu_);
      got_.push_back(*m);
      ready_.notify_all();
    }
    std::lock_guard lock(mu_);
    ended_ = true;
    ready_.notify_all();
  }

  int in_[2], out_[2];
  // Declared before dap_, which is given a pointer to its context, so it is built first and
  // destroyed last.
  IoLoop io_;
  std::unique_ptr<DapConnection> dap_;
  std::stop_source stop_;
  std::thread serve_, read_;
  std::mutex write_mu_;
  int64_t seq_ = 0;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<json::object> got_;
  bool ended_ = false;
};

// One DBGp command as the adapter wrote it.
struct Command {
  std::string name;
  // Stays 0 when the command has no -i option.
  int64_t id = 0;
  // Keyed without the leading dash; -i is kept in id instead.
  std::map<std::string, std::string> options;
  std::string data;  // still base64
};

// The debugger's side of one DBGp connection.
class FakeXdebug {
 public:
  explicit FakeXdebug(int port) : fd_(ConnectLoopback(port)) {}
  ~FakeXdebug() { Close(); }
  bool connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Send(const std::string& xml) { WriteAllFd(fd_, Packet(xml)); }
  void SendRaw(const std::string& bytes) { WriteAllFd(fd_, bytes); }
  void Init() { Send(R"(<init appid="1" idekey="x" language="PHP" protocol_version="1.0"/>)"); }
  // The next command, or one with an empty name when the adapter closed the
  // connection or none came within `limit`.
  Command Next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Command c;
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char ch;
    while (std::chrono::steady_clock::now() < deadline) {
      // Short polls let the loop look at the deadline again at least about every 50 ms.
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // One byte at a time, because nothing is buffered between calls and bytes read past the NUL
      // would be lost to the next command.
      if (::read(fd_, &ch, 1) != 1) return c;
      if (ch == '\0') break;
      line.push_back(ch);
    }
    if (line.empty()) return c;
    // In "eval -i 7 -- QUJD" the separator is at 9, so the data starts at 13 and the line is cut
    // to "eval -i 7".
    size_t data = line.find(" -- ");
    if (data != std::string::npos) {
      c.data = line.substr(data + 4);
      line.resize(data);
    }
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= line.size()) {
      size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    c.name = words[0];
    // Options come as pairs of flag and value, and a last word without a partner is ignored.
    for (size_t i = 1; i + 1 < words.size(); i += 2) {
      std::string key = words[i].substr(1);
      if (key == "i") {
        c.id = std::stoll(words[i + 1]);
      } else {
        c.options[key] = words[i + 1];
      }
    }
    return c;
  }
  // The next command that is not a feature_set.
  Command NextSkippingFeatures() {
    for (;;) {
      Command c = Next();
      // The empty name of a closed connection or a timeout also ends the loop.
      if (c.name != "feature_set") return c;
    }
  }
  // True when the adapter closed the connection.
  bool ClosedByPeer(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    char ch;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      // Bytes that arrive before the close are thrown away, so Next cannot return them later.
      if (::read(fd_, &ch, 1) <= 0) return true;
    }
    return false;
  }

 private:
  int fd_;
};

// A port nobody listens on now.
inline int FreePort() {
  int port = 0;
  // Port 0 lets the system choose a free port. After the close it is no longer reserved, so use it
  // soon.
  int fd = ListenLoopback(0, &port);
  ::close(fd);
  return port;
}

}  // namespace phpq::debugadapter::testing
