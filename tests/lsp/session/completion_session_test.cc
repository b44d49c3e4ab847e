/*
 * Sends completion requests straight to the session handlers and reads the answers back over the
 * harness's pipes. Params of the wrong shape are answered with an error, while absent params and a
 * document outside the projects get a complete, empty list.
 */
#include <gtest/gtest.h>

#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

using testing::Harness;
using testing::Tree;

TEST(CompletionSessionTest, BadParamsAreAnErrorNoParamsTheEmptyList) {
  Tree tree("completion");
  Harness h;
  // The line is a string where the protocol wants a number, and no textDocument is named.
  h.Call(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/completion",)"
         R"("params":{"position":{"line":"x","character":0}}})");
  Message m = h.AnswerTo("1");
  ASSERT_TRUE(m.error);
  EXPECT_EQ(m.error->code, kInvalidParams);
  h.Call(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/completion"})");
  m = h.AnswerTo("2");
  EXPECT_FALSE(m.error);
  EXPECT_EQ(m.result.bytes, R"({"isIncomplete":false,"items":[]})");
  // A file of no project answers the empty list as well.
  h.Call(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/completion","params":{)"
         R"("textDocument":{"uri":")" +
         tree.Uri("multi/notes.txt") + R"("},"position":{"line":0,"character":2}}})");
  m = h.AnswerTo("3");
  EXPECT_FALSE(m.error);
  EXPECT_EQ(m.result.bytes, R"({"isIncomplete":false,"items":[]})");
}

}  // namespace
}  // namespace phpq::lsp::session
