/*
 * Performs one HTTP GET per call over libcurl, with a cap on the body and a way to cancel. Get
 * takes the Share that SharedState builds on first use, sets up its own easy handle and blocks in
 * easy_perform. While it blocks, libcurl calls OnWrite with body bytes and OnProgress to learn
 * whether to go on; both work on the Transfer that lives on Get's stack. Requests on other threads
 * meet in the Share, whose callbacks lock one mutex per kind of data.
 */
#include "composer/http_client.h"

#include <array>
#include <mutex>

#include "composer/curl_library.h"

namespace phpq::composer {
namespace {

using base::ErrorKind;

struct Transfer {
  std::string* body;
  size_t cap;
  bool cut = false;
  const std::stop_token* stop;
};

// With cap 10 and 8 bytes held, a chunk of 5 adds 2 and returns 0, which libcurl reports as
// CURLE_WRITE_ERROR. A body of exactly cap bytes is not cut.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  size_t room = t->cap - t->body->size();
  if (n > room) {
    // Keep what fits and end the transfer: the decoder sees the cut body.
    t->body->append(data, room);
    t->cut = true;
    return 0;
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->stop->stop_requested() ? 1 : 0;
}

}  // namespace

struct HttpClient::Share {
  const CurlLibrary& curl;
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  explicit Share(const CurlLibrary& library) : curl(library) {
    handle = curl.share_init();
    curl.share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::Lock);
    curl.share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    curl.share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // This body runs before locks is destroyed, so libcurl can still call Lock and Unlock while it
  // cleans up.
  ~Share() { curl.share_cleanup(handle); }

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks[data].unlock();
  }
};

HttpClient::HttpClient(std::string user_agent, std::chrono::milliseconds timeout)
    : user_agent_(std::move(user_agent)), timeout_(timeout) {}

// Defined here, where Share is complete, because unique_ptr needs the full type to delete it.
HttpClient::~HttpClient() = default;

base::Result<HttpClient::Share*> HttpClient::SharedState() const {
  std::call_once(share_once_, [this] {
    if (auto curl = Curl()) share_ = std::make_unique<Share>(**curl);
  });
  // call_once does not run again after a failed load, so share_ stays null and Curl() gives its
  // stored error again.
  if (share_ == nullptr) return base::Fail(Curl().error());
  return share_.get();
}

base::Result<HttpResponse> HttpClient::Get(const std::string& url, size_t cap,
                                           const std::stop_token& stop) const {
  auto shared = SharedState();
  if (!shared) return base::Fail(base::Wrap(shared.error(), "GET " + url));
  const CurlLibrary& curl = (*shared)->curl;
  std::unique_ptr<CURL, decltype(curl.easy_cleanup)> easy(curl.easy_init(), curl.easy_cleanup);
  if (!easy) return base::Fail("GET " + url + ": cannot create a request", ErrorKind::kIo);
  HttpResponse response;
  Transfer transfer{&response.body, cap, false, &stop};
  CURL* h = easy.get();
  curl.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.easy_setopt(h, CURLOPT_SHARE, (*shared)->handle);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_USERAGENT, user_agent_.c_str());
  curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl.easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // Without this libcurl does not call OnProgress, and a stop request would go unnoticed during
  // the transfer.
  curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = stop.stop_requested() ? CURLE_ABORTED_BY_CALLBACK : curl.easy_perform(h);
  // Only a write error caused by the cap is turned into success; the shortened body is returned
  // with its status.
  if (code == CURLE_WRITE_ERROR && transfer.cut) code = CURLE_OK;
  if (code != CURLE_OK) {
    ErrorKind kind = code == CURLE_OPERATION_TIMEDOUT    ? ErrorKind::kTimeout
                     : code == CURLE_ABORTED_BY_CALLBACK ? ErrorKind::kCancelled
                                                         : ErrorKind::kIo;
    const char* cause = code == CURLE_ABORTED_BY_CALLBACK ? "cancelled" : curl.easy_strerror(code);
    return base::Fail("GET " + url + ": " + cause, kind);
  }
  // A status such as 404 is still a success here; the caller must test it.
  curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace phpq::composer
