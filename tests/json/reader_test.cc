/*
 * Exercises a pull-style JSON reader whose caller steps through a text by entering arrays and
 * objects, asking for the next element or member, and consuming each value. Validate instead
 * checks a whole text in one call and returns the first error, or nothing if the text is valid. A
 * failed step leaves its error in the reader, and later steps then fail as well, so callers can
 * test for it once at the end.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

namespace phpq::json {
namespace {

struct ValidityCase {
  std::string text;
  bool valid;
};

TEST(ReaderTest, ValidatesStrictJson) {
  const ValidityCase cases[] = {
      {"null", true},
      {" {\"a\" : [1, -0, 2.5e+3, true, false, null, \"x\"]} \n", true},
      {"\"\\u00e9\\ud83d\\ude00\\/\"", true},
      {"\"caf\xc3\xa9\"", true},
      {"", false},
      {"   ", false},
      {"\xef\xbb\xbfnull", false},  // byte-order mark
      {"[1,]", false},              // trailing comma
      {"{\"a\":1,}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"1e", false},
      {".5", false},
      {"+1", false},
      {"nul", false},
      {"[1 2]", false},
      {"{\"a\" 1}", false},
      {"{1:2}", false},
      {"\"\\x\"", false},
      {"\"a\tb\"", false},              // raw control character
      {"\"\xc3\"", false},              // cut-off sequence
      {"\"\xc0\xaf\"", false},          // overlong
      {"\"\xed\xa0\x80\"", false},      // encoded surrogate
      {"\"\xf4\x90\x80\x80\"", false},  // above U+10FFFF
      {"1 2", false},
      {"{} x", false},
      {"[", false},
      {"\"abc", false},
  };
  // Texts expected to be valid are also given to Boost.JSON, which guards against a wrong entry in
  // the table. Invalid ones aren't compared.
  for (const auto& c : cases) {
    const auto err = Validate(c.text);
    EXPECT_EQ(!err.has_value(), c.valid) << c.text << (err ? ": " + err->reason : "");
    if (c.valid) {
      boost::system::error_code ec;
      boost::json::parse(c.text, ec);
      EXPECT_FALSE(ec) << "oracle rejects " << c.text;
    }
  }
}

TEST(ReaderTest, ReportsTheFirstErrorWithItsOffset) {
  const auto err = Validate("[1, 2, x]");
  ASSERT_TRUE(err);
  // Offsets are zero-based and point at the offending byte: x is at 7, and the stray 7 of the
  // second text is at 4, after the two spaces.
  EXPECT_EQ(err->offset, 7u);
  const auto trailing = Validate("{}  7");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->offset, 4u);
}

TEST(ReaderTest, DeepNestingCostsNoStackWhenSkippedButHitsTheDepthLimitWhenEntered) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(Validate(deep));
  // RawValue passes over all 200000 bytes as one value, without entering the arrays, so the depth
  // limit doesn't apply.
  Reader raw(deep);
  EXPECT_EQ(raw.RawValue().size(), deep.size());

  // The nesting must exceed kMaxDepth. Otherwise the loop would stop at the innermost bracket and
  // not at the limit.
  const std::string nested = std::string(600, '[') + std::string(600, ']');
  Reader r(nested);
  int entered = 0;
  while (r.BeginArray()) ++entered;
  EXPECT_EQ(entered, Reader::kMaxDepth);
  ASSERT_TRUE(r.error());
  EXPECT_EQ(r.error()->reason, "nested too deeply");
}

// A number one past INT64_MAX is refused, not wrapped, and 1.0 and 1e0 are refused although their
// values are whole. The value column matters only where ok is true.
TEST(ReaderTest, IntegersAreIntegerLiteralsWithinInt64) {
  const struct {
    std::string text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"7", true, 7},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"1.0", false, 0},
      {"1e0", false, 0},
      {"\"1\"", false, 0},
      {"true", false, 0},
  };
  for (const auto& c : cases) {
    Reader r(c.text);
    int64_t v = 0;
    EXPECT_EQ(r.ReadInt64(&v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// A lone surrogate escape (what JSON.stringify writes for half a pair) reads
// as U+FFFD; a whole pair is still one character.
TEST(ReaderTest, LoneSurrogateEscapesReadAsReplacementCharacters) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {R"("\ud800")", fffd},
      {R"("\udc00")", fffd},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("a\ud83d")", "a" + fffd},
      {R"("\ud83d\ud83d\ude00")", fffd + "\xf0\x9f\x98\x80"},
      {R"("\ude00\ud83d")", fffd + fffd},
      {R"("\ud83d\n")", fffd + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Validate(c.text)) << c.text;
    Reader r(c.text);
    std::string s;
    ASSERT_TRUE(r.ReadString(&s)) << c.text;
    EXPECT_EQ(s, c.want) << c.text;
    EXPECT_TRUE(r.ExpectEnd());
  }
  EXPECT_TRUE(Validate(R"("\ud800\u00zz")"));  // the escape after it is still checked
}

TEST(ReaderTest, WalksObjectsWithUnescapedKeysAndRawValues) {
  Reader r(R"({"a\u0062" : { "x" : [ 1 , 2 ] } , "s":"q\"\n", "n":null})");
  ASSERT_TRUE(r.BeginObject());
  std::string key;
  ASSERT_TRUE(r.NextMember(&key));
  EXPECT_EQ(key, "ab");
  // The raw value drops the white space around it but keeps the spacing inside. It also consumes
  // the value, so that the next NextMember finds the comma.
  EXPECT_EQ(r.RawValue(), R"({ "x" : [ 1 , 2 ] })");
  ASSERT_TRUE(r.NextMember(&key));
  EXPECT_EQ(key, "s");
  std::string s;
  ASSERT_TRUE(r.ReadString(&s));
  EXPECT_EQ(s, "q\"\n");
  ASSERT_TRUE(r.NextMember(&key));
  EXPECT_TRUE(r.ReadNull());
  EXPECT_FALSE(r.NextMember(&key));
  EXPECT_TRUE(r.ExpectEnd());
}

TEST(ReaderTest, FirstErrorSticks) {
  Reader r("[x, 1]");
  ASSERT_TRUE(r.BeginArray());
  // NextElement succeeds because something follows the bracket; x is rejected only when it is
  // read. After that the valid 1 is out of reach, and the error stays at offset 1.
  ASSERT_TRUE(r.NextElement());
  int64_t v = 0;
  EXPECT_FALSE(r.ReadInt64(&v));
  EXPECT_FALSE(r.NextElement());
  EXPECT_EQ(r.Peek(), Kind::kInvalid);
  ASSERT_TRUE(r.error());
  EXPECT_EQ(r.error()->offset, 1u);
}

}  // namespace
}  // namespace phpq::json
