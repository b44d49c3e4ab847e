// Script launches against a fake interpreter that records what it was given.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "adapter_harness.h"
#include "child.h"
#include "test_util.h"

namespace phpq::debugadapter {
namespace {

using ::phpq::debugadapter::testing::Slurp;

using namespace std::chrono_literals;
using testing::AdapterHarness;
namespace json = boost::json;
namespace fs = std::filesystem;

// Answers the probe from probe.json; otherwise records its arguments, pid and
// $FOO, then connects to its DBGp port and exits with 3 (MODE=connect) or
// just sleeps (MODE=sleep).
constexpr char kFakePhp[] = R"(#!/bin/bash
here=$(dirname "$0")
if [ "$1" = "-r" ]; then cat "$here/probe.json"; exit 0; fi
printf '%s\n' "$@" > "$here/argv.txt"
echo "$FOO" > "$here/env.txt"
echo $$ > "$here/pid.txt"
if [ "$MODE" = connect ]; then
  for a; do case "$a" in -dxdebug.client_port=*) port=${a#*=};; esac; done
  exec 3<>/dev/tcp/127.0.0.1/$port
  sleep 0.2
  exit 3
fi
exec sleep 30
)";

struct FakePhp {
  fs::path dir;
  explicit FakePhp(const std::string& name, const std::string& probe)
      : dir(testing::TempDir(name)) {
    testing::WriteFile(dir / "php", kFakePhp, true);
    // An empty probe writes no file, which leaves a test free to write probe.json itself or to do
    // without one.
    if (!probe.empty()) testing::WriteFile(dir / "probe.json", probe);
    testing::WriteFile(dir / "ext/xdebug.so", "");
  }
  ~FakePhp() { fs::remove_all(dir); }
  std::string bin() const { return (dir / "php").string(); }
};

TEST(LaunchTest, ExtensionLoadedFromItsFileAndExitStatusGivesExitCode) {
  AdapterHarness h;
  FakePhp php("launch-load", "");
  // The answer has to name the extension folder, whose path is known once php exists, so it is
  // written here and not handed to the constructor.
  testing::WriteFile(php.dir / "probe.json", R"({"loaded":false,"version":"","ext_dir":")" +
                                                 (php.dir / "ext").string() + R"("})");
  int port = testing::FreePort();
  int64_t seq = h.Request("launch", {{"phpBin", php.bin()},
                                     {"program", "/s/app.php"},
                                     {"args", {"one", "two"}},
                                     {"port", port},
                                     {"env", {{"FOO", "bar"}, {"MODE", "connect"}}}});
  auto launched = h.Response(seq);
  ASSERT_TRUE(launched.has_value());
  ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
  // The script writes one argument per line, so this compares the exact order: extension, four
  // Xdebug options, program, then the program's arguments. The probe call is not in the file,
  // since the script leaves its -r branch before it records anything.
  EXPECT_EQ(Slurp(php.dir / "argv.txt"),
            "-dzend_extension=" + (php.dir / "ext/xdebug.so").string() +
                "\n-dxdebug.mode=debug\n-dxdebug.start_with_request=yes\n"
                "-dxdebug.client_port=" +
                std::to_string(port) + "\n-dxdebug.client_host=127.0.0.1\n/s/app.php\none\ntwo\n");
  EXPECT_EQ(Slurp(php.dir / "env.txt"), "bar\n");
  auto exited = h.Event("exited");
  ASSERT_TRUE(exited.has_value());
  // The fake exits with 3 but the event must carry 1: the raw status is not passed through.
  EXPECT_EQ(exited->at("body").at("exitCode"), 1);
  EXPECT_TRUE(h.Event("terminated").has_value());
}

TEST(LaunchTest, LoadedExtensionGivesFourOptions) {
  AdapterHarness h;
  // The answer says the extension is loaded, so the folder /nowhere must not matter. Comparing the
  // whole of argv.txt below also proves that no zend_extension option was added.
  FakePhp php("launch-loaded", R"({"loaded":true,"version":"3.2.0","ext_dir":"/nowhere"})");
  int port = testing::FreePort();
  int64_t seq = h.Request("launch", {{"phpBin", php.bin()},
                                     {"program", "a.php"},
                                     {"port", port},
                                     {"env", {{"MODE", "connect"}}}});
  auto launched = h.Response(seq);
  ASSERT_TRUE(launched && launched->at("success").as_bool());
  std::string argv = Slurp(php.dir / "argv.txt");
  EXPECT_EQ(argv, "-dxdebug.mode=debug\n-dxdebug.start_with_request=yes\n-dxdebug.client_port=" +
                      std::to_string(port) + "\n-dxdebug.client_host=127.0.0.1\na.php\n");
  EXPECT_TRUE(h.Event("terminated").has_value());
}

TEST(LaunchTest, NoConnectionWithinTenSecondsKillsTheScript) {
  AdapterHarness h;
  FakePhp php("launch-timeout", "");  // no probe.json: a probe would fail
  // Naming an ini file replaces both the probe and the Xdebug options: argv.txt must hold just -c,
  // the ini path and the program. With MODE=sleep the script never connects, so the launch can end
  // only by the time limit.
  int64_t seq = h.Request("launch", {{"phpBin", php.bin()},
                                     {"program", "a.php"},
                                     {"xdebugIniPath", "/etc/x.ini"},
                                     {"port", testing::FreePort()},
                                     {"env", {{"MODE", "sleep"}}}});
  // The wait has to be longer than the ten seconds the adapter itself waits, or the test would
  // give up before the answer comes.
  auto failed = h.Response(seq, std::chrono::seconds(30));
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->at("success").as_bool());
  EXPECT_NE(std::string(failed->at("body").at("error").at("format").as_string()).find("timed out"),
            std::string::npos);
  EXPECT_EQ(Slurp(php.dir / "argv.txt"), "-c\n/etc/x.ini\na.php\n");
  std::string pid = Slurp(php.dir / "pid.txt");
  // Removes the newline that echo wrote. With it left in, the /proc path would name nothing and
  // the loop below would take the script for gone at once.
  pid.pop_back();
  bool gone = false;
  // Polls for about 2 s (200 times 10 ms). The /proc entry of a killed process stays until its
  // parent reaps it, so this checks the reaping as well as the kill. The script uses exec for its
  // sleep, which keeps the recorded pid valid.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !fs::exists("/proc/" + pid);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "script " << pid << " still there";
}

TEST(LaunchTest, FailuresAnswerWithOneErrorAndStartNothing) {
  AdapterHarness h;
  FakePhp php("launch-fail", R"({"loaded":false,"version":"","ext_dir":""})");
  int port = testing::FreePort();
  struct Case {
    json::object args;
    // Text that must occur somewhere in the error message; the rest of the message is free to
    // differ.
    std::string says;
  } cases[] = {
      {{{"phpBin", php.bin()}, {"program", "a.php"}, {"port", port}},
       "neither loaded nor found for the PHP interpreter \"" + php.bin() + "\""},
      {{{"generateIni", "yes"}}, "\"generateIni\" is not a boolean"},
      {{{"server", {{"openBrowser", true}}}}, "\"openBrowser\" is not a string"},
      {{{"args", {1, 2}}}, "\"args\" is not a list of strings"},
  };
  // All cases go through the same adapter, so each failed launch must also leave it able to answer
  // the next one.
  for (const auto& c : cases) {
    int64_t seq = h.Request("launch", c.args);
    auto failed = h.Response(seq);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->at("success").as_bool());
    EXPECT_NE(std::string(failed->at("body").at("error").at("format").as_string()).find(c.says),
              std::string::npos)
        << json::serialize(*failed);
  }
  EXPECT_FALSE(fs::exists(php.dir / "argv.txt"));
  int fd = testing::ListenLoopback(port);  // the DBGp port was never opened
  EXPECT_GE(fd, 0);
  ::close(fd);
}

TEST(LaunchTest, SigtermWhileWaitingForXdebugKillsTheScript) {
  FakePhp php("launch-sigterm", "");
  std::string body = R"({"seq":1,"type":"request","command":"launch","arguments":{"phpBin":")" +
                     php.bin() + R"(","program":"a.php","xdebugIniPath":"x.ini","port":)" +
                     std::to_string(testing::FreePort()) + R"(,"env":{"MODE":"sleep"}}})";
  // Runs the adapter as a separate process, since the signal and the exit status below belong to a
  // process and not to the in-process harness.
  testing::Child adapter({DEBUGADAPTER_BIN});
  adapter.Write("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  std::string pid;
  // Waits up to 5 s for the pid. Once it is there the script has started, and as it never
  // connects, the signal meets an adapter that is still waiting for Xdebug.
  for (int i = 0; i < 500 && pid.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    pid = Slurp(php.dir / "pid.txt");
  }
  ASSERT_FALSE(pid.empty());
  pid.pop_back();
  adapter.Signal(SIGTERM);
  EXPECT_EQ(adapter.Wait(), 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    // A killed child of the ended adapter is reaped by init; a zombie counts as gone.
    std::string stat = Slurp("/proc/" + pid + "/stat");
    // In the stat file the state letter follows the name in parentheses, as in "1234 (sleep) Z 1".
    // An empty text means the process has no entry any more.
    gone = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "script " << pid << " still running";
}

}  // namespace
}  // namespace phpq::debugadapter
