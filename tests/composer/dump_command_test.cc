// The phpq-dump commands of the composer module, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "local_http_server.h"

namespace phpq::composer {
namespace {

using testing::CannedResponse;
using testing::LocalHttpServer;

// The offsets expected below are byte positions in this fixture, so an edit to it moves them.
const std::string kFixture = std::string(PHPQ_COMPOSER_TESTDATA) + "/app/composer.json";

// The command passes through a shell, so arguments holding characters such as | need their own
// quotes. Error output is merged into the result, which lets tests match messages too; the exit
// status is not part of it.
std::string RunDump(const std::string& args) {
  std::string command = std::string(PHPQ_DUMP) + " " + args + " 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<cannot run>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// Pins the full JSON, including its member order. Fields absent from the fixture appear as empty
// text with the range 0 to 0. Ranges include the quotes and exclude the end: "php" runs from 58 to
// 63, five bytes.
TEST(ComposerDumpTest, Composer) {
  EXPECT_EQ(
      RunDump("composer " + kFixture),
      R"({"name":{"text":"acme/app","start":12,"end":22},"description":{"text":"","start":0,"end":0},)"
      R"("type":{"text":"","start":0,"end":0},"license":{"text":"MIT","start":37,"end":42},)"
      R"("require":{"php":{"name":{"text":"php","start":58,"end":63},"constraint":{"text":">=8.1",)"
      R"("start":65,"end":72},"key_start":58,"key_end":63,"value_start":65,"value_end":72},)"
      R"("vendor/pkg":{"name":{"text":"vendor/pkg","start":74,"end":86},"constraint":{"text":"^1",)"
      R"("start":88,"end":92},"key_start":74,"key_end":86,"value_start":88,"value_end":92}},)"
      R"("require-dev":{},"autoload":{"namespaces":{"Acme\\":{"text":"src/","start":130,"end":136}},)"
      R"("classmap":[],"files":[{"text":"boot.php","start":149,"end":159}]},)"
      R"("autoload-dev":{"namespaces":{},"classmap":[],"files":[]},)"
      R"("scripts":{"test":{"text":"phpunit","start":185,"end":194}}})"
      "\n");
}

TEST(ComposerDumpTest, ContextAndConstraint) {
  // The value "^1" runs from 88 to 92, so offset 91 lies just before its closing quote and the
  // partial text is both characters.
  EXPECT_EQ(RunDump("composer-context " + kFixture + " 91"),
            R"({"kind":5,"partial":"^1","section":"require","key":"vendor/pkg"})"
            "\n");
  // One output line per argument. An invalid constraint is an ordinary answer with valid set to
  // false.
  EXPECT_EQ(RunDump("composer-constraint '^1.0 || ^2.0' master"),
            R"({"constraint":"^1.0 || ^2.0","valid":true})"
            "\n"
            R"({"constraint":"master","valid":false})"
            "\n");
}

TEST(ComposerDumpTest, Registry) {
  LocalHttpServer server([](const std::string& target) {
    if (target == "/search.json?q=mono") {
      return CannedResponse{200, R"({"results":[{"name":"a/b","downloads":1,"favers":2}]})"};
    }
    if (target == "/p2/a/b.json") {
      return CannedResponse{
          200, R"({"packages":{"a/b":[{"version":"1.0.0","abandoned":"c/d","license":["MIT"]}]}})"};
    }
    if (target == "/p2/a/err.json") return CannedResponse{500, ""};
    return CannedResponse{404, ""};
  });
  // The string starts and ends with a space because it is placed between the subcommand and its
  // last arguments. Both addresses point at the local server.
  std::string bases = " --search-base=" + server.BaseUrl() +
                      "/search.json --metadata-base=" + server.BaseUrl() + "/p2 ";
  EXPECT_EQ(RunDump("registry search" + bases + "--repeat=2 mono"),
            R"({"results":[{"name":"a/b","description":"","url":"","downloads":1,"favers":2}]})"
            "\n"
            R"({"results":[{"name":"a/b","description":"","url":"","downloads":1,"favers":2}]})"
            "\n");
  // Two result lines but one request: the repeat within the same process was answered from the
  // cache.
  EXPECT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(RunDump("registry fetch" + bases + "a/b"),
            R"({"package":{"name":"a/b","description":"","license":["MIT"],"homepage":"",)"
            R"("abandoned":"c/d","versions":[{"version":"1.0.0","version_normalized":"",)"
            R"("license":["MIT"],"homepage":"","authors":[],"description":"","keywords":[],)"
            R"("require":{},"require-dev":{},"abandoned":"c/d"}]}})"
            "\n");
  // A 404 means that the package does not exist and prints null, whereas the 500 below is reported
  // as an error. Only the start of that message is compared.
  EXPECT_EQ(RunDump("registry fetch" + bases + "a/none"), "{\"package\":null}\n");
  std::string err = RunDump("registry fetch" + bases + "a/err");
  EXPECT_TRUE(
      err.starts_with("{\"error\":\"fetching package \\\"a/err\\\": registry answered status 500"))
      << err;
  EXPECT_EQ(RunDump("registry fetch" + bases + "nope"),
            "{\"error\":\"invalid package name \\\"nope\\\"\"}\n");
  // Without the two base options the command answers with its usage text.
  EXPECT_NE(RunDump("registry search mono").find("usage"), std::string::npos);
}

}  // namespace
}  // namespace phpq::composer
