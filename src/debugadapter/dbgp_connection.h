#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "debugadapter/dbgp_command.h"
#include "debugadapter/dbgp_frames.h"
#include "debugadapter/dbgp_message.h"
#include "debugadapter/queues.h"

namespace phpq::debugadapter {

inline constexpr size_t kDbgpQueuePlaces = 32;

// One TCP connection from Xdebug. The socket lives on the I/O thread; its
// reader turns the byte stream into messages, and senders on other threads
// hand their command lines to that thread and wait for the write.
class DbgpConnection : public std::enable_shared_from_this<DbgpConnection> {
 public:
  // Wraps an accepted socket and starts its reader.
  static std::shared_ptr<DbgpConnection> NewConnection(boost::asio::ip::tcp::socket socket);

  // Parsed packets in arrival order; closed when the reader ends.
  BoundedQueue<DbgpMessage>& messages() { return messages_; }
  // Why the reader ended, when it was not Close.
  const OneShot<base::Error>& errors() const { return errors_; }

  // The next transaction id: 1, 2, 3, ... in the order they are taken.
  int64_t NextId() { return last_id_.fetch_add(1) + 1; }

  std::optional<base::Error> SendCommand(std::string_view name, const DbgpOptions& options = {},
                                         std::string_view data = {});
  base::Result<int64_t> SendCommandReturnId(std::string_view name, const DbgpOptions& options = {},
                                            std::string_view data = {});
  std::optional<base::Error> SendCommandWithId(int64_t id, std::string_view name,
                                               const DbgpOptions& options = {},
                                               std::string_view data = {});

  // Closes the socket once; the reader then ends without an error.
  void Close();
  bool done() const { return done_.load(); }

  ~DbgpConnection();

 private:
  explicit DbgpConnection(boost::asio::ip::tcp::socket socket);
  void ReadMore();
  void OnRead(const boost::system::error_code& ec, size_t n);
  // Hands out the reader's events; false when the queue is full and reading
  // must wait for a pop.
  bool Drain();
  void Deliver(DbgpMessage message);
  void EndReader(std::optional<std::string> error);

  boost::asio::ip::tcp::socket socket_;
  char buffer_[4096];
  DbgpFrameReader frames_;
  // Touched on the I/O thread only.
  std::optional<DbgpMessage> pending_;  // waits for a free place
  bool paused_ = false;
  bool ended_ = false;
  std::atomic<int64_t> last_id_{0};
  std::mutex write_mu_;
  BoundedQueue<DbgpMessage> messages_{kDbgpQueuePlaces};
  OneShot<base::Error> errors_;
  std::atomic<bool> done_{false};
};

// A TCP listener for Xdebug's connections.
class DbgpListener {
 public:
  DbgpListener(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor)
      : io_(io), acceptor_(std::make_shared<boost::asio::ip::tcp::acceptor>(std::move(acceptor))) {}
  ~DbgpListener() { Close(); }
  DbgpListener(const DbgpListener&) = delete;
  DbgpListener& operator=(const DbgpListener&) = delete;

  // Waits for one connection until `limit` passes or `stop` is requested; both
  // close the listener and give a kTimeout or kCancelled error.
  base::Result<std::shared_ptr<DbgpConnection>> Accept(
      std::stop_token stop,
      std::chrono::steady_clock::duration limit = std::chrono::steady_clock::duration::max());
  // A pending Accept fails; later calls do nothing.
  void Close();
  int Port() const { return port_; }

 private:
  friend base::Result<std::unique_ptr<DbgpListener>> Listen(boost::asio::io_context&, int,
                                                            const std::string&);
  boost::asio::io_context& io_;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::atomic<bool> closed_{false};
  int port_ = 0;
};

// Opens a listener on `port` (0: any free one) of `address`, the loopback
// interface unless the caller names another.
base::Result<std::unique_ptr<DbgpListener>> Listen(boost::asio::io_context& io, int port,
                                                   const std::string& address = "127.0.0.1");

}  // namespace phpq::debugadapter
