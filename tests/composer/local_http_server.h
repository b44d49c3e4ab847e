#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace phpq::composer::testing {

// A canned answer; `hang` keeps the connection open without answering until
// the client goes away or the server stops.
struct CannedResponse {
  int status = 200;
  std::string body;
  bool hang = false;
};

// A small HTTP/1.1 server on 127.0.0.1 on a free port, one connection at a
// time, answering each GET from a handler of the request target. It stops by
// itself when destroyed.
class LocalHttpServer {
 public:
  using Handler = std::function<CannedResponse(const std::string& target)>;

  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();

  std::string BaseUrl() const;
  int RequestCount() const { return requests_.load(); }
  std::string LastTarget() const;
  std::string LastUserAgent() const;

 private:
  void Serve();
  void Answer(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::string last_target_;
  std::string last_user_agent_;
  std::thread thread_;
};

}  // namespace phpq::composer::testing
