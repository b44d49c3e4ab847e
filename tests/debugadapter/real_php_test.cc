// Whole debug sessions with Debian's php-cli and php-xdebug.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>

#include "adapter_harness.h"
#include "child.h"
#include "debugadapter/php_env.h"

#ifndef PHP_SAMPLES
#error PHP_SAMPLES names the sample scripts' folder
#endif

namespace phpq::debugadapter {
namespace {

using namespace std::chrono_literals;
using testing::AdapterHarness;
namespace json = boost::json;
namespace fs = std::filesystem;

const fs::path kSamples = PHP_SAMPLES;

json::object BreakpointsArgs(const fs::path& path, std::vector<int> lines) {
  json::array list;
  for (int l : lines) list.push_back(json::object{{"line", l}});
  return json::object{{"source", json::object{{"path", path.string()}}},
                      {"breakpoints", std::move(list)}};
}

// Waits for the stop and answers the top frame's file and line.
std::pair<std::string, int64_t> TopFrame(AdapterHarness& h) {
  EXPECT_TRUE(h.Event("stopped").has_value());
  auto stack = h.Response(h.Request("stackTrace", {{"threadId", 1}}));
  if (!stack || !stack->at("success").as_bool()) return {"", 0};
  const auto& top = stack->at("body").at("stackFrames").at(0);
  return {std::string(top.at("source").at("path").as_string()), top.at("line").as_int64()};
}

std::map<std::string, std::string> Locals(AdapterHarness& h, int64_t frame_id) {
  auto scopes = h.Response(h.Request("scopes", {{"frameId", frame_id}}));
  std::map<std::string, std::string> out;
  if (!scopes) return out;
  int64_t ref = scopes->at("body").at("scopes").at(0).at("variablesReference").as_int64();
  auto vars = h.Response(h.Request("variables", {{"variablesReference", ref}}));
  if (!vars) return out;
  for (const auto& v : vars->at("body").at("variables").as_array()) {
    out[std::string(v.at("name").as_string())] =
        std::string(v.at("value").as_string()) + ":" + std::string(v.at("type").as_string());
  }
  return out;
}

std::string Evaluate(AdapterHarness& h, const std::string& expression) {
  auto r = h.Response(h.Request("evaluate", {{"expression", expression}}));
  if (!r || !r->at("success").as_bool()) return "<failed>";
  return std::string(r->at("body").at("result").as_string());
}

// Everything the output events carried until `terminated` or `also` (at most 20 s).
std::string OutputUntilTerminated(AdapterHarness& h, const std::string& also = "terminated") {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!h.HasEvent("terminated") && !h.HasEvent(also) &&
         std::chrono::steady_clock::now() < deadline) {
    if (auto out = h.Event("output", std::chrono::seconds(1))) {
      text += out->at("body").at("output").as_string();
    }
  }
  while (auto out = h.Event("output", std::chrono::seconds(0))) {
    text += out->at("body").at("output").as_string();
  }
  return text;
}

TEST(RealPhpTest, LaunchStopsInTwoFilesShowsValuesStepsAndEnds) {
  AdapterHarness h;
  auto dir = testing::TempDir("real-launch");
  testing::WriteFile(dir / "php-n", "#!/bin/sh\nexec php -n \"$@\"\n", true);
  const fs::path main = kSamples / "main.php", lib = kSamples / "sub dir/lib.php";
  auto launched = h.Response(h.Request("launch", {{"program", main.string()},
                                                  {"phpBin", (dir / "php-n").string()},
                                                  {"port", testing::FreePort()}}));
  ASSERT_TRUE(launched.has_value());
  ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
  for (auto [file, line] : {std::pair{main, 8}, std::pair{lib, 15}}) {
    auto set = h.Response(h.Request("setBreakpoints", BreakpointsArgs(file, {line})));
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->at("body").at("breakpoints").at(0).at("verified"), true);
  }
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());

  EXPECT_EQ(TopFrame(h), std::make_pair(main.string(), int64_t{8}));
  auto locals = Locals(h, 1000);
  EXPECT_EQ(locals["$count"], "3:int");
  EXPECT_EQ(locals["$name"], "\"Ann\":string");
  EXPECT_EQ(locals["$list"], "array(3):array");
  EXPECT_EQ(locals["$box"], "Box {\u2026}:object");
  EXPECT_EQ(Evaluate(h, "$count * 2"), "6");

  ASSERT_TRUE(h.Response(h.Request("next", {{"threadId", 1}})).has_value());
  EXPECT_EQ(TopFrame(h), std::make_pair(lib.string(), int64_t{15}));
  EXPECT_EQ(Locals(h, 1000)["$sum"], "7:int");
  // Xdebug stops on line 8 again when add() returns to it.
  std::string output;
  for (int stops = 0; stops < 3 && !h.HasEvent("terminated"); ++stops) {
    ASSERT_TRUE(h.Response(h.Request("continue", {{"threadId", 1}})).has_value());
    output += OutputUntilTerminated(h, "stopped");
    if (!h.HasEvent("terminated")) h.Event("stopped");
  }
  EXPECT_NE(output.find("total 7\n"), std::string::npos) << output;
  ASSERT_TRUE(h.Event("terminated").has_value());
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
  fs::remove_all(dir);
}

TEST(RealPhpTest, AttachToAPhpStartedElsewhere) {
  AdapterHarness h;
  int port = testing::FreePort();
  int64_t seq = h.Request("attach", {{"port", port}});
  ASSERT_TRUE(h.Event("output").has_value());  // the announcement: listening now
  IoLoop io;
  auto php =
      StartPhp(io.context(), kDefaultPhp, "",
               {"-dxdebug.mode=debug", "-dxdebug.start_with_request=yes",
                "-dxdebug.client_port=" + std::to_string(port), "-dxdebug.client_host=127.0.0.1"},
               (kSamples / "main.php").string(), {}, "", {}, nullptr, nullptr);
  ASSERT_TRUE(php.has_value());
  auto attached = h.Response(seq);
  ASSERT_TRUE(attached && attached->at("success").as_bool());
  ASSERT_TRUE(
      h.Response(h.Request("setBreakpoints", BreakpointsArgs(kSamples / "sub dir/lib.php", {14})))
          .has_value());
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
  EXPECT_EQ(TopFrame(h).second, 14);
  EXPECT_EQ(Evaluate(h, "$a + $b"), "7");
  ASSERT_TRUE(h.Response(h.Request("continue", {{"threadId", 1}})).has_value());
  EXPECT_TRUE(h.Event("terminated").has_value());
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", false}})).has_value());
  // Attached, so the script is not the adapter's: the test ends it.
  EXPECT_EQ((*php)->WaitFor(10s), 0);
}

TEST(RealPhpTest, UncaughtExceptionReachesTheOutputAndEnds) {
  AdapterHarness h;
  auto launched = h.Response(h.Request(
      "launch", {{"program", (kSamples / "fails.php").string()}, {"port", testing::FreePort()}}));
  ASSERT_TRUE(launched && launched->at("success").as_bool());
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
  std::string output = OutputUntilTerminated(h);
  EXPECT_NE(output.find("broken: on purpose"), std::string::npos) << output;
  EXPECT_TRUE(h.Event("terminated").has_value());
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
}

// One HTTP GET on the web server; the body, or empty.
std::string HttpGet(int port, const std::string& path) {
  int fd = testing::ConnectLoopback(port);
  if (fd < 0) return "";
  testing::WriteAllFd(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t body = got.find("\r\n\r\n");
  return body == std::string::npos ? "" : got.substr(body + 4);
}

TEST(RealPhpTest, WebServerGivesOneSessionPerRequest) {
  AdapterHarness h;
  int web_port = testing::FreePort();
  const fs::path index = kSamples / "web/index.php";
  auto launched = h.Response(h.Request("launch", {{"mode", "server"},
                                                  {"cwd", (kSamples / "web").string()},
                                                  {"program", index.string()},
                                                  {"port", testing::FreePort()},
                                                  {"server", {{"webPort", web_port}}}}));
  ASSERT_TRUE(launched.has_value());
  ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
  ASSERT_TRUE(h.Response(h.Request("setBreakpoints", BreakpointsArgs(index, {4}))).has_value());
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
  for (int n = 1; n <= 2; ++n) {
    std::string path = "/index.php?n=" + std::to_string(n);
    std::string body;
    std::thread client([&] { body = HttpGet(web_port, path); });
    auto [file, line] = TopFrame(h);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(Evaluate(h, "$path"), "\"" + path + "\"");
    h.Response(h.Request("continue", {{"threadId", 1}}));
    client.join();
    EXPECT_EQ(body, "hello " + path + "\n");
  }
  EXPECT_FALSE(h.HasEvent("terminated"));
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
  // The server is gone with the session: its port is free again.
  bool free = false;
  for (int i = 0; i < 200 && !free; ++i) {
    free = FindFreePort(web_port).value_or(0) == web_port;
    if (!free) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(free);
}

std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Processes whose command line names `needle`.
int CountProcesses(const std::string& needle) {
  int count = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmdline(std::istreambuf_iterator<char>(in), {});
    if (cmdline.find(needle) != std::string::npos) ++count;
  }
  return count;
}

TEST(RealPhpTest, SigtermLeavesNoProcessOrPortOfTheSession) {
  auto dir = testing::TempDir("real-sigterm");
  fs::copy_file(kSamples / "main.php", dir / "main.php");
  fs::create_directories(dir / "sub dir");
  fs::copy_file(kSamples / "sub dir/lib.php", dir / "sub dir/lib.php");
  std::string script = (dir / "main.php").string();
  int port = testing::FreePort();
  testing::Child adapter({DEBUGADAPTER_BIN});
  adapter.Write(Frame(R"({"seq":1,"type":"request","command":"initialize"})"));
  adapter.Write(Frame(R"({"seq":2,"type":"request","command":"launch","arguments":{"program":")" +
                      script + R"(","port":)" + std::to_string(port) + "}}"));
  std::string got = adapter.ReadAll(3s);
  EXPECT_NE(got.find(R"("success":true,"command":"launch")"), std::string::npos) << got;
  EXPECT_EQ(CountProcesses(script), 1);
  adapter.Signal(SIGTERM);
  EXPECT_EQ(adapter.Wait(), 0);
  int left = 1;
  for (int i = 0; i < 200 && left > 0; ++i) {
    left = CountProcesses(script);
    if (left > 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(left, 0);
  int fd = testing::ListenLoopback(port);
  EXPECT_GE(fd, 0);
  ::close(fd);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::debugadapter
