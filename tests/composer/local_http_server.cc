/*
 * Serves canned HTTP answers on the loopback interface from one background thread. The constructor
 * binds and starts Serve, which accepts a connection, lets Answer handle it to the end, closes it
 * and takes the next. Waits for a client are short polls, so the loops notice stop_ soon after the
 * destructor sets it. The last target and user agent are shared with the test thread under mutex_;
 * the request count is atomic.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace phpq::composer::testing {
namespace {

// Upper bound in milliseconds for one wait, and so roughly for how late an idle server notices
// stop_.
constexpr int kPollMs = 50;

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

// The leading line break ties the match to the start of a header line. The 3 skips that break and
// the colon: for "User-Agent" the value is searched from at + 13. The name is matched with exact
// case.
std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t at = head.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t start = head.find_first_not_of(' ', at + name.size() + 3);
  size_t end = head.find("\r\n", start);
  return head.substr(start, end - start);
}

}  // namespace

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname then reads back. The thread starts
  // last, when the descriptor and port are set.
  addr.sin_port = 0;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The order matters: the thread must have left its loop before the descriptor it polls is
  // closed.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string LocalHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LocalHttpServer::LastTarget() const {
  std::lock_guard lock(mutex_);
  return last_target_;
}

std::string LocalHttpServer::LastUserAgent() const {
  std::lock_guard lock(mutex_);
  return last_user_agent_;
}

void LocalHttpServer::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd);
    ::close(fd);
  }
}

void LocalHttpServer::Answer(int fd) {
  std::string head;
  char buf[4096];
  while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, n);
  }
  if (stop_) return;
  size_t sp1 = head.find(' ');
  size_t sp2 = head.find(' ', sp1 + 1);
  // For "GET /search.json?q=mono HTTP/1.1" the spaces are at 3 and 23, so the target is the 19
  // characters from 4.
  std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  {
    // The lock ends before the handler runs, so a handler may call LastTarget without deadlock.
    std::lock_guard lock(mutex_);
    last_target_ = target;
    last_user_agent_ = HeaderValue(head, "User-Agent");
  }
  // Counted before the answer, so a test can see that a hanging request has arrived.
  ++requests_;
  CannedResponse response = handler_(target);
  if (response.hang) {
    // Until the client gives up (readable with no data) or the server stops.
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
                    "\r\nContent-Type: application/json\r\n" +
                    "Content-Length: " + std::to_string(response.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + response.body;
  size_t sent = 0;
  while (sent < out.size() && !stop_) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += n;
  }
}

}  // namespace phpq::composer::testing
