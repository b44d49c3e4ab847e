/*
 * Reads and writes small records through the codec macros and checks where the LSP and DAP
 * dialects part ways. A field list names each member with its key and write mode, and the macro's
 * last argument decides whether a wrong kind stops the read (false) or is passed over (true).
 * ReadAs and WriteAs run a record through one dialect, and the tests compare the resulting values,
 * errors and text.
 */
#include "json/fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::json {
// Named, not anonymous: the codec macros define both directions of every
// record, and not every test uses both.
namespace fields_test {

// One field list, read and written in both dialects.
struct Sample {
  std::optional<std::string> name;
  std::vector<std::string> tags;
  std::string text;
  int64_t count = 0;
};
struct Forgiving {
  Sample inner;
};

// kWhenSet leaves a field out of the output when its value counts as unset, which differs by
// dialect; kAlways writes it even when it is 0.
#define SAMPLE_FIELDS(X)    \
  X(name, "name", kWhenSet) \
  X(tags, "tags", kWhenSet) \
  X(text, "text", kWhenSet) \
  X(count, "count", kAlways, ReadField)
PHPQ_JSON_DEFINE_CODEC(Sample, SAMPLE_FIELDS, false)
#define FORGIVING_FIELDS(X) X(inner, "inner", kAlways)
PHPQ_JSON_DEFINE_CODEC(Forgiving, FORGIVING_FIELDS, false)

// The same members as a forgiving record.
struct Loose {
  std::optional<std::string> name;
  int64_t count = 0;
};
#define LOOSE_FIELDS(X) X(name, "name", kWhenSet) X(count, "count", kWhenSet)
PHPQ_JSON_DEFINE_CODEC(Loose, LOOSE_FIELDS, true)

struct Read {
  std::optional<ReadError> error;
  std::optional<std::string> failure;
};

// Fills *v in place, so members the input doesn't set keep their earlier values, which the null
// test relies on. ExpectEnd runs before the errors are collected so that trailing bytes count too.
template <class T>
Read ReadAs(Dialect dialect, std::string_view bytes, T* v) {
  Reader r(bytes);
  ReadCtx c(r, dialect);
  ReadField(c, *v);
  r.ExpectEnd();
  return {c.FirstError(), c.failure};
}

template <class T>
std::string WriteAs(Dialect dialect, const T& v) {
  Writer w(dialect);
  WriteField(w, v);
  return w.Take();
}

TEST(RecordFieldsTest, NullKeepsOrClearsByDialect) {
  for (Dialect d : {Dialect::kLsp, Dialect::kDap}) {
    Sample s{.name = "a", .tags = {"x"}, .text = "t", .count = 3};
    EXPECT_FALSE(ReadAs(d, R"({"name":null,"tags":null,"text":null,"count":null})", &s).error);
    // LSP's null clears the optional and the vector, while DAP's leaves both alone. The plain
    // string and the integer keep their values in either dialect.
    EXPECT_EQ(s.name.has_value(), d == Dialect::kDap);
    EXPECT_EQ(s.tags.empty(), d == Dialect::kLsp);
    EXPECT_EQ(s.text, "t");
    EXPECT_EQ(s.count, 3);
  }
}

TEST(RecordFieldsTest, AStrictRecordStopsAtAWrongKindWithEachDialectsText) {
  Sample s;
  const Read lsp = ReadAs(Dialect::kLsp, R"({"count":"3"})", &s);
  ASSERT_TRUE(lsp.error);
  EXPECT_EQ(lsp.error->reason, "integer expected");
  // Offset 9 is the opening quote of the value: the brace takes 0, the quoted key 1 to 7 and the
  // colon 8.
  EXPECT_EQ(lsp.error->offset, 9u);
  EXPECT_FALSE(lsp.failure);
  const Read dap = ReadAs(Dialect::kDap, R"({"count":"3"})", &s);
  ASSERT_TRUE(dap.failure);
  EXPECT_EQ(*dap.failure, "\"count\" is not an integer");
}

TEST(RecordFieldsTest, AForgivingRecordGoesOnPastAWrongKind) {
  // LSP's general read also matches keys without case and keeps the first
  // wrong kind as a soft error; DAP's lenient read skips it silently.
  Loose lsp;
  // Under LSP, "count":true is skipped and "Count":2 then still sets the field. Under DAP neither
  // "NAME" nor "Count" matches, so count stays 0.
  const Read l = ReadAs(Dialect::kLsp, R"({"NAME":"n","count":true,"Count":2})", &lsp);
  EXPECT_EQ(lsp.name, "n");
  EXPECT_EQ(lsp.count, 2);
  ASSERT_TRUE(l.error);
  EXPECT_EQ(l.error->reason, "integer expected");
  Loose dap;
  const Read d = ReadAs(Dialect::kDap, R"({"NAME":"n","count":true,"Count":2})", &dap);
  EXPECT_FALSE(dap.name);
  EXPECT_EQ(dap.count, 0);
  EXPECT_FALSE(d.error);
  EXPECT_FALSE(d.failure);
}

TEST(RecordFieldsTest, WhenSetLeavesOutEachDialectsUnsetValues) {
  const Sample empty;
  EXPECT_EQ(WriteAs(Dialect::kLsp, empty), R"({"count":0})");
  // DAP writes the empty string that LSP leaves out. The unset optional and the empty vector are
  // omitted by both.
  EXPECT_EQ(WriteAs(Dialect::kDap, empty), R"({"text":"","count":0})");
}

TEST(RecordFieldsTest, StringsTakeEachDialectsEscapes) {
  Sample s;
  // The last \x80 is a stray continuation byte. Both dialects replace it with U+FFFD, LSP as an
  // escape and DAP as raw UTF-8.
  s.text = "<\b\f\xE2\x80\xA8\x80>";
  EXPECT_EQ(WriteAs(Dialect::kLsp, s),
            R"({"text":"\u003c\u0008\u000c\u2028\ufffd\u003e","count":0})");
  EXPECT_EQ(WriteAs(Dialect::kDap, s),
            "{\"text\":\"<\\b\\f\xE2\x80\xA8\xEF\xBF\xBD>\",\"count\":0}");
}

TEST(RecordFieldsTest, ANestedRecordReadsUnderItsOwnMode) {
  Forgiving f;
  EXPECT_TRUE(ReadAs(Dialect::kLsp, R"({"inner":{"count":"x"}})", &f).error);
  Forgiving g;
  EXPECT_TRUE(ReadAs(Dialect::kDap, R"({"inner":{"count":"x"}})", &g).failure);
}

}  // namespace fields_test
}  // namespace phpq::json
