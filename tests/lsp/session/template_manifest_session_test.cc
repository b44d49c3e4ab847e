// Template documents and Composer manifests through the session handlers:
// a template's diagnostics on open and after a change, its semantic
// tokens, and the manifest's lenses and hover before the PHP handlers.
#include <gtest/gtest.h>

#include <string>

#include "lsp/formatting/template_documents.h"
#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

using testing::Harness;
using testing::Tree;

// The next notification of `method`, skipping other frames.
// The next message of the method; with `uri`, the next one about it (the
// project's workspace diagnostics publish its other files meanwhile).
std::optional<Message> NextOf(Harness& h, std::string_view method, std::string_view uri = {}) {
  for (;;) {
    std::optional<Message> m = h.Next();
    if (!m) return std::nullopt;
    if (m->method == method && m->params.bytes.find(uri) != std::string::npos) return m;
  }
}

TEST(TemplateSessionTest, DiagnosticsOnOpenAndAfterAChangeAndTokens) {
  Tree tree("tmpl-session");
  Harness h;
  const std::string uri = tree.Uri("app/views/page.tpl");
  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":"tessary","version":1,"text":"{% if a %}\n"}}})");
  std::optional<Message> opened = NextOf(h, "textDocument/publishDiagnostics", uri);
  ASSERT_TRUE(opened);
  EXPECT_NE(opened->params.bytes.find(uri), std::string::npos);
  EXPECT_NE(opened->params.bytes.find(R"("message")"), std::string::npos) << opened->params.bytes;

  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri + R"(","version":2},"contentChanges":[{"text":"<p>fine</p>\n"}]}})");
  // The project's load re-publishes the open template too, and that can come
  // first: the change's answer is the first publication without the error.
  std::optional<Message> changed;
  do {
    changed = NextOf(h, "textDocument/publishDiagnostics", uri);
    ASSERT_TRUE(changed) << "no publication without the first text's error";
  } while (changed->params.bytes.find(R"("diagnostics":[])") == std::string::npos);

  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri + R"(","version":3},"contentChanges":[{"text":"{{ name }}\n"}]}})");
  ASSERT_TRUE(NextOf(h, "textDocument/publishDiagnostics", uri));
  h.Call(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/semanticTokens/full","params":{)"
         R"("textDocument":{"uri":")" +
         uri + R"("}}})");
  const Message tokens = h.AnswerTo("7");
  std::string expected = R"({"data":[)";
  const std::vector<uint32_t> data = formatting::EncodeTemplateSemanticTokens("{{ name }}\n");
  ASSERT_FALSE(data.empty());
  for (size_t i = 0; i < data.size(); ++i) expected += (i ? "," : "") + std::to_string(data[i]);
  EXPECT_EQ(tokens.result.bytes, expected + "]}");
  // Closed right after a change, before its timer fires: nothing more is
  // published.
  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri + R"(","version":4},"contentChanges":[{"text":"<p>fine</p>\n"}]}})");
  h.Call(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" +
         uri + R"("}}})");
  h.Call(R"({"jsonrpc":"2.0","id":8,"method":"shutdown"})");
  std::vector<Message> before;
  (void)h.AnswerTo("8", &before);
  for (const Message& m : before) {
    EXPECT_FALSE(m.method == "textDocument/publishDiagnostics" &&
                 m.params.bytes.find(uri) != std::string::npos);
  }
}

TEST(ManifestSessionTest, LensesAndHoverOfAManifest) {
  Tree tree("manifest-session");
  Harness h;
  const std::string uri = tree.Uri("app/composer.json");
  h.Call(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/codeLens","params":{)"
         R"("textDocument":{"uri":")" +
         uri + R"("}}})");
  const Message lenses = h.AnswerTo("2");
  const std::string& body = lenses.result.bytes;
  EXPECT_NE(body.find("phpQuenrix.composerInstall"), std::string::npos) << body;
  EXPECT_EQ(std::count(body.begin(), body.end(), '{') - 0, 4 * 5) << body;
  // Not open: null, without asking the registry.
  h.Call(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{)"
         R"("textDocument":{"uri":")" +
         uri + R"("},"position":{"line":0,"character":3}}})");
  EXPECT_TRUE(h.AnswerTo("3").result.empty());  // null
  // Bad params of a manifest's request: the decoder's error.
  h.Call(R"({"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{)"
         R"("textDocument":{"uri":")" +
         uri + R"("},"position":{"line":"x"}}})");
  const Message bad = h.AnswerTo("4");
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->code, -32602);
}

}  // namespace
}  // namespace phpq::lsp::session
