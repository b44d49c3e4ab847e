/*
 * Carries DBGp traffic over TCP: a listener accepts sockets, and each connection reads packets and
 * writes commands on the I/O thread. Bytes go from OnRead into the frame reader, and Drain parses
 * its packets into the bounded queue. A full queue stops reading until a pop resumes it, so a slow
 * consumer holds the sender back. Sends, closes and accepts are posted to the I/O thread; senders
 * and Accept then block for the result, so they must not be called on that thread.
 */
#include "debugadapter/dbgp_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <future>

#include "debugadapter/io_loop.h"
#include "debugadapter/log.h"
#include "debugadapter/text.h"

namespace phpq::debugadapter {

namespace asio = boost::asio;
using asio::ip::tcp;

DbgpConnection::DbgpConnection(tcp::socket socket) : socket_(std::move(socket)) {
  SetCloseOnExec(socket_.native_handle());
}

DbgpConnection::~DbgpConnection() = default;

std::shared_ptr<DbgpConnection> DbgpConnection::NewConnection(tcp::socket socket) {
  auto executor = socket.get_executor();
  std::shared_ptr<DbgpConnection> connection(new DbgpConnection(std::move(socket)));
  // The first read cannot start in the constructor, because ReadMore calls shared_from_this, which
  // works only once a shared_ptr owns the object. Posting it also makes it run on the I/O thread.
  asio::post(executor, [connection] { connection->ReadMore(); });
  return connection;
}

void DbgpConnection::ReadMore() {
  if (ended_) return;
  paused_ = false;
  // The handler's shared_ptr keeps the connection alive while a read is outstanding. One read runs
  // at a time, so buffer_ is free again once Feed has copied from it.
  socket_.async_read_some(asio::buffer(buffer_),
                          [self = shared_from_this()](const boost::system::error_code& ec,
                                                      size_t n) { self->OnRead(ec, n); });
}

void DbgpConnection::OnRead(const boost::system::error_code& ec, size_t n) {
  if (n > 0) frames_.Feed(std::string_view(buffer_, n));
  if (!ec) {
    if (Drain()) ReadMore();
    return;
  }
  // The end of the stream: a last packet may lack only its closing NUL.
  if (auto last = frames_.Finish(); last && last->kind == DbgpFrameEvent::Kind::kPacket) {
    if (auto message = ParseMessage(last->payload)) pending_ = std::move(*message);
  }
  Drain();
  std::string cause = ec == asio::error::eof ? "EOF" : ec.message();
  EndReader(frames_.EndError(cause));
}

bool DbgpConnection::Drain() {
  if (ended_) return false;
  auto push = [this](DbgpMessage& message) {
    // May be called from another thread, so it only posts. paused_ is then checked on the I/O
    // thread, and a late call does nothing when the reader is not waiting. The weak pointer keeps
    // the queue, a member, from owning its own connection.
    auto resume = [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      asio::post(self->socket_.get_executor(), [self] {
        if (self->paused_ && self->Drain()) self->ReadMore();
      });
    };
    switch (messages_.TryPush(message, resume)) {
      case BoundedQueue<DbgpMessage>::PushResult::kPushed:
        return true;
      case BoundedQueue<DbgpMessage>::PushResult::kFull:
        // Relies on TryPush leaving the message intact when the queue is full. Only this one
        // parsed message waits outside the queue; later packets stay as bytes in frames_.
        pending_ = std::move(message);
        paused_ = true;
        return false;
      case BoundedQueue<DbgpMessage>::PushResult::kClosed:
        return false;
    }
    return false;
  };
  // The waiting message goes first to keep arrival order: with all 32 places taken, the 33rd
  // message is pushed before any packet after it is parsed.
  if (pending_) {
    DbgpMessage message = std::move(*pending_);
    pending_.reset();
    if (!push(message)) return false;
  }
  while (auto event = frames_.Next()) {
    std::optional<DbgpMessage> message;
    switch (event->kind) {
      case DbgpFrameEvent::Kind::kPacket:
        if (auto parsed = ParseMessage(event->payload)) {
          message = std::move(*parsed);
        } else if (!event->payload.empty()) {
          DA_LOG("dbgp: packet dropped: {}", parsed.error().message);
        }
        break;
      case DbgpFrameEvent::Kind::kOversized:
        DA_LOG("dbgp: packet of {} bytes skipped", event->length);
        message = OversizedReply(event->payload, event->length);
        break;
      case DbgpFrameEvent::Kind::kError:
        EndReader(event->error);
        return false;
    }
    if (message && !push(*message)) return false;
  }
  return true;
}

void DbgpConnection::EndReader(std::optional<std::string> error) {
  // Later calls do nothing, so the first cause stands. The error is put before the queue closes,
  // so a consumer that sees the closed queue can find the reason.
  if (ended_) return;
  ended_ = true;
  pending_.reset();
  if (error && !done_.load()) errors_.Put(base::Error(*error, base::ErrorKind::kIo));
  messages_.Close();
}

void DbgpConnection::Close() {
  // done_ is set before the socket closes, so the read that this aborts reaches EndReader with
  // done_ true and records no error.
  if (done_.exchange(true)) return;
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
    self->socket_.close(ignored);
    // A reader waiting for a free place has no read to fail.
    if (self->paused_) self->EndReader(std::nullopt);
  });
}

std::optional<base::Error> DbgpConnection::SendCommand(std::string_view name,
                                                       const DbgpOptions& options,
                                                       std::string_view data) {
  return SendCommandWithId(NextId(), name, options, data);
}

base::Result<int64_t> DbgpConnection::SendCommandReturnId(std::string_view name,
                                                          const DbgpOptions& options,
                                                          std::string_view data) {
  // A failed send has still used up its id, so the ids that reach Xdebug may have gaps.
  int64_t id = NextId();
  if (auto error = SendCommandWithId(id, name, options, data)) return base::Fail(*error);
  return id;
}

std::optional<base::Error> DbgpConnection::SendCommandWithId(int64_t id, std::string_view name,
                                                             const DbgpOptions& options,
                                                             std::string_view data) {
  auto line = BuildCommand(id, name, options, data.empty() ? "" : Base64Encode(data));
  if (!line) return line.error();
  if (done_.load()) return base::Error("dbgp write: connection closed", base::ErrorKind::kIo);
  // Held until the write has finished, because overlapping async_write calls on one socket may mix
  // their bytes.
  std::lock_guard lock(write_mu_);
  auto written = std::make_shared<std::promise<boost::system::error_code>>();
  auto result = written->get_future();
  // async_write does not copy its buffer, so the handler shares ownership of the bytes until it
  // has run.
  auto bytes = std::make_shared<std::string>(std::move(*line));
  asio::post(socket_.get_executor(), [self = shared_from_this(), bytes, written] {
    asio::async_write(
        self->socket_, asio::buffer(*bytes),
        [bytes, written](const boost::system::error_code& ec, size_t) { written->set_value(ec); });
  });
  try {
    if (auto ec = result.get())
      return base::Error("dbgp write: " + ec.message(), base::ErrorKind::kIo);
  } catch (const std::future_error&) {
    // The I/O thread stopped before it wrote.
    return base::Error("dbgp write: adapter stopping", base::ErrorKind::kIo);
  }
  return std::nullopt;
}

namespace {

// The result of one accept: a socket on success, otherwise an error.
struct AcceptOutcome {
  std::shared_ptr<tcp::socket> socket;
  std::optional<base::Error> error;
};

}  // namespace

base::Result<std::shared_ptr<DbgpConnection>> DbgpListener::Accept(
    std::stop_token stop, std::chrono::steady_clock::duration limit) {
  auto outcome = std::make_shared<OneShot<AcceptOutcome>>();
  auto timer = std::make_shared<asio::steady_timer>(io_);
  // The maximum duration means no limit. Added to the current time it would overflow, so no timer
  // is started for it.
  bool timed = limit != std::chrono::steady_clock::duration::max();
  asio::post(io_, [acceptor = acceptor_, outcome, timer, timed, limit] {
    auto socket = std::make_shared<tcp::socket>(acceptor->get_executor());
    acceptor->async_accept(*socket, [socket, outcome](const boost::system::error_code& ec) {
      if (ec) {
        outcome->Put({nullptr, base::Error("dbgp accept: " + ec.message(), base::ErrorKind::kIo)});
      } else {
        outcome->Put({socket, std::nullopt});
      }
    });
    if (timed) {
      timer->expires_after(limit);
      timer->async_wait([outcome](const boost::system::error_code& ec) {
        if (!ec) {
          outcome->Put({nullptr, base::Error("dbgp accept: timed out", base::ErrorKind::kTimeout)});
        }
      });
    }
  });
  // If a stop was already requested, this runs at once in the constructor and the wait below ends
  // without a connection.
  std::stop_callback on_stop(stop, [outcome] {
    outcome->Put({nullptr, base::Error("dbgp accept: cancelled", base::ErrorKind::kCancelled)});
  });
  AcceptOutcome got = outcome->Wait();
  // The timer is armed on the I/O thread, so it is cancelled there too. A cancelled wait gets an
  // error code and puts no timeout.
  asio::post(io_, [timer] { timer->cancel(); });
  if (got.error) {
    // Closing ends the accept that is still pending. A plain accept failure leaves the listener
    // open for another try.
    if (got.error->Is(base::ErrorKind::kTimeout) || got.error->Is(base::ErrorKind::kCancelled)) {
      Close();
    }
    return base::Fail(*got.error);
  }
  return DbgpConnection::NewConnection(std::move(*got.socket));
}

void DbgpListener::Close() {
  if (closed_.exchange(true)) return;
  // The handler shares the acceptor, so the listener may be destroyed before it runs.
  asio::post(io_, [acceptor = acceptor_] {
    boost::system::error_code ignored;
    acceptor->close(ignored);
  });
}

base::Result<std::unique_ptr<DbgpListener>> Listen(asio::io_context& io, int port,
                                                   const std::string& address) {
  auto fail = [&](const std::string& cause) {
    return base::Fail(fmt::format("dbgp listen on port {}: {}", port, cause), base::ErrorKind::kIo);
  };
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) {
    // A host name such as "localhost": its first address.
    asio::io_context lookup;
    tcp::resolver resolver(lookup);
    auto found = resolver.resolve(address, "", ec);
    if (ec || found.empty()) return fail("unknown address \"" + address + "\"");
    ip = found.begin()->endpoint().address();
  }
  // Checked before the cast to unsigned short, which would turn 65536 into 0 and bind any free
  // port.
  if (port < 0 || port > 65535) return fail("not a TCP port");
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  tcp::acceptor acceptor(io);
  if (acceptor.open(endpoint.protocol(), ec); ec) return fail(ec.message());
  SetCloseOnExec(acceptor.native_handle());
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return fail(ec.message());
  if (acceptor.bind(endpoint, ec); ec) return fail(ec.message());
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return fail(ec.message());
  // For port 0 the system chooses, so the real port is read back from the bound socket.
  int bound = acceptor.local_endpoint(ec).port();
  if (ec) return fail(ec.message());
  auto listener = std::make_unique<DbgpListener>(io, std::move(acceptor));
  listener->port_ = bound;
  return listener;
}

}  // namespace phpq::debugadapter
