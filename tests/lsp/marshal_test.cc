/*
 * Checks how raw JSON parameters are decoded into records and how results become JSON text. A
 * decoding test wraps a string in a message, decodes it and looks at both the returned error,
 * which is empty on success, and the fields left in the record. Two ways of reading are told
 * apart: one matches keys by exact spelling, the other ignores letter case and carries on past a
 * value of the wrong kind. Encoding tests compare the produced text exactly.
 */
#include "lsp/marshal.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/params.h"

namespace phpq::lsp {
namespace {

// Sets the title alone, so the expected JSON also shows that unset members are left out.
CodeAction Titled(std::string title) {
  CodeAction a;
  a.title = std::move(title);
  return a;
}

Message WithParams(std::string params) {
  Message m;
  m.params.bytes = std::move(params);
  return m;
}

TEST(DecodeParamsTest, MissingOrNullParamsGiveTheZeroRecord) {
  TextDocumentPositionParams p;
  // A value other than zero beforehand shows that decoding resets the record even when there is
  // nothing to read.
  p.position.line = 9;
  EXPECT_FALSE(DecodeParams<TextDocumentPositionParams>(nullptr, &p));
  EXPECT_EQ(p, TextDocumentPositionParams{});
  Message none;
  EXPECT_FALSE(DecodeParams(&none, &p));
}

TEST(DecodeParamsTest, RecordReaderMatchesKeysExactly) {
  TextDocumentPositionParams p;
  // "Position" differs from the real key only in its capital, so it is skipped without an error
  // and the position stays zero.
  const Message m = WithParams(R"({"textDocument":{"uri":"u"},"Position":{"line":3}})");
  EXPECT_FALSE(DecodeParams(&m, &p));
  EXPECT_EQ(p.text_document.uri, "u");
  EXPECT_EQ(p.position, Position{});

  const Message array = WithParams("[1]");
  const auto err = DecodeParams(&array, &p);
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("object expected"), std::string::npos) << err->message;
}

TEST(DecodeParamsTest, GeneralReaderFoldsCaseAndGoesOnAfterAWrongKind) {
  RenameParams p;
  const Message folded = WithParams(R"({"textDocument":{"uri":"u"},"NEWNAME":"n"})");
  EXPECT_FALSE(DecodeParams(&folded, &p));
  EXPECT_EQ(p.new_name, "n");

  const Message both = WithParams(R"({"newName":"exact","NewName":"folded"})");
  EXPECT_FALSE(DecodeParams(&both, &p));
  EXPECT_EQ(p.new_name, "folded");  // both match; the later value wins

  // Counted from 0, the 5 stands at byte 11: the brace, nine bytes of quoted key and the colon
  // come before it.
  const Message wrong = WithParams(R"({"newName":5,"position":{"line":2,"character":1}})");
  const auto err = DecodeParams(&wrong, &p);
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("offset 11"), std::string::npos) << err->message;
  EXPECT_EQ(p.position.line, 2);  // reading went on

  // Records inside keep their own exact reader.
  const Message nested = WithParams(R"({"position":{"LINE":2}})");
  EXPECT_FALSE(DecodeParams(&nested, &p));
  EXPECT_EQ(p.position.line, 0);

  // Syntax errors stop.
  const Message broken = WithParams(R"({"newName":"a",)");
  EXPECT_TRUE(DecodeParams(&broken, &p));
}

TEST(DecodeParamsTest, ReadsEveryParameterTable) {
  InitializeParams init;
  const Message m = WithParams(
      R"({"processId":null,"rootUri":"file:///r","workspaceFolders":[{"uri":"file:///w","name":"w"}],)"
      R"("capabilities":{"textDocument":{"completion":{"completionItem":{"labelDetailsSupport":true}}}},)"
      R"("initializationOptions":{"extensionVersion" : "1"}})");
  EXPECT_FALSE(DecodeParams(&m, &init));
  EXPECT_FALSE(init.process_id);
  EXPECT_EQ(init.root_uri, "file:///r");
  ASSERT_EQ(init.workspace_folders.size(), 1u);
  EXPECT_TRUE(init.capabilities.text_document.completion.completion_item.label_details_support);
  // The bytes stay as they were sent, with the blank before the colon, instead of being parsed and
  // written again.
  EXPECT_EQ(init.initialization_options.bytes, R"({"extensionVersion" : "1"})");

  CancelParams cancel;
  const Message c = WithParams(R"({"id":7.0})");
  EXPECT_FALSE(DecodeParams(&c, &cancel));
  EXPECT_EQ(cancel.id.bytes, "7.0");

  SignatureHelpParams sig;
  const Message s = WithParams(R"({"position":{"line":1},"context":{"bad":[}})");
  EXPECT_TRUE(DecodeParams(&s, &sig));  // a broken member is still a syntax error
  const Message s2 = WithParams(R"({"position":{"line":1},"context":5})");
  EXPECT_FALSE(DecodeParams(&s2, &sig));
  EXPECT_EQ(sig.position.line, 1);

  CodeActionParams ca;
  const Message a = WithParams(
      R"({"context":{"diagnostics":[{"code":"X","message":"m","severity":2}],"only":["quickfix"]}})");
  EXPECT_FALSE(DecodeParams(&a, &ca));
  ASSERT_EQ(ca.context.diagnostics.size(), 1u);
  EXPECT_EQ(ca.context.diagnostics[0].code.String(), "X");
  EXPECT_EQ(ca.context.only, std::vector<std::string>{"quickfix"});
}

TEST(MarshalPayloadTest, EachKindOfValue) {
  EXPECT_EQ(MarshalPayload().value(), "null");
  EXPECT_EQ(MarshalPayload(RawJson{}).value(), "null");
  EXPECT_EQ(MarshalPayload(RawJson{"[ 1 ]"}).value(), "[ 1 ]");
  EXPECT_EQ(MarshalPayload(std::vector<CodeLens>{}).value(), "[]");
  // An absent list becomes [], while an absent record further down becomes null.
  EXPECT_EQ(MarshalPayload(std::optional<std::vector<InlayHint>>{}).value(), "[]");
  EXPECT_EQ(MarshalPayload(std::vector<CodeAction>{Titled("a"), Titled("b")}).value(),
            R"([{"title":"a"},{"title":"b"}])");
  EXPECT_EQ(MarshalPayload(Position{1, 2}).value(), R"({"line":1,"character":2})");
  EXPECT_EQ(MarshalPayload(std::optional<Position>{}).value(), "null");
  // The angle bracket is escaped in a ready-made JSON value too. In the raw literal the backslash
  // is a plain character.
  EXPECT_EQ(MarshalPayload(boost::json::value{{"capabilities", {{"a", "<"}}}}).value(),
            R"({"capabilities":{"a":"\u003c"}})");
}

}  // namespace
}  // namespace phpq::lsp
