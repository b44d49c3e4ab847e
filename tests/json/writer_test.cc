/*
 * Builds JSON text piece by piece and compares the bytes with the expected output. The writer
 * tracks nesting itself, so callers give keys and values and never commas. Strings are escaped on
 * the way in, and the text is read back where a test needs proof that it is well formed.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "json/reader.h"
#include "json/value.h"

namespace phpq::json {
namespace {

TEST(WriterTest, EscapesAsEditorsExpect) {
  // Malformed UTF-8 is replaced byte by byte: the cut-off \xe2\x82 gives two replacements and the
  // encoded surrogate three. The explicit length on the NUL row keeps it from being an empty
  // string.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x01\x08\x0c\x1f", 4), "\"\\u0001\\u0008\\u000c\\u001f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"<a>&", "\"\\u003ca\\u003e\\u0026\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a\xff"
       "b",
       "\"a\\ufffdb\""},
      {"\xc3", "\"\\ufffd\""},
      {"\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"/\x7f", "\"/\x7f\""},
  };
  for (const auto& c : cases) {
    Writer w;
    w.String(c.in);
    EXPECT_EQ(w.bytes(), c.out);
    EXPECT_FALSE(Validate(w.bytes())) << w.bytes();
  }
}

TEST(WriterTest, PlacesCommasAndWritesNoWhiteSpace) {
  Writer w;
  w.BeginObject();
  w.Key("a");
  w.BeginArray();
  w.Int(1);
  w.BeginObject();
  w.EndObject();
  // Raw gets its comma like any other value, but its bytes are copied unchanged, so the spaces in
  // the expected text are its own.
  w.Raw("{ \"x\" : 1 }");
  w.Null();
  w.EndArray();
  w.Key("b");
  w.Bool(false);
  w.EndObject();
  EXPECT_EQ(w.bytes(), R"({"a":[1,{},{ "x" : 1 },null],"b":false})");
}

// Large and small values are written out in full, 1e21 with all its zeros, and negative zero loses
// its sign.
TEST(WriterTest, DoublesInShortestFormWithoutExponent) {
  const struct {
    double in;
    std::string out;
  } cases[] = {
      {1.5, "1.5"},
      {1000, "1000"},
      {0.1, "0.1"},
      {-0.0, "0"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {2.5, "2.5"},
      {-3, "-3"},
  };
  for (const auto& c : cases) {
    Writer w;
    w.Double(c.in);
    EXPECT_EQ(w.bytes(), c.out);
  }
  // JSON has no NaN, so null stands in for it.
  Writer nan;
  nan.Double(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.bytes(), "null");
}

TEST(WriterTest, GenericValuesRoundTrip) {
  const boost::json::value v = boost::json::parse(R"({"k":[1,2.5,"<s>",null,true,{}]})");
  Writer w;
  WriteValue(w, v);
  EXPECT_EQ(w.bytes(), R"({"k":[1,2.5,"\u003cs\u003e",null,true,{}]})");
  Reader r(w.bytes());
  const boost::json::value back = ReadValue(r);
  // Must hold before the lookups below, since at() throws when the key or index is missing.
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(back.at("k").at(0).kind(), boost::json::kind::double_);  // numbers read as doubles
  EXPECT_EQ(back.at("k").at(2).as_string(), "<s>");
}

}  // namespace
}  // namespace phpq::json
