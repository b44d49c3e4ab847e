/*
 * Checks the JSON form of the protocol records in both directions. Records built in C++ are
 * written and compared byte for byte, since member order, left-out members and the difference
 * between null and an empty list are all part of the result. In the other direction, JSON text
 * goes through a codec found by the record's name and is written back, so one table covers
 * reading, defaults and errors. A separate case looks at what a failed read reports and leaves
 * behind.
 */
#include "lsp/records.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/marshal.h"
#include "lsp/record_table.h"

namespace phpq::lsp {
namespace {

CodeAction Titled(std::string title) {
  CodeAction a;
  a.title = std::move(title);
  return a;
}

CompletionItem Labelled(std::string label) {
  CompletionItem item;
  item.label = std::move(label);
  return item;
}

// A failed write is recorded and yields an empty string, so the caller's comparison fails too, and
// an empty result is never dereferenced.
template <class T>
std::string Json(const T& v) {
  auto out = MarshalJSON(v);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

TEST(RecordsTest, WritesGoldenBytesForEachState) {
  // A missing version is written as null and not left out, and 0 is a version like any other.
  OptionalVersionedTextDocumentIdentifier no_version{"file:///a", std::nullopt};
  EXPECT_EQ(Json(no_version), R"({"uri":"file:///a","version":null})");
  EXPECT_EQ(Json(OptionalVersionedTextDocumentIdentifier{"u", 0}), R"({"uri":"u","version":0})");

  // Here a missing member disappears instead: no range, no key.
  EXPECT_EQ(Json(TextDocumentContentChangeEvent{std::nullopt, "x"}), R"({"text":"x"})");
  EXPECT_EQ(Json(WorkspaceEdit{}), "{}");

  WorkspaceEdit edit;
  // The map value has its own two states: no list is written as null, an empty list as []. The
  // keys come out sorted, so a precedes b although it was added later.
  edit.changes["file:///b"] = std::nullopt;
  edit.changes["file:///a"] = std::vector<TextEdit>{};
  EXPECT_EQ(Json(edit), R"({"changes":{"file:///a":[],"file:///b":null}})");

  // Absent diagnostics and an empty list must stay distinct: null in one case, [] in the other.
  EXPECT_EQ(Json(PublishDiagnosticsParams{"u", std::nullopt}), R"({"uri":"u","diagnostics":null})");
  EXPECT_EQ(Json(PublishDiagnosticsParams{"u", std::vector<Diagnostic>{}}),
            R"({"uri":"u","diagnostics":[]})");

  InlayHint hint;
  hint.label = "x:";
  EXPECT_EQ(Json(hint), R"({"position":{"line":0,"character":0},"label":"x:"})");
  hint.kind = 2;
  hint.padding_right = true;
  // The spaces around the colon are there to show that raw data is copied through as it stands;
  // parsed and written anew, it would lose them.
  hint.data.bytes = R"({"k" : 1})";
  EXPECT_EQ(Json(hint),
            R"({"position":{"line":0,"character":0},"label":"x:","kind":2,"paddingRight":true,)"
            R"("data":{"k" : 1}})");

  // The parent has no detail and one child, the child a detail and no children, so each optional
  // member is seen once written and once left out.
  DocumentSymbol sym{"A", "", 5, {}, {}, {DocumentSymbol{"b", "d", 6, {}, {}, {}}}};
  const std::string r0 = R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}})";
  EXPECT_EQ(Json(sym), R"({"name":"A","kind":5,"range":)" + r0 + R"(,"selectionRange":)" + r0 +
                           R"(,"children":[{"name":"b","detail":"d","kind":6,"range":)" + r0 +
                           R"(,"selectionRange":)" + r0 + "}]}");

  EXPECT_EQ(Json(Message{}), R"({"jsonrpc":""})");
  Message present_empty_id;
  // Three states are possible for an id: absent writes no member, as above, present without bytes
  // writes null, and otherwise the bytes are written.
  present_empty_id.id = RawJson{};
  EXPECT_EQ(Json(present_empty_id), R"({"jsonrpc":"","id":null})");

  EXPECT_EQ(Json(Titled("Fix")), R"({"title":"Fix"})");
  DocumentChange kind_only;
  kind_only.kind = "create";
  EXPECT_EQ(Json(kind_only), R"({"kind":"create"})");
  EXPECT_EQ(Json(DocumentChange{}), "{}");

  CompletionItem item;
  // kind is written even when it is 0, while preselect appears only once it is true.
  item.label = "a";
  EXPECT_EQ(Json(item), R"({"label":"a","kind":0})");
  item.preselect = true;
  EXPECT_EQ(Json(item), R"({"label":"a","kind":0,"preselect":true})");

  CompletionParams cp;
  EXPECT_EQ(Json(cp), R"({"context":{"triggerKind":0},"textDocument":{"uri":""},)"
                      R"("position":{"line":0,"character":0}})");

  DidChangeTextDocumentParams absent;
  DidChangeTextDocumentParams empty;
  // emplace() makes the list present but empty, which turns null into [].
  empty.content_changes.emplace();
  EXPECT_EQ(Json(absent), R"({"textDocument":{"uri":"","version":0},"contentChanges":null})");
  EXPECT_EQ(Json(empty), R"({"textDocument":{"uri":"","version":0},"contentChanges":[]})");

  CompletionList list{false, std::vector<CompletionItem>{Labelled("a"), Labelled("b")}};
  EXPECT_EQ(Json(list),
            R"({"isIncomplete":false,"items":[{"label":"a","kind":0},{"label":"b","kind":0}]})");
  EXPECT_EQ(Json(CompletionList{}), R"({"isIncomplete":false,"items":null})");

  // The less-than sign inside an argument string is written as an escape, so the output never
  // holds it literally.
  Command cmd{"T", "phpQuenrix.x", {boost::json::value(1), boost::json::value("<")}};
  EXPECT_EQ(Json(cmd), R"({"title":"T","command":"phpQuenrix.x","arguments":[1,"\u003c"]})");
}

// Reads `in` as the named record and writes it back.
struct RoundTripCase {
  std::string record;
  std::string in;
  std::string out;  // empty: a read error is expected
};

// Numbers used as diagnostic codes become strings in shortest form: 1.50 gives "1.5" and 1e3 gives
// "1000". Booleans, arrays, objects and 1e400, which fits no double, give an empty code, while
// broken JSON is still an error. A message id keeps its exact text instead, so 7.0 and 1e400 come
// back unchanged, and a null id counts as absent.
TEST(RecordsTest, ReadsAndWritesBack) {
  // Integers must be written as integers: 1.0 and 1e0 are refused. 9223372036854775808 is one
  // above the 64-bit maximum and fails, while the same digits with a minus sign are the minimum
  // and pass. Keys match after their escapes are decoded but with exact case, so Line is ignored.
  // Of two equal keys the later wins, and null leaves the default value.
  const RoundTripCase cases[] = {
      {"Position", R"({"line":1,"character":2})", R"({"line":1,"character":2})"},
      {"Position", R"({"line":1.0})", ""},
      {"Position", R"({"line":1e0})", ""},
      {"Position", R"({"line":"1"})", ""},
      {"Position", R"({"line":9223372036854775808})", ""},
      {"Position", R"({"line":-9223372036854775808})",
       R"({"line":-9223372036854775808,"character":0})"},
      {"Position", R"({"l\u0069ne":4,"Line":5,"extra":{"a":[1,{"b":[]}]}})",
       R"({"line":4,"character":0})"},
      {"Position", R"({"line":1,"line":2})", R"({"line":2,"character":0})"},
      {"Position", R"({"line":null,"character":3})", R"({"line":0,"character":3})"},
      {"Position", "null", R"({"line":0,"character":0})"},
      {"Position", "", ""},
      {"Position", "{} {}", ""},
      {"Position", "[]", ""},
      {"TextDocumentContentChangeEvent", R"({"range":null,"text":"t"})", R"({"text":"t"})"},
      {"OptionalVersionedTextDocumentIdentifier", R"({"uri":"u","version":null})",
       R"({"uri":"u","version":null})"},
      {"WorkspaceEdit", R"({"changes":{}})", "{}"},
      {"WorkspaceEdit", R"({"changes":{"u":null}})", R"({"changes":{"u":null}})"},
      {"Diagnostic", R"({"severity":1,"message":"m","tags":[null,2]})",
       R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
       R"("severity":1,"message":"m","tags":[0,2]})"},
      {"Diagnostic", R"({"severity":1.0})", ""},
      {"Diagnostic", R"({"severity":"1"})", ""},
      {"Diagnostic", R"({"Severity":3,"message":"","code":42})",
       R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
       R"("severity":0,"code":"42","message":""})"},
      {"DiagnosticCode", "42", R"("42")"},
      {"DiagnosticCode", "1.50", R"("1.5")"},
      {"DiagnosticCode", "1e3", R"("1000")"},
      {"DiagnosticCode", "true", R"("")"},
      {"DiagnosticCode", R"({"a":[1]})", R"("")"},
      {"DiagnosticCode", "[1,2]", R"("")"},
      {"DiagnosticCode", R"("UndefinedMethod")", R"("UndefinedMethod")"},
      {"DiagnosticCode", "1e400", R"("")"},
      {"DiagnosticCode", "[1,", ""},
      {"CodeLens", R"({"range":{},"data":{ "a" : [ [1] , [] ] }})",
       R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
       R"("data":{ "a" : [ [1] , [] ] }})"},
      {"CompletionList", R"({"items":null})", R"({"isIncomplete":false,"items":[]})"},
      {"CompletionList", "null", R"({"isIncomplete":false,"items":null})"},
      {"CompletionList", R"({"isIncomplete":null,"items":[null]})",
       R"({"isIncomplete":false,"items":[{"label":"","kind":0}]})"},
      {"Message", R"({"jsonrpc":"2.0","id":7,"method":"m"})",
       R"({"jsonrpc":"2.0","id":7,"method":"m"})"},
      {"Message", R"({"id":"7"})", R"({"jsonrpc":"","id":"7"})"},
      {"Message", R"({"id":7.0})", R"({"jsonrpc":"","id":7.0})"},
      {"Message", R"({"id":1e400})", R"({"jsonrpc":"","id":1e400})"},
      {"Message", R"({"id":null,"params":null})", R"({"jsonrpc":""})"},
      {"Message", R"({"params":{ "x" : 1 }})", R"({"jsonrpc":"","params":{ "x" : 1 }})"},
      {"Message", R"({"error":{"code":-32601,"message":"m"}})",
       R"({"jsonrpc":"","error":{"code":-32601,"message":"m"}})"},
      {"Message", R"({"method":5})", ""},
      {"Command", R"({"title":"t","command":"c","arguments":[1,{"a":2},"s",null]})",
       R"({"title":"t","command":"c","arguments":[1,{"a":2},"s",null]})"},
  };
  for (const auto& c : cases) {
    const RecordCodec* codec = FindRecordCodec(c.record);
    // Fatal, because the codec is used two lines below; a misspelt record name ends the test here.
    ASSERT_NE(codec, nullptr) << c.record;
    std::string out;
    const auto err = codec->round_trip(c.in, &out);
    // An empty expectation can stand for an error because a successful write is never empty: even
    // an empty code is written as two quotes.
    if (c.out.empty()) {
      EXPECT_TRUE(err.has_value()) << c.record << " " << c.in << " gave " << out;
    } else {
      // The message after an expectation is built only when it fails, so the error is read here
      // only if there is one.
      EXPECT_FALSE(err.has_value()) << c.record << " " << c.in << ": " << err->reason;
      EXPECT_EQ(out, c.out) << c.record << " " << c.in;
    }
  }
}

TEST(RecordsTest, WrongKindErrorCarriesOffsetAndReason) {
  Diagnostic d;
  const auto err = ReadRecord(R"({"message":"m", "severity":1.5})", &d);
  ASSERT_TRUE(err);
  // The offset is that of the offending value. The message member with its comma takes bytes 1 to
  // 14, the space is 15, the key 16 to 25 and the colon 26, so 1.5 begins at 27.
  EXPECT_EQ(err->offset, 27u);
  // A failed read does not roll back: members before the error keep what was read, so a caller
  // must not take a filled record for a successful read.
  EXPECT_EQ(d.message, "m");  // read so far
}

TEST(RecordsTest, EmptyDiagnosticsIsAPresentEmptyList) { EXPECT_TRUE(EmptyDiagnostics().empty()); }

}  // namespace
}  // namespace phpq::lsp
