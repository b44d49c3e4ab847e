// The test updates of the document hooks through the session: a test file
// opened sends its tests, and an edit that removes them all sends one empty
// list for the file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "lsp/navigation/test_discovery.h"
#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

using testing::Harness;
using testing::Tree;

constexpr std::string_view kTestText =
    "<?php\nclass GreeterTest extends \\PHPUnit\\Framework\\TestCase\n{\n"
    "    public function testGreets(): void {}\n}\n";
constexpr std::string_view kPlainText = "<?php\nclass GreeterTest\n{\n}\n";

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// The params of the next test update, waiting at most 30 s.
std::string NextTestUpdate(Harness& h) {
  while (auto m = h.Next()) {
    if (m->method == navigation::kTestsChangedMethod) return m->params.bytes;
  }
  ADD_FAILURE() << "no test update";
  return {};
}

TEST(TestUpdatesSessionTest, TestsOnOpenThenOneEmptyListWhenTheEditRemovesThem) {
  Tree tree("test-updates");
  const std::string path = tree.Path("app/GreeterTest.php");
  std::ofstream(path) << kTestText;
  const std::string uri = PathToUri(path);
  Harness h;
  h.projects().lifecycle().SetDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  h.Initialize({tree.Uri("app")});
  const projects::ProjectPtr project = h.projects().ProjectFor(path);
  ASSERT_TRUE(project);
  ASSERT_TRUE(h.projects().WaitProjectReady(
      project, std::chrono::steady_clock::now() + std::chrono::seconds(60)));

  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":"php","version":1,"text":")" + Escaped(kTestText) + R"("}}})");
  const std::string opened = NextTestUpdate(h);
  EXPECT_TRUE(
      opened.starts_with(R"({"uri":")" + uri + R"(","tests":[{"id":"GreeterTest::testGreets")"))
      << opened;

  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri + R"(","version":2},"contentChanges":[{"text":")" + Escaped(kPlainText) + R"("}]}})");
  EXPECT_EQ(NextTestUpdate(h), R"({"uri":")" + uri + R"(","tests":[]})");
  // The change pass is still running here (it clears the document's pending
  // mark after it publishes): the teardown must wait for it.
}

}  // namespace
}  // namespace phpq::lsp::session
