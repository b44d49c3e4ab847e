// Whole debug sessions with Debian's php-cli and php-xdebug.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "adapter_harness.h"
#include "child.h"
#include "debugadapter/php_env.h"
#include "test_util.h"

#ifndef README_MD
#error README_MD names the README
#endif
#ifndef PHP_SAMPLES
#error PHP_SAMPLES names the folder of the sample scripts
#endif

namespace phpq::debugadapter {
namespace {

using ::phpq::debugadapter::testing::Slurp;

using namespace std::chrono_literals;
using testing::AdapterHarness;
namespace json = boost::json;
namespace fs = std::filesystem;

const fs::path kSamples = PHP_SAMPLES;

// Builds the arguments of setBreakpoints for one source. In the debug adapter protocol such a
// request replaces all breakpoints of that source, so the lines for a file have to be passed
// together, and two files need two requests.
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
  // Frame 0 is the innermost one, where the script is standing.
  const auto& top = stack->at("body").at("stackFrames").at(0);
  return {std::string(top.at("source").at("path").as_string()), top.at("line").as_int64()};
}

// Takes two requests: the scopes of the frame give a reference, and the reference gives the
// variables. The result maps each name to value and type joined by a colon, such as 3:int, so one
// comparison checks both. Without an answer the map is empty, and a lookup in it gives an empty
// string that fails the comparison.
std::map<std::string, std::string> Locals(AdapterHarness& h, int64_t frame_id) {
  auto scopes = h.Response(h.Request("scopes", {{"frameId", frame_id}}));
  std::map<std::string, std::string> out;
  if (!scopes) return out;
  // The first scope is taken as the one with the local variables.
  int64_t ref = scopes->at("body").at("scopes").at(0).at("variablesReference").as_int64();
  auto vars = h.Response(h.Request("variables", {{"variablesReference", ref}}));
  if (!vars) return out;
  for (const auto& v : vars->at("body").at("variables").as_array()) {
    out[std::string(v.at("name").as_string())] =
        std::string(v.at("value").as_string()) + ":" + std::string(v.at("type").as_string());
  }
  return out;
}

// Sends no frame id, so the adapter chooses the frame. The text for a failure contains angle
// brackets and matches none of the values that the tests expect.
std::string Evaluate(AdapterHarness& h, const std::string& expression) {
  auto r = h.Response(h.Request("evaluate", {{"expression", expression}}));
  if (!r || !r->at("success").as_bool()) return "<failed>";
  return std::string(r->at("body").at("result").as_string());
}

// Everything the output events carried until `terminated` or `also` (at most 20 s).
std::string OutputUntilTerminated(AdapterHarness& h, const std::string& also = "terminated") {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  // HasEvent leaves the event in the queue, so a caller can still take it with Event afterwards.
  while (!h.HasEvent("terminated") && !h.HasEvent(also) &&
         std::chrono::steady_clock::now() < deadline) {
    // Waits at most one second at a time, so that the end events and the deadline are looked at
    // again even when the script prints nothing.
    if (auto out = h.Event("output", std::chrono::seconds(1))) {
      text += out->at("body").at("output").as_string();
    }
  }
  // Collects what is already queued without waiting. Output can have arrived together with the
  // event that ended the loop, and it would be lost from the text otherwise.
  while (auto out = h.Event("output", std::chrono::seconds(0))) {
    text += out->at("body").at("output").as_string();
  }
  return text;
}

TEST(RealPhpTest, LaunchStopsInTwoFilesShowsValuesStepsAndEnds) {
  AdapterHarness h;
  auto dir = testing::TempDir("real-launch");
  // This PHP reads no ini file and so has no Xdebug of its own. The launch works only if the
  // adapter probes it and adds the extension it finds.
  testing::WriteFile(dir / "php-n", "#!/bin/sh\nexec php -n \"$@\"\n", true);
  // The second folder has a space in its name, so its path must survive the file URIs that Xdebug
  // uses, both when a breakpoint is set and when a stop is reported.
  const fs::path main = kSamples / "main.php", lib = kSamples / "sub dir/lib.php";
  auto launched = h.Response(h.Request("launch", {{"program", main.string()},
                                                  {"phpBin", (dir / "php-n").string()},
                                                  {"port", testing::FreePort()}}));
  ASSERT_TRUE(launched.has_value());
  ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
  // The launch answer means that PHP has connected, and the script does not run before
  // configurationDone. Breakpoints set between the two cannot be missed.
  for (auto [file, line] : {std::pair{main, 8}, std::pair{lib, 15}}) {
    auto set = h.Response(h.Request("setBreakpoints", BreakpointsArgs(file, {line})));
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->at("body").at("breakpoints").at(0).at("verified"), true);
  }
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());

  EXPECT_EQ(TopFrame(h), std::make_pair(main.string(), int64_t{8}));
  // Frame 1000 is the top frame of this stop. The same number is used again after the step, where
  // it means the top frame in the other file.
  auto locals = Locals(h, 1000);
  EXPECT_EQ(locals["$count"], "3:int");
  EXPECT_EQ(locals["$name"], "\"Ann\":string");
  EXPECT_EQ(locals["$list"], "array(3):array");
  // An object is shown as its class name with an ellipsis in braces, not with its properties.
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
    // Takes the stop out of the queue. Left there, it would end the next round's collection before
    // that round's output had arrived.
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
  // The answer to an attach comes after a PHP has connected, and that PHP is started further down.
  // Waiting for the response here would block, so its number is kept for later.
  int64_t seq = h.Request("attach", {{"port", port}});
  ASSERT_TRUE(h.Event("output").has_value());  // the announcement: listening now
  IoLoop io;
  // Started by the test on its own loop, with the default interpreter and no extension option.
  // Xdebug must therefore be enabled in the machine's ini files.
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
  // The breakpoint is inside the library function, where both parameters are visible and add up to
  // 7.
  EXPECT_EQ(Evaluate(h, "$a + $b"), "7");
  ASSERT_TRUE(h.Response(h.Request("continue", {{"threadId", 1}})).has_value());
  EXPECT_TRUE(h.Event("terminated").has_value());
  // The flag tells the adapter to leave the script alone. It has to finish by itself, with status
  // 0.
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", false}})).has_value());
  // Attached, so the script is not the adapter's: the test ends it.
  EXPECT_EQ((*php)->WaitFor(10s), 0);
}

TEST(RealPhpTest, UncaughtExceptionReachesTheOutputAndEnds) {
  AdapterHarness h;
  // Names no interpreter, so the default one is used, and sets no breakpoints: the script runs
  // straight through to its exception.
  auto launched = h.Response(h.Request(
      "launch", {{"program", (kSamples / "fails.php").string()}, {"port", testing::FreePort()}}));
  ASSERT_TRUE(launched && launched->at("success").as_bool());
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
  // PHP's message about the exception has to reach the editor as output events, since that is all
  // this collects.
  std::string output = OutputUntilTerminated(h);
  EXPECT_NE(output.find("broken: on purpose"), std::string::npos) << output;
  EXPECT_TRUE(h.Event("terminated").has_value());
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
}

// One HTTP GET on the web server; the body, or empty.
std::string HttpGet(int port, const std::string& path) {
  // Returns an empty text if the server does not accept, so the caller's comparison of the body
  // fails instead of the test hanging.
  int fd = testing::ConnectLoopback(port);
  if (fd < 0) return "";
  // With HTTP/1.0 the server closes the connection after its answer, so reading to the end of the
  // stream yields the whole response without looking at a length.
  testing::WriteAllFd(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // The body starts after the first empty line, whose two line ends take four bytes. An answer
  // without one counts as no body.
  size_t body = got.find("\r\n\r\n");
  return body == std::string::npos ? "" : got.substr(body + 4);
}

TEST(RealPhpTest, WebServerGivesOneSessionPerRequest) {
  AdapterHarness h;
  // The port for browsers is separate from the one on which Xdebug connects to the adapter; both
  // are chosen free for this run.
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
    // The request gets no answer while the script stands at the breakpoint. It has to wait in a
    // thread of its own so that this one can handle the stop and continue.
    std::thread client([&] { body = HttpGet(web_port, path); });
    auto [file, line] = TopFrame(h);
    EXPECT_EQ(line, 4);
    // Strings are shown within double quotes, so for n=1 the expected text is "/index.php?n=1"
    // with the quotes. The number differs per round, which proves that the second stop belongs to
    // the second request.
    EXPECT_EQ(Evaluate(h, "$path"), "\"" + path + "\"");
    h.Response(h.Request("continue", {{"threadId", 1}}));
    // The thread writes body, so it must have ended before body is read.
    client.join();
    EXPECT_EQ(body, "hello " + path + "\n");
  }
  // Two requests have finished, yet the debug session must go on, since the server can still
  // receive more.
  EXPECT_FALSE(h.HasEvent("terminated"));
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
  // The server is gone with the session: its port is free again.
  bool free = false;
  for (int i = 0; i < 200 && !free; ++i) {
    // FindFreePort may answer with a later port when the first is taken, so only the very port of
    // the server counts as free. The loop allows the server about 2 s to let go of it.
    free = FindFreePort(web_port).value_or(0) == web_port;
    if (!free) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(free);
}

// Puts the protocol's header before a message. The length counts bytes, which is what size gives,
// not characters.
std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Processes whose command line names `needle`.
int CountProcesses(const std::string& needle) {
  int count = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    // Many entries in /proc are not processes, and a process can end during the walk. In both
    // cases the file cannot be read, the text stays empty and the entry is not counted.
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmdline(std::istreambuf_iterator<char>(in), {});
    // The kernel separates the arguments with zero bytes, so a needle is found within a single
    // argument and not across two. A zombie has an empty command line and does not count.
    if (cmdline.find(needle) != std::string::npos) ++count;
  }
  return count;
}

TEST(RealPhpTest, SigtermLeavesNoProcessOrPortOfTheSession) {
  auto dir = testing::TempDir("real-sigterm");
  // Works on a copy so that the script's path is unique to this run. Other tests use the sample
  // itself, and their processes would be counted too.
  fs::copy_file(kSamples / "main.php", dir / "main.php");
  fs::create_directories(dir / "sub dir");
  fs::copy_file(kSamples / "sub dir/lib.php", dir / "sub dir/lib.php");
  std::string script = (dir / "main.php").string();
  int port = testing::FreePort();
  testing::Child adapter({DEBUGADAPTER_BIN});
  adapter.Write(Frame(R"({"seq":1,"type":"request","command":"initialize"})"));
  adapter.Write(Frame(R"({"seq":2,"type":"request","command":"launch","arguments":{"program":")" +
                      script + R"(","port":)" + std::to_string(port) + "}}"));
  // Gathers the adapter's output for up to 3 s. No configurationDone was sent, so the script is
  // held before its first statement and is still there to be counted.
  std::string got = adapter.ReadAll(3s);
  EXPECT_NE(got.find(R"("success":true,"command":"launch")"), std::string::npos) << got;
  // Just PHP has the path on its command line; the adapter received it through its standard input.
  EXPECT_EQ(CountProcesses(script), 1);
  adapter.Signal(SIGTERM);
  EXPECT_EQ(adapter.Wait(), 0);
  // Starts at 1 so that the loop runs at least once. The adapter may end a moment before its
  // script has disappeared, hence the wait of up to about 2 s.
  int left = 1;
  for (int i = 0; i < 200 && left > 0; ++i) {
    left = CountProcesses(script);
    if (left > 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(left, 0);
  // Listening on the same port must succeed, which shows that neither the adapter nor a child
  // still holds it.
  int fd = testing::ListenLoopback(port);
  EXPECT_GE(fd, 0);
  ::close(fd);
  fs::remove_all(dir);
}

// True once the process is gone or a zombie waiting for its reaper.
bool Gone(const std::string& pid) {
  // Up to 20 s: a loaded machine (the suite runs in parallel) may take a
  // while to deliver the signal and reap the group.
  for (int i = 0; i < 2000; ++i) {
    std::string stat = Slurp("/proc/" + pid + "/stat");
    if (stat.empty() || stat.find(") Z") != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The pid a test script wrote to `path`, once it is there.
std::string PidFrom(const fs::path& path) {
  for (int i = 0; i < 1000; ++i) {
    std::string text = Slurp(path);
    // The newline is the last thing echo writes, so a text ending in it is a complete pid. Without
    // this check a file read too early could give an empty or shortened number.
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    std::this_thread::sleep_for(10ms);
  }
  // After about 10 s the answer is empty, which callers must check before they build a /proc path
  // from it.
  return "";
}

// A web server that is a wrapper starting `php -S` as its child: the request
// stops (the child learns the debug mode from the environment), and the
// disconnect ends the wrapper and its server.
TEST(RealPhpTest, WebServerStartedByAWrapperStopsAndEndsWithTheSession) {
  AdapterHarness h;
  auto dir = testing::TempDir("real-wrapper");
  fs::create_directories(dir / "public");
  fs::copy_file(kSamples / "web/index.php", dir / "public/index.php");
  int web_port = testing::FreePort();
  // The script notes its own pid, starts the server in the background, notes that pid too and then
  // waits. Killing the wrapper alone would leave the server running, which is the case the end of
  // this test looks for.
  testing::WriteFile(dir / "serve.sh",
                     "#!/bin/sh\necho $$ > \"" + (dir / "wrapper.pid").string() +
                         "\"\nphp -S 127.0.0.1:" + std::to_string(web_port) + " -t \"" +
                         (dir / "public").string() + "\" &\necho $! > \"" +
                         (dir / "server.pid").string() + "\"\nwait\n",
                     true);
  const fs::path index = dir / "public/index.php";
  auto launched = h.Response(h.Request(
      "launch", {{"mode", "server"},
                 {"cwd", dir.string()},
                 {"program", index.string()},
                 {"port", testing::FreePort()},
                 {"server", {{"command", (dir / "serve.sh").string()}, {"webPort", web_port}}}}));
  ASSERT_TRUE(launched.has_value());
  ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
  // Both pids are read before anything is ended, because the checks after the disconnect need
  // them.
  std::string wrapper = PidFrom(dir / "wrapper.pid"), server = PidFrom(dir / "server.pid");
  ASSERT_FALSE(wrapper.empty() || server.empty());
  ASSERT_TRUE(h.Response(h.Request("setBreakpoints", BreakpointsArgs(index, {3}))).has_value());
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
  std::string body;
  // Runs beside the test thread, since the page is not answered until the stop has been continued.
  std::thread client([&] { body = HttpGet(web_port, "/index.php?w=1"); });
  EXPECT_EQ(TopFrame(h), std::make_pair(index.string(), int64_t{3}));
  h.Response(h.Request("continue", {{"threadId", 1}}));
  client.join();
  EXPECT_EQ(body, "hello /index.php?w=1\n");
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
  // Checked one after the other, as each process can outlive the other.
  EXPECT_TRUE(Gone(wrapper)) << "wrapper " << wrapper << " still running";
  EXPECT_TRUE(Gone(server)) << "php -S " << server << " still running";
  fs::remove_all(dir);
}

// A PHP that ends before it connects fails the launch at once, with its exit
// status and what it wrote to its standard error.
TEST(RealPhpTest, PhpThatEndsBeforeConnectingFailsTheLaunchWithItsError) {
  AdapterHarness h;
  // An empty program and a path that does not exist both make PHP complain about its input file
  // and exit with 1. The same adapter serves both, so the first failure must leave it ready for
  // another launch.
  for (json::object args :
       {json::object{{"program", ""}}, json::object{{"program", "/no/such/script.php"}}}) {
    // Takes a new port for each launch, so the second does not depend on the first having released
    // its own.
    args["port"] = testing::FreePort();
    auto failed = h.Response(h.Request("launch", args));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->at("success").as_bool());
    std::string text(failed->at("body").at("error").at("format").as_string());
    EXPECT_NE(text.find("PHP exited with status 1 before Xdebug connected"), std::string::npos)
        << text;
    // This text comes from PHP's own output, so finding it proves that the output was passed on
    // with the exit status.
    EXPECT_NE(text.find("Could not open input file"), std::string::npos) << text;
  }
}

// A phpBin whose probe never ends: the probe (and what it started) ends with
// the adapter, however the adapter is ended.
TEST(RealPhpTest, HangingProbeEndsWithTheAdapter) {
  // Covers a request, the end of the input and a signal. Each way gets an adapter and folder of
  // its own, as the adapter process ends every time.
  for (std::string end : {"disconnect", "stdin", "sigterm"}) {
    SCOPED_TRACE(end);
    auto dir = testing::TempDir("real-probe-" + end);
    // Ignores its arguments, so the probe call itself hangs. The background sleep stands for
    // something the interpreter started, and it would survive if just the direct child were
    // killed.
    testing::WriteFile(dir / "php",
                       "#!/bin/sh\necho $$ > \"" + (dir / "probe.pid").string() +
                           "\"\nsleep 600 &\necho $! > \"" + (dir / "child.pid").string() +
                           "\"\nwait\n",
                       true);
    testing::Child adapter({DEBUGADAPTER_BIN});
    adapter.Write(Frame(R"({"seq":1,"type":"request","command":"launch","arguments":{"phpBin":")" +
                        (dir / "php").string() + R"(","program":"a.php","port":)" +
                        std::to_string(testing::FreePort()) + "}}"));
    // Once both pids are written the probe is certainly under way, and the adapter is ended in the
    // middle of it.
    std::string probe = PidFrom(dir / "probe.pid"), child = PidFrom(dir / "child.pid");
    ASSERT_FALSE(probe.empty() || child.empty());
    // The launch has not been answered yet, so the adapter must go on reading requests while a
    // probe runs.
    if (end == "disconnect") {
      adapter.Write(Frame(R"({"seq":2,"type":"request","command":"disconnect",)"
                          R"("arguments":{"terminateDebuggee":false}})"));
    } else if (end == "stdin") {
      adapter.CloseInput();
    } else {
      adapter.Signal(SIGTERM);
    }
    // Each of the three ways counts as an orderly end, with status 0.
    EXPECT_EQ(adapter.Wait(), 0);
    EXPECT_TRUE(Gone(probe)) << "probe " << probe << " still running";
    EXPECT_TRUE(Gone(child)) << "its child " << child << " still running";
    fs::remove_all(dir);
  }
}

// A mapping whose remote folder is not on this machine is said once in the
// debug console: copied into a local launch it would make breakpoints miss.
TEST(RealPhpTest, LaunchSaysOnceThatAMappedRemoteFolderIsMissing) {
  AdapterHarness h;
  // Gives two mappings, one with a remote folder that is missing and one whose remote folder
  // exists, so that the warning can be seen to pick the right one.
  auto launched =
      h.Response(h.Request("launch", {{"program", (kSamples / "main.php").string()},
                                      {"port", testing::FreePort()},
                                      {"pathMappings",
                                       {{"/phpq-no-such-remote/html", kSamples.string()},
                                        {kSamples.string(), kSamples.string()}}}}));
  ASSERT_TRUE(launched && launched->at("success").as_bool());
  ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
  std::string output = OutputUntilTerminated(h);
  const std::string warning =
      "pathMappings: \"/phpq-no-such-remote/html\" does not exist on this machine; a local launch "
      "needs no "
      "mapping\n";
  // The second search begins one character after the first match, so it finds nothing if the
  // warning was printed once.
  size_t at = output.find(warning);
  EXPECT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.find(warning, at + 1), std::string::npos) << output;
  // The mapping whose remote folder exists must not be mentioned.
  EXPECT_EQ(output.find("pathMappings: \"" + kSamples.string()), std::string::npos) << output;
  EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
}

// The debug configurations of the README's editor section, as written there.
std::vector<std::string> ReadmeDebugConfigurations() {
  std::string readme = Slurp(README_MD);
  std::vector<std::string> out;
  // The newline in front makes the pattern match a heading at the start of a line. If the heading
  // is missing, the loop does not run and the caller's check of the count fails.
  size_t at = readme.find("\n## Editors");
  // The next heading of the same level ends the section. If there is none, the result is the
  // largest possible position and the section reaches to the end of the text.
  size_t end = readme.find("\n## ", at + 1);
  while (at != std::string::npos) {
    at = readme.find("```json\n", at);
    if (at == std::string::npos || at > end) break;
    // Skips the opening fence: three backquotes, the word json and the line end are 8 characters.
    at += 8;
    size_t close = readme.find("```", at);
    out.push_back(readme.substr(at, close - at));
    at = close + 3;
  }
  return out;
}

// Replaces plain text, with no notion of JSON or of variables. After each replacement the search
// goes on behind the inserted value, so a value that contains its own key does not cause an
// endless loop.
std::string Substitute(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [from, to] : values) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The request and arguments of one README configuration, the editor's
// variables and fixed ports replaced; `phpBin` as written must exist here.
std::pair<std::string, json::object> Configuration(const std::string& text,
                                                   const std::map<std::string, std::string>& values,
                                                   int port, int web_port) {
  // The values are put in before parsing, so they land inside JSON strings as they are and must
  // not contain quotes or backslashes.
  json::object config = json::parse(Substitute(text, values)).as_object();
  std::string request(config.at("request").as_string());
  // These keys are meant for the editor; what remains is what an editor would send as the
  // arguments of the request.
  for (const char* editor_key : {"name", "type", "request"}) config.erase(editor_key);
  config["port"] = port;
  // Changed just where the configuration has a server block, so callers without one can pass 0 as
  // the web port.
  if (auto* server = config.if_contains("server")) server->as_object()["webPort"] = web_port;
  // Empties the list but keeps the key, so the configuration still has the form shown in the
  // README while the sample script gets no arguments.
  if (auto* args = config.if_contains("args")) args->as_array().clear();
  return {request, config};
}

// The three configurations the README gives (a script launch, an attach with
// a mapping, a web server) work as they are written.
TEST(RealPhpTest, ReadmeDebugConfigurationsWork) {
  std::vector<std::string> configs = ReadmeDebugConfigurations();
  // The blocks below pick configurations by position: launch, attach, web server. Their order in
  // the README therefore matters, and the count must be right before the list is indexed.
  ASSERT_EQ(configs.size(), 3u);
  auto work = testing::TempDir("readme-debug");
  // The attach's "remote" side: PHP runs a copy there, the editor has the samples.
  fs::create_directories(work / "remote/sub dir");
  fs::copy_file(kSamples / "main.php", work / "remote/main.php");
  fs::copy_file(kSamples / "sub dir/lib.php", work / "remote/sub dir/lib.php");
  fs::create_directories(work / "site/public");
  fs::copy_file(kSamples / "web/index.php", work / "site/public/index.php");
  const fs::path main = kSamples / "main.php";

  {
    // Each block has its own harness, so one configuration's session is over before the next
    // begins.
    SCOPED_TRACE("launch");
    AdapterHarness h;
    auto [request, args] = Configuration(
        configs[0], {{"${file}", main.string()}, {"${workspaceFolder}", kSamples.string()}},
        testing::FreePort(), 0);
    ASSERT_EQ(request, "launch");
    auto launched = h.Response(h.Request(request, args));
    ASSERT_TRUE(launched.has_value());
    ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
    ASSERT_TRUE(h.Response(h.Request("setBreakpoints", BreakpointsArgs(main, {8}))).has_value());
    ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
    EXPECT_EQ(TopFrame(h), std::make_pair(main.string(), int64_t{8}));
    EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
  }
  {
    SCOPED_TRACE("attach");
    AdapterHarness h;
    int port = testing::FreePort();
    // The README's remote folder is replaced by the copy under work, and the workspace by the
    // samples. The mapping thus joins two different folders that both exist here.
    auto [request, args] = Configuration(
        configs[1],
        {{"/var/www/html", (work / "remote").string()}, {"${workspaceFolder}", kSamples.string()}},
        port, 0);
    ASSERT_EQ(request, "attach");
    int64_t seq = h.Request(request, args);
    // Waits for the announcement before PHP is started, since a connection attempt made before the
    // adapter listens would fail.
    ASSERT_TRUE(h.Event("output").has_value());
    IoLoop io;
    auto php =
        StartPhp(io.context(), kDefaultPhp, "",
                 {"-dxdebug.mode=debug", "-dxdebug.start_with_request=yes",
                  "-dxdebug.client_port=" + std::to_string(port), "-dxdebug.client_host=127.0.0.1"},
                 (work / "remote/main.php").string(), {}, "", {}, nullptr, nullptr);
    ASSERT_TRUE(php.has_value());
    auto attached = h.Response(seq);
    ASSERT_TRUE(attached && attached->at("success").as_bool());
    // The breakpoint names the editor's file while PHP runs the copy. It is hit only if the path
    // is translated on the way to Xdebug, and the comparison after the stop checks the way back.
    ASSERT_TRUE(h.Response(h.Request("setBreakpoints", BreakpointsArgs(main, {8}))).has_value());
    ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
    EXPECT_EQ(TopFrame(h), std::make_pair(main.string(), int64_t{8}));
    h.Response(h.Request("continue", {{"threadId", 1}}));
    EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", false}})).has_value());
    // The script is the test's own, so it is killed if it has not finished within 10 s and does
    // not outlive the test.
    if (!(*php)->WaitFor(10s)) (*php)->Kill();
  }
  {
    SCOPED_TRACE("web server");
    AdapterHarness h;
    int web_port = testing::FreePort();
    const fs::path index = work / "site/public/index.php";
    // Both ports are replaced by free ones, so the README's fixed numbers cannot clash with
    // something running here.
    auto [request, args] =
        Configuration(configs[2], {{"${workspaceFolder}", (work / "site").string()}},
                      testing::FreePort(), web_port);
    ASSERT_EQ(request, "launch");
    auto launched = h.Response(h.Request(request, args));
    ASSERT_TRUE(launched.has_value());
    ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
    ASSERT_TRUE(h.Response(h.Request("setBreakpoints", BreakpointsArgs(index, {3}))).has_value());
    ASSERT_TRUE(h.Response(h.Request("configurationDone")).has_value());
    // Requests the page that the configuration itself names. The sample prints the path it was
    // asked for, so the body shows that this request was the one debugged.
    std::string path(args.at("server").at("urlPath").as_string());
    std::string body;
    std::thread client([&] { body = HttpGet(web_port, path); });
    EXPECT_EQ(TopFrame(h), std::make_pair(index.string(), int64_t{3}));
    h.Response(h.Request("continue", {{"threadId", 1}}));
    client.join();
    EXPECT_EQ(body, "hello " + path + "\n");
    EXPECT_TRUE(h.Response(h.Request("disconnect", {{"terminateDebuggee", true}})).has_value());
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace phpq::debugadapter
