// The code-lens steps of the document notifications: lenses built ahead
// of the editor's request, and "workspace/codeLens/refresh" asked only of
// an editor that announced it takes it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lsp/navigation/code_lenses.h"
#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

using testing::Harness;
using testing::Tree;

constexpr std::string_view kRefresh = "workspace/codeLens/refresh";

// Opens app/App.php once its project is indexed; the methods of the frames
// sent until the answer to a request after the open.
std::vector<std::string> OpenAndCollect(Harness& h, const Tree& tree, bool refresh_support) {
  // The capability is present either way; only its value differs, so false must be honoured and
  // not just the key's presence.
  const std::string caps = refresh_support
                               ? R"({"workspace":{"codeLens":{"refreshSupport":true}}})"
                               : R"({"workspace":{"codeLens":{"refreshSupport":false}}})";
  h.Call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":)" + caps +
         R"(,"workspaceFolders":[{"uri":")" + tree.Uri("app") + R"(","name":"f"}]}})");
  (void)h.AnswerTo("1");
  h.Call(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  const projects::ProjectPtr project = h.projects().ProjectFor(tree.Path("app/App.php"));
  EXPECT_NE(project, nullptr);
  if (project == nullptr) return {};
  // The index must be ready before the document is opened, as the lens title counts usages. The
  // wait is bounded to 60 seconds.
  EXPECT_TRUE(h.projects().WaitProjectReady(
      project, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         tree.Uri("app/App.php") +
         R"(","languageId":"php","version":1,"text":"<?php\nclass App {}\n"}}})");
  // Serves as a marker: whatever was sent before its answer is collected, so the frames to check
  // have a definite end without sleeping.
  h.Call(R"({"jsonrpc":"2.0","id":5,"method":"shutdown"})");
  std::vector<Message> before;
  (void)h.AnswerTo("5", &before);
  std::vector<std::string> methods;
  for (const Message& m : before) {
    // The refresh is a request of the server's own, so it carries an id, and it takes no
    // parameters.
    if (m.id && m.method == kRefresh) {
      EXPECT_TRUE(m.params.empty());
    }
    methods.push_back(m.method);
  }
  return methods;
}

TEST(CodeLensStepsTest, AnOpenedDocumentsLensesAreBuiltAndTheEditorAskedToFetchThem) {
  Tree tree("lens-steps-on");
  Harness h;
  const std::vector<std::string> sent = OpenAndCollect(h, tree, true);
  // One open asks for one refresh; a second would make the editor fetch the same lenses again.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kRefresh), 1) << ::testing::PrintToString(sent);
  const CacheLookup<std::vector<CodeLens>> cached =
      navigation::GetCodeLenses(h.server().documents(), tree.Uri("app/App.php"));
  // No frame here ever asked for lenses, so a hit can come only from building them ahead.
  ASSERT_TRUE(cached.hit);
  ASSERT_EQ(cached.value.size(), 1u);
  // The text holds one class that nothing refers to, hence a single lens with a count of zero.
  EXPECT_EQ(cached.value[0].command->title, "0 usages");
}

TEST(CodeLensStepsTest, AnEditorWithoutRefreshSupportIsNeverAsked) {
  Tree tree("lens-steps-off");
  Harness h;
  const std::vector<std::string> sent = OpenAndCollect(h, tree, false);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kRefresh), 0) << ::testing::PrintToString(sent);
  // Lenses are still built ahead; only the request to fetch them depends on the editor's support.
  EXPECT_TRUE(navigation::GetCodeLenses(h.server().documents(), tree.Uri("app/App.php")).hit);
}

}  // namespace
}  // namespace phpq::lsp::session
