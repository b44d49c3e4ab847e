/*
 * Drives RegistryClient against a local server and a clock the tests move by hand. Fixture joins
 * the three: the server's address goes into the client's settings and the clock reads the
 * fixture's now, so cache expiry is tested without waiting. Most tests make calls and then compare
 * RequestCount, which shows whether an answer came from the cache or the network. The others cover
 * error kinds, time limits, cancellation and parallel use.
 */
#include "composer/registry_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>
#include <vector>

#include "local_http_server.h"

namespace phpq::composer {
namespace {

using std::chrono::seconds;
using testing::CannedResponse;
using testing::LocalHttpServer;

// The two entries cover the forms of abandoned: an empty string is read as not abandoned, and true
// as abandoned with no replacement named. The unknown member extra must be ignored.
constexpr char kSearchBody[] =
    R"({"results":[{"name":"monolog/monolog","description":"Logs","url":"u","downloads":5,)"
    R"("favers":2,"abandoned":""},{"name":"old/pkg","abandoned":true,"extra":[1]}],"total":2})";

// In the minified form a version lists only what differs from the one before it. The second entry
// inherits license, homepage and the rest, and "__unset" removes the inherited require.
constexpr char kMetadataBody[] =
    R"({"minified":"composer/2.0","packages":{"vendor/pkg":[)"
    R"({"version":"2.0.0","version_normalized":"2.0.0.0","license":["MIT"],"homepage":"h",)"
    R"("description":"d","authors":[{"name":"A","email":""}],"require":{"php":">=8.1"}},)"
    R"({"version":"1.0.0","version_normalized":"1.0.0.0","require":"__unset"}]}})";

// A server whose answers are chosen by path, and a client on an injected
// clock pointing at it.
struct Fixture {
  // Member order matters: server has to exist before client, whose settings ask it for its
  // address, and on destruction the client goes first.
  std::chrono::steady_clock::time_point now{};
  LocalHttpServer server;
  RegistryClient client;

  explicit Fixture(LocalHttpServer::Handler handler,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
      : server(std::move(handler)), client(Settings(timeout)) {}

  RegistrySettings Settings(std::chrono::milliseconds timeout) {
    RegistrySettings s;
    s.search_base = server.BaseUrl() + "/search.json";
    s.metadata_base = server.BaseUrl() + "/p2";
    s.timeout = timeout;
    // The clock captures this fixture, so the fixture must stay in place while the client lives.
    s.clock = [this] { return now; };
    return s;
  }
};

// The paths cover distinct outcomes: a good package, a body that holds only some other package, an
// empty version list, a server error and a wrongly typed version. Other paths get a 404.
CannedResponse Registry(const std::string& target) {
  if (target.starts_with("/search.json")) return {200, kSearchBody};
  if (target == "/p2/vendor/pkg.json") return {200, kMetadataBody};
  if (target == "/p2/vendor/other.json") return {200, R"({"packages":{"x/y":[{}]}})"};
  if (target == "/p2/vendor/empty.json") return {200, R"({"packages":{"vendor/empty":[]}})"};
  if (target == "/p2/vendor/broken.json") return {500, "oops"};
  if (target == "/p2/vendor/badtype.json") {
    return {200, R"({"packages":{"vendor/badtype":[{"version":1}]}})"};
  }
  return {404, ""};
}

TEST(RegistryClientTest, SearchIsCachedForFiveMinutes) {
  Fixture f(Registry);
  std::stop_source stop;
  // The blanks around the query are trimmed and the inner one is encoded as %20. The later calls
  // use the trimmed form and still hit the same cache entry.
  auto first = f.client.SearchPackages(stop.get_token(), "  mono log ");
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].name, "monolog/monolog");
  EXPECT_EQ((*first)[0].downloads, 5);
  EXPECT_FALSE((*first)[0].abandoned.has_value());
  // This compares with an optional that holds an empty string; an empty optional would not be
  // equal.
  EXPECT_EQ((*first)[1].abandoned, std::string());
  EXPECT_EQ(f.server.LastTarget(), "/search.json?q=mono%20log");
  EXPECT_EQ(f.server.LastUserAgent(), kRegistryUserAgent);

  // At 299 seconds the entry is still served. One more second makes it exactly 300 old, which
  // already counts as expired and causes the second request.
  f.now += seconds(299);
  ASSERT_TRUE(f.client.SearchPackages(stop.get_token(), "mono log").has_value());
  EXPECT_EQ(f.server.RequestCount(), 1);
  f.now += seconds(1);
  ASSERT_TRUE(f.client.SearchPackages(stop.get_token(), "mono log").has_value());
  EXPECT_EQ(f.server.RequestCount(), 2);
}

TEST(RegistryClientTest, BlankQueriesAndBadNamesMakeNoRequest) {
  Fixture f(Registry);
  std::stop_source stop;
  auto blank = f.client.SearchPackages(stop.get_token(), " \t ");
  ASSERT_TRUE(blank.has_value());
  EXPECT_TRUE(blank->empty());
  // A valid name is two parts around one slash. Dot segments and the characters ? and # are
  // refused before a URL is built, since they would change which path is requested.
  for (const char* name : {"", "monolog", "a/b/c", "../x", "a/..", "a/.", "a/b?c", "a b/c",
                           "vendor/pkg#x", "/pkg", "vendor/"}) {
    auto r = f.client.FetchPackage(stop.get_token(), name);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_TRUE(r.error().Is(base::ErrorKind::kInvalidInput)) << name;
    EXPECT_NE(r.error().message.find(name), std::string::npos) << r.error().message;
  }
  EXPECT_EQ(f.server.RequestCount(), 0);
}

TEST(RegistryClientTest, FetchExpandsMinifiedVersionsAndCaches) {
  Fixture f(Registry);
  std::stop_source stop;
  auto info = f.client.FetchPackage(stop.get_token(), " vendor/pkg ");
  ASSERT_TRUE(info.has_value()) << info.error().message;
  ASSERT_TRUE(*info);
  const PackageInfo& p = **info;
  EXPECT_EQ(p.Name, "vendor/pkg");
  // The body has no fields at package level, so the description, license and homepage come from
  // the version data.
  EXPECT_EQ(p.Description, "d");
  EXPECT_EQ(p.License, std::vector<std::string>{"MIT"});
  EXPECT_EQ(p.Homepage, "h");
  ASSERT_EQ(p.Versions.size(), 2u);
  EXPECT_EQ(p.Versions[1].version, "1.0.0");
  EXPECT_EQ(p.Versions[1].license, std::vector<std::string>{"MIT"});  // carried over
  EXPECT_TRUE(p.Versions[1].require.empty());                         // "__unset"
  EXPECT_EQ(p.Versions[0].require.at("php"), ">=8.1");
  EXPECT_EQ(f.server.LastTarget(), "/p2/vendor/pkg.json");

  f.now += seconds(10);
  auto again = f.client.FetchPackage(stop.get_token(), "vendor/pkg");
  ASSERT_TRUE(again.has_value());
  // Equal pointers show that the cached object itself is shared, not decoded again.
  EXPECT_EQ(again->get(), info->get());
  EXPECT_EQ(f.server.RequestCount(), 1);
}

TEST(RegistryClientTest, MissingPackagesAreNotCached) {
  Fixture f(Registry);
  std::stop_source stop;
  // A 404, a body without the wanted package and an empty version list all give success with a
  // null pointer. Three names in two rounds make six requests, so none of these answers was kept.
  for (const char* name : {"vendor/gone", "vendor/other", "vendor/empty"}) {
    for (int round = 0; round < 2; ++round) {
      auto r = f.client.FetchPackage(stop.get_token(), name);
      ASSERT_TRUE(r.has_value()) << name << ": " << r.error().message;
      EXPECT_FALSE(*r) << name;
    }
  }
  EXPECT_EQ(f.server.RequestCount(), 6);
}

TEST(RegistryClientTest, FailuresAreErrorsAndNotCached) {
  Fixture f(Registry);
  std::stop_source stop;
  auto broken = f.client.FetchPackage(stop.get_token(), "vendor/broken");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().message.find("500"), std::string::npos) << broken.error().message;
  auto badtype = f.client.FetchPackage(stop.get_token(), "vendor/badtype");
  ASSERT_FALSE(badtype.has_value());
  EXPECT_NE(badtype.error().message.find("\"version\""), std::string::npos);
  ASSERT_FALSE(f.client.FetchPackage(stop.get_token(), "vendor/badtype").has_value());
  // One request for broken and two for badtype: the repeated call went to the server again.
  EXPECT_EQ(f.server.RequestCount(), 3);
}

TEST(RegistryClientTest, SearchStatusAndTypeErrors) {
  // The handler reads both variables by reference on the server thread. They are declared before
  // the fixture so that they outlive the server, and change only between calls, when no request is
  // running.
  std::string body;
  int status = 200;
  Fixture f([&](const std::string&) { return CannedResponse{status, body}; });
  std::stop_source stop;
  struct Case {
    int status;
    std::string body;
    const char* wanted;
  };
  const Case cases[] = {
      {500, "", "500"},
      {200, R"({"results":[{"downloads":"many"}]})", "\"downloads\""},
      {200, R"({"results":[{"name":5}]})", "\"name\""},
      {200, R"({"results":[{"abandoned":5}]})", "\"abandoned\""},
      {200, R"({"results":{}})", "\"results\""},
      {200, "[1]", "not a JSON object"},
      {200, "{\"results\":[", "decoding"},
  };
  int query = 0;
  for (const Case& c : cases) {
    status = c.status;
    body = c.body;
    // A new query for each case keeps an earlier answer from standing in for this one.
    auto r = f.client.SearchPackages(stop.get_token(), "q" + std::to_string(query++));
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_NE(r.error().message.find(c.wanted), std::string::npos) << r.error().message;
  }
}

TEST(RegistryClientTest, OversizeBodyIsCutAndFailsToDecode) {
  // The name alone is 614,400 bytes. The cut falls inside it and leaves unfinished JSON, so the
  // failure is a decoding error and not a transport one.
  std::string big = R"({"results":[{"name":")" + std::string(600 * 1024, 'a') + R"("}]})";
  Fixture f([&](const std::string&) { return CannedResponse{200, big}; });
  std::stop_source stop;
  auto r = f.client.SearchPackages(stop.get_token(), "big");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(base::ErrorKind::kInvalidInput)) << r.error().message;
}

TEST(RegistryClientTest, TimeOutAndCancellationEndTheRequest) {
  // The fixture's clock never moves here, so the 300 ms limit runs on real time.
  Fixture f(
      [](const std::string&) {
        return CannedResponse{200, "", true};
      },
      std::chrono::milliseconds(300));
  std::stop_source never;
  auto timed_out = f.client.SearchPackages(never.get_token(), "slow");
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_TRUE(timed_out.error().Is(base::ErrorKind::kTimeout)) << timed_out.error().message;

  // A limit of a minute makes sure that cancellation, not the time limit, ends this request.
  Fixture g(
      [](const std::string&) {
        return CannedResponse{200, "", true};
      },
      std::chrono::milliseconds(60000));
  std::stop_source stop;
  // Waits until the server has counted the request, so that the stop hits a call in progress and
  // not one yet to start.
  std::thread canceller([&] {
    while (g.server.RequestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  auto cancelled = g.client.FetchPackage(stop.get_token(), "vendor/slow");
  // Joined before the assertions: a failed ASSERT returns from the test, and destroying a joinable
  // thread terminates the process.
  canceller.join();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().Is(base::ErrorKind::kCancelled)) << cancelled.error().message;
  // With the stop already requested the call fails without contacting the server, so the count
  // stays at 1.
  auto already = g.client.SearchPackages(stop.get_token(), "x");
  ASSERT_FALSE(already.has_value());
  EXPECT_EQ(g.server.RequestCount(), 1);
}

TEST(RegistryClientTest, CacheKeepsAtMostTheCapAndDropsExpired) {
  Fixture f([](const std::string&) { return CannedResponse{200, R"({"results":[]})"}; });
  std::stop_source stop;
  const int n = static_cast<int>(RegistryClient::kMaxCacheEntries);
  // Runs n + 1 distinct queries, one more than the cap. The clock step gives each entry its own
  // age, so which one is the oldest is not left to chance.
  for (int i = 0; i <= n; ++i) {
    f.now += std::chrono::milliseconds(1);
    ASSERT_TRUE(f.client.SearchPackages(stop.get_token(), "q" + std::to_string(i)).has_value());
  }
  // q0 was the oldest and went out; q1 stayed.
  ASSERT_TRUE(f.client.SearchPackages(stop.get_token(), "q1").has_value());
  EXPECT_EQ(f.server.RequestCount(), n + 1);
  ASSERT_TRUE(f.client.SearchPackages(stop.get_token(), "q0").has_value());
  EXPECT_EQ(f.server.RequestCount(), n + 2);
}

TEST(RegistryClientConcurrencyTest, EightThreadsSearchAtOnce) {
  Fixture f(Registry);
  std::stop_source stop;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // The index yields four distinct queries shared by all threads, so hits and simultaneous
        // misses on the same key both occur. For t = 3 the order is q3, q0, q1, q2, q3.
        auto r = f.client.SearchPackages(stop.get_token(), "q" + std::to_string((t + i) % 4));
        // Workers only count failures; the check follows after the join, on the test thread.
        if (!r || r->size() != 2) ++failures;
        auto p = f.client.FetchPackage(stop.get_token(), "vendor/pkg");
        if (!p || !*p) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // At most one request per call: 8 threads, 5 rounds, 2 calls, so 80. The exact number depends on
  // timing, as threads that miss together may each ask the server.
  EXPECT_LE(f.server.RequestCount(), 8 * 2 * 5);
}

}  // namespace
}  // namespace phpq::composer
