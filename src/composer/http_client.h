#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/error.h"

namespace phpq::composer {

struct HttpResponse {
  long status = 0;
  std::string body;  // at most the cap; the rest is not read
};

// GET requests over libcurl, safe to use from many threads at once: each
// request has its own easy handle over one share of connections, DNS answers
// and TLS sessions. TLS is always verified; there are no retries. libcurl is
// loaded by the first request (composer/curl_library.h); when it cannot be,
// every request fails with that cause.
class HttpClient {
 public:
  HttpClient(std::string user_agent, std::chrono::milliseconds timeout);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Reads at most `cap` bytes of the body. Cancellation through `stop` and
  // the whole-request time-out come back as errors of kind kCancelled and
  // kTimeout; other transport failures as kIo.
  base::Result<HttpResponse> Get(const std::string& url, size_t cap,
                                 const std::stop_token& stop) const;

 private:
  struct Share;
  base::Result<Share*> SharedState() const;

  std::string user_agent_;
  std::chrono::milliseconds timeout_;
  mutable std::once_flag share_once_;
  mutable std::unique_ptr<Share> share_;
};

}  // namespace phpq::composer
