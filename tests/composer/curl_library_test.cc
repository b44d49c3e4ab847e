/*
 * Checks how libcurl is opened at run time: an unusable library gives an error that names it, and
 * the real one enters the process with the first request. CurlIsLoaded asks the dynamic loader
 * before and after a request to a local server.
 */
#include "composer/curl_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>

#include "composer/http_client.h"
#include "local_http_server.h"

namespace phpq::composer {
namespace {

bool CurlIsLoaded() {
  // RTLD_NOLOAD returns a handle only if the library is already resident, so asking does not load
  // it. A handle obtained this way still adds a reference, which dlclose gives back.
  void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(CurlLibraryTest, UnusableLibrariesAreErrorsThatNameThem) {
  struct Case {
    const char* soname;
    const char* wanted;
  } cases[] = {
      {"libphpq-no-such-library.so.4", "cannot load libphpq-no-such-library.so.4"},
      {"libc.so.6", "cannot use libc.so.6: it has no curl_global_init"},
  };
  // The second library does load, but lacks the symbol, which covers the lookup step after a
  // successful open.
  for (const Case& c : cases) {
    auto lib = OpenCurlLibrary(c.soname);
    ASSERT_FALSE(lib.has_value()) << c.soname;
    EXPECT_TRUE(lib.error().Is(base::ErrorKind::kIo)) << lib.error().message;
    EXPECT_NE(lib.error().message.find(c.wanted), std::string::npos) << lib.error().message;
  }
}

// The only test of this program that makes a request: until then the
// process has not loaded libcurl, neither by linking it nor by making a client.
TEST(CurlLibraryTest, LoadedByTheFirstRequestOnly) {
  testing::LocalHttpServer server([](const std::string&) {
    return testing::CannedResponse{200, "hello"};
  });
  HttpClient client("phpq-test", std::chrono::milliseconds(5000));
  EXPECT_FALSE(CurlIsLoaded());

  std::stop_source stop;
  auto response = client.Get(server.BaseUrl() + "/x", 3, stop.get_token());
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->status, 200);
  // The limit of 3 passed to Get cuts "hello" to its first three bytes and is not an error.
  EXPECT_EQ(response->body, "hel");
  EXPECT_TRUE(CurlIsLoaded());
  auto again = Curl();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *Curl());
}

}  // namespace
}  // namespace phpq::composer
