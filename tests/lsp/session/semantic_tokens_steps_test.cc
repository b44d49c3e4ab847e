// The semantic-token step of the change pass: the tokens of the changed
// text are in the cache before the editor asks, and
// "workspace/semanticTokens/refresh" is asked only of an editor that
// announced it takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lsp/assist/semantic_tokens.h"
#include "lsp/session/semantic_tokens_handlers.h"
#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

using testing::Harness;
using testing::Tree;

constexpr std::string_view kRefresh = "workspace/semanticTokens/refresh";

// Opens app/App.php once its project is indexed, changes it, waits until
// the change pass cached its tokens; the methods of the frames sent until
// the answer to a request after that.
std::vector<std::string> ChangeAndCollect(Harness& h, const Tree& tree, bool refresh_support) {
  const std::string caps = std::string(R"({"workspace":{"semanticTokens":{"refreshSupport":)") +
                           (refresh_support ? "true" : "false") + "}}}";
  h.Call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":)" + caps +
         R"(,"workspaceFolders":[{"uri":")" + tree.Uri("app") + R"(","name":"f"}]}})");
  (void)h.AnswerTo("1");
  h.Call(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  const projects::ProjectPtr project = h.projects().ProjectFor(tree.Path("app/App.php"));
  EXPECT_NE(project, nullptr);
  if (project == nullptr) return {};
  EXPECT_TRUE(h.projects().WaitProjectReady(
      project, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  const std::string uri = tree.Uri("app/App.php");
  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":"php","version":1,"text":"<?php\nclass App {}\n"}}})");
  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri +
         R"(","version":2},"contentChanges":[{"text":"<?php\n/** @var int $a */\n$a = 1;\n"}]}})");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!GetSemanticTokens(h.server().documents(), uri).hit &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto cached = GetSemanticTokens(h.server().documents(), uri);
  EXPECT_TRUE(cached.hit);
  if (cached.hit) {
    EXPECT_EQ(*cached.value,
              assist::ComputePHPSemanticTokens("<?php\n/** @var int $a */\n$a = 1;\n", 0));
  }
  // The refresh request is written right after the store: give it the time
  // to come before the answer below.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  h.Call(R"({"jsonrpc":"2.0","id":5,"method":"shutdown"})");
  std::vector<Message> before;
  (void)h.AnswerTo("5", &before);
  std::vector<std::string> methods;
  for (const Message& m : before) methods.push_back(m.method);
  return methods;
}

TEST(SemanticTokensStepsTest, TheChangePassFillsTheCacheAndAsksTheEditor) {
  Tree tree("semtok-steps-on");
  Harness h;
  const std::vector<std::string> sent = ChangeAndCollect(h, tree, true);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kRefresh), 1) << ::testing::PrintToString(sent);
}

TEST(SemanticTokensStepsTest, AnEditorWithoutRefreshSupportIsNeverAsked) {
  Tree tree("semtok-steps-off");
  Harness h;
  const std::vector<std::string> sent = ChangeAndCollect(h, tree, false);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kRefresh), 0) << ::testing::PrintToString(sent);
}

}  // namespace
}  // namespace phpq::lsp::session
