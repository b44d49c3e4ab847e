// The publishDiagnostics notification written straight into its body
// against the protocol records' marshal of the same list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/marshal.h"
#include "lsp/session/document_handlers.h"

namespace phpq::lsp::session {
namespace {

// Builds the expected body the long way: each diagnostic goes through ToProtocol, the params are
// marshalled on their own, and those bytes become the params of a Message without an id, which is
// marshalled in turn.
std::string ThroughRecords(const std::string& uri,
                           const std::vector<diagnostics::DocumentDiagnostic>& list) {
  PublishDiagnosticsParams params;
  params.uri = uri;
  // Engages the optional list before the loop, so that an empty input is still a present, empty
  // list and not a missing one.
  params.diagnostics.emplace();
  for (const auto& d : list) params.diagnostics->push_back(ToProtocol(d));
  auto payload = MarshalPayload(params);
  EXPECT_TRUE(payload.has_value());
  Message m;
  m.jsonrpc = "2.0";
  m.method = std::string(kPublishDiagnosticsMethod);
  m.params.bytes = *payload;
  auto body = MarshalJSON(m);
  EXPECT_TRUE(body.has_value());
  return *body;
}

// The end lies on the line after the start: Make(3, 4, 9, ...) covers 3:4 to 4:9.
diagnostics::DocumentDiagnostic Make(int64_t line, int64_t from, int64_t to, int64_t severity,
                                     std::string code, std::string source, std::string message,
                                     std::vector<int64_t> tags = {}) {
  diagnostics::DocumentDiagnostic d;
  d.start = {line, from};
  d.end = {line + 1, to};
  d.severity = severity;
  d.code = std::move(code);
  d.source = std::move(source);
  d.message = std::move(message);
  d.tags = std::move(tags);
  return d;
}

TEST(PublishMessageTest, SameBytesAsTheRecordsMarshal) {
  const struct {
    std::string uri;
    std::vector<diagnostics::DocumentDiagnostic> list;
  } cases[] = {
      {"file:///p/a.php", {}},
      {"file:///p/a%20b.php", {Make(0, 0, 1, 1, "", "", "")}},
      {"file:///p/ä.php",
       {Make(3, 4, 9, 2, "PhpUnusedLocalVariableInspection", "phpQuenrix", "Unused '$x'", {1}),
        Make(120000, 0, 2147483647, 4, "code", "", "deprecated", {1, 2}),
        Make(7, 1, 1, 0, "", "src", "no code")}},
      // Escapes: quotes, backslashes, control characters, < > &, U+2028 and
      // a byte that is no UTF-8.
      {"file:///p/\"q\"\\<&>.php",
       {Make(1, 2, 3, 3, "a\"b", "s\\t", "line\nnext\ttab\x01<b>&amp; \xe2\x80\xa8 bad \xff end",
             {})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // The comparison is byte for byte, so member order, left-out members and escapes must all
    // agree. A change to how the records marshal has to be made in the direct writer as well.
    EXPECT_EQ(PublishDiagnosticsMessage(c.uri, c.list), ThroughRecords(c.uri, c.list));
  }
}

}  // namespace
}  // namespace phpq::lsp::session
