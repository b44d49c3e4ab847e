/*
 * Tests what is needed to start a debug session: the URL to open on the web server, the Xdebug
 * options put into a server command or its environment, the forwarding of program output, and the
 * decoding of the launch and attach settings. Most tests compare plain function results. The
 * forwarder test instead writes through a pipe and reads the frames back with DapFrameReader,
 * since the frame borders are what it checks.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "dap_oracle.h"
#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"
#include "debugadapter/launch.h"
#include "debugadapter/web_server.h"

namespace phpq::debugadapter {
namespace {

TEST(WebServerTest, Urls) {
  // A given url_path wins over the program. It is trimmed, its dot segments are resolved without
  // climbing above "/", and its query and fragment are kept. Otherwise the URL is the program's
  // path below the root: with root "public", "public/index.php" gives "/index.php". A program that
  // is blank, outside the root or the root itself gives "/". The root "/srv" is looked up below
  // the cwd, so "/p/srv/x.php" lies inside it.
  struct Case {
    std::string cwd, root, program, url_path, want;
  } cases[] = {
      {"/p", "public", "", " /a/./b/../c?x=1#top ", "/a/c?x=1#top"},
      {"/p", "public", "", "a//b/", "/a/b"},
      {"/p", "public", "", "/../..", "/"},
      {"/p", "public", "public/index.php", "", "/index.php"},
      {"/p", "public", "/p/public/my file.php", "", "/my%20file.php"},
      {"/p", ".", "sub/a+b@c~.php", "", "/sub/a+b@c~.php"},
      {"/p", "public", "other/x.php", "", "/"},
      {"/p", "public", "public", "", "/"},
      {"/p", "/srv", "/p/srv/x.php", "", "/x.php"},
      {"/p", "public", "  ", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebServerUrl(8001, c.cwd, c.root, c.program, c.url_path),
              "http://127.0.0.1:8001" + c.want)
        << c.program << " " << c.url_path;
  }
  // The dots are resolved before comparing: "/a/b/../c" is "/a/c" and so outside. In the next
  // check "..x" is an ordinary name that merely starts with two dots.
  EXPECT_EQ(RelativeInside("/a/b", "/a/b/../c"), std::nullopt);
  EXPECT_EQ(RelativeInside("/a/b", "/a/b/..x/c"), "..x/c");
  // Non-ASCII text is escaped byte by byte, so the two UTF-8 bytes of one letter give two escapes.
  EXPECT_EQ(ToUrlPath("./a/ü"), "/a/%C3%BC");
}

TEST(WebServerTest, InterpreterOptionsAndSettingsEnvironment) {
  std::vector<std::string> options = {"-dzend_extension=/x/xdebug.so", "-dxdebug.mode=debug",
                                      "-dxdebug.client_host=127.0.0.1"};
  // The options go directly after the first word, ahead of PHP's own arguments. That word counts
  // as the interpreter by its file name: "/usr/bin/php8.2" matches "/opt/php8.2" in spite of the
  // other directory. A command that starts with something else, or is blank, comes back unchanged.
  struct Case {
    std::string command, interpreter, want;
  } cases[] = {
      {"php -S 127.0.0.1:8000 -t public", "",
       "php -dzend_extension=/x/xdebug.so -dxdebug.mode=debug -dxdebug.client_host=127.0.0.1 -S "
       "127.0.0.1:8000 -t public"},
      {"/usr/bin/php8.2  artisan serve", "/opt/php8.2",
       "/usr/bin/php8.2 -dzend_extension=/x/xdebug.so -dxdebug.mode=debug "
       "-dxdebug.client_host=127.0.0.1 artisan serve"},
      {"/usr/bin/php", "",
       "/usr/bin/php " + std::string("-dzend_extension=/x/xdebug.so -dxdebug.mode=debug "
                                     "-dxdebug.client_host=127.0.0.1 ")},
      {"symfony server:start", "php", "symfony server:start"},
      {"   ", "php", "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertInterpreterOptions(c.command, c.interpreter, options), c.want) << c.command;
  }
  EXPECT_EQ(InsertInterpreterOptions("php -S x", "php", {}), "php -S x");

  // Only the -dxdebug. options are carried over, without that prefix and joined with spaces in one
  // variable. The extension path is left out.
  EXPECT_EQ(DebuggerSettingsEnv(options),
            (std::vector<std::string>{"XDEBUG_CONFIG=mode=debug client_host=127.0.0.1"}));
  // With nothing to carry over the list is empty, rather than holding an empty variable.
  EXPECT_EQ(DebuggerSettingsEnv({"-n", "-dzend_extension=x.so"}), std::vector<std::string>{});
  EXPECT_EQ(DebuggerOptions("", 9100)[2], "-dxdebug.client_port=9100");
  EXPECT_EQ(DebuggerOptions("/e/xdebug.so", 9100).front(), "-dzend_extension=/e/xdebug.so");
}

TEST(OutputForwarderTest, KeepsASplitCharacterForTheNextChunk) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  {
    // The inner block destroys the forwarder and the connection before the write end of the pipe
    // is closed. The -1 stands where the input descriptor goes, as this test only writes.
    DapConnection dap(-1, out[1]);
    OutputForwarder forwarder("stdout", dap);
    std::string text =
        "a\xE2\x82\xAC"
        "b\n"
        "c\n";  // "a€b\nc\n"
    EXPECT_EQ(forwarder.Write(text.substr(0, 2)), 2u);
    EXPECT_EQ(forwarder.Write(text.substr(2, 3)), 3u);
    forwarder.Write(text.substr(5));
  }
  ::close(out[1]);
  std::string written;
  char buf[4096];
  // The write end is closed by now, so read returns 0 after the last byte and the loop ends.
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) written.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  MemorySource source(written);
  DapFrameReader reader(source);
  std::vector<std::string> outputs;
  while (auto frame = reader.ReadFrame()) {
    // The end of the input is also a successful read, just without a frame, so the loop condition
    // alone would not stop here.
    if (!*frame) break;
    auto m = ParseDapMessage(**frame);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->at("body").at("category"), "stdout");
    outputs.emplace_back(m->at("body").at("output").as_string());
  }
  // Output is passed on chunk by chunk, not line by line: the last write holds two line breaks and
  // still makes one event.
  EXPECT_EQ(outputs, (std::vector<std::string>{"a",
                                               "\xE2\x82\xAC"
                                               "b",
                                               "\nc\n"}));
}

TEST(LaunchConfigTest, DecodesKeysAndRefusesWrongTypes) {
  auto config = DecodeLaunchConfig(R"({
    "mode": "server", "phpBin": "php8", "program": "a.php", "args": ["x"], "cwd": "/p",
    "env": {"A": "1"}, "port": 9100, "xdebugIniPath": "", "generateIni": true,
    "pathMappings": {"/var/www": "/home/me"},
    "server": {"command": "c", "docRoot": "d", "router": "r", "urlPath": "/u", "webPort": 8100,
               "openBrowser": "yes"}})");
  ASSERT_TRUE(config.has_value()) << config.error().message;
  EXPECT_EQ(config->mode, "server");
  EXPECT_EQ(config->port, 9100);
  EXPECT_EQ(config->server.webPort, 8100);
  EXPECT_EQ(config->pathMappings.at("/var/www"), "/home/me");
  // A number in quotes is refused, not converted; the same goes for a number where an env value
  // must be a string.
  EXPECT_FALSE(DecodeLaunchConfig(R"({"port": "9003"})"));
  EXPECT_FALSE(DecodeLaunchConfig(R"({"env": {"A": 1}})"));
  // The unknown key "x" is ignored, in contrast to a known key with the wrong type.
  auto attach = DecodeAttachConfig(R"({"port": 9100, "hostname": "::1", "x": 1})");
  ASSERT_TRUE(attach.has_value());
  EXPECT_EQ(attach->hostname, "::1");
  EXPECT_FALSE(DecodeAttachConfig(R"({"hostname": 1})"));
}

}  // namespace
}  // namespace phpq::debugadapter

namespace phpq::debugadapter {
namespace {

// Every port outside 1 to 65535 is refused alike, however large: none is
// narrowed into range.
TEST(LaunchConfigTest, PortsOutsideTheTcpRangeAreRefused) {
  // Narrowing would hide these: 70000 cut to 16 bits is 4464, a valid port, and 1099511627776 is
  // 2^40, whose low 32 bits are zero. The last number does not fit a signed 64-bit integer, and
  // the message must still show it in full and not as -1.
  struct Case {
    std::string text;
    std::string number;
  } cases[] = {{"1099511627776", "1099511627776"},
               {"70000", "70000"},
               {"-1", "-1"},
               {"0", "0"},
               {"18446744073709551615", "18446744073709551615"}};
  for (const auto& c : cases) {
    for (const char* key : {"port", "webPort"}) {
      // webPort sits inside "server", so it needs an outer object, though the error names just the
      // inner key.
      std::string text = std::string(key) == "port" ? R"({"port": )" + c.text + "}"
                                                    : R"({"server": {"webPort": )" + c.text + "}}";
      auto config = DecodeLaunchConfig(text);
      ASSERT_FALSE(config) << text;
      EXPECT_EQ(config.error().message,
                "\"" + std::string(key) + "\" is not a TCP port (1 to 65535): " + c.number);
    }
    auto attach = DecodeAttachConfig(R"({"port": )" + c.text + "}");
    ASSERT_FALSE(attach) << c.text;
    EXPECT_EQ(attach.error().message, "\"port\" is not a TCP port (1 to 65535): " + c.number);
  }
  // The largest valid port is accepted, so the upper limit is inclusive.
  auto edge = DecodeLaunchConfig(R"({"port": 65535})");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->port, 65535);
}

}  // namespace
}  // namespace phpq::debugadapter
