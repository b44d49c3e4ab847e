/*
 * Pins the edge cases of the text helpers: ASCII-only folding and trimming next to their Unicode
 * counterparts, UTF-8 and UTF-16 lengths, quoting for display, and a character-by-character quote
 * tracker. Non-ASCII input is mostly spelled as byte escapes, so that the exact bytes, broken
 * sequences included, are visible.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/quote_tracker.h"
#include "base/utf8.h"

namespace phpq::base {
namespace {

TEST(TextTest, AsciiFoldTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLowerText("ArrayAccess\xC3\x84Z"), "arrayaccess\xC3\x84z");
  EXPECT_TRUE(HasAsciiUpper("aB"));
  EXPECT_FALSE(HasAsciiUpper("ab\xC3\x84"));
  EXPECT_TRUE(EqualsAsciiFold("StdClass", "stdclass"));
  EXPECT_FALSE(EqualsAsciiFold("StdClass", "stdclas"));
  EXPECT_FALSE(EqualsAsciiFold("\xC3\x84", "\xC3\xA4"));  // Ä and ä: not ASCII
  EXPECT_TRUE(StartsWithAsciiFold("ARRAY<int>", "array"));
  EXPECT_FALSE(StartsWithAsciiFold("arr", "array"));
  EXPECT_TRUE(EndsWithAsciiFold("Foo.PHP", ".php"));
  EXPECT_FALSE(EndsWithAsciiFold("php", ".php"));
}

TEST(TextTest, PrefixHelpers) {
  EXPECT_TRUE(StartsWithAny("@psalm-param", {"@phpstan-", "@psalm-"}));
  EXPECT_FALSE(StartsWithAny("@param", {"@phpstan-", "@psalm-"}));
  std::string_view text = "\\Foo\\Bar";
  // Success moves the view past one prefix; failure leaves it as it was, so the caller can go on
  // to try another prefix.
  EXPECT_TRUE(ConsumePrefix(&text, "\\"));
  EXPECT_EQ(text, "Foo\\Bar");
  EXPECT_FALSE(ConsumePrefix(&text, "\\"));
  EXPECT_EQ(text, "Foo\\Bar");
}

TEST(TextTest, Trims) {
  EXPECT_EQ(TrimAsciiSpace(" \t\r\n\f\vint \n"), "int");
  EXPECT_EQ(TrimAsciiSpace(" \t "), "");
  EXPECT_EQ(TrimAsciiSpace("\xC2\xA0x"), "\xC2\xA0x");  // U+00A0 is not ASCII space
  EXPECT_EQ(TrimSpace("\xC2\xA0x\xE3\x80\x80"), "x");   // but Unicode space
  EXPECT_EQ(TrimBytes("'quoted'", "'\""), "quoted");
  EXPECT_EQ(TrimBytes("''", "'"), "");
  // The second argument is a set of bytes, not a string to match: both stars and the space go, in
  // whatever order they come.
  EXPECT_EQ(TrimLeftBytes("** x *", "* "), "x *");
  EXPECT_EQ(TrimRightBytes("** x *", "* "), "** x");
}

TEST(TextTest, Utf8FoldAndUtf16Length) {
  EXPECT_TRUE(EqualFold("Straße", "STRASSE") == false);  // simple folding only
  EXPECT_TRUE(EqualFold("ÄÖÜ", "äöü"));
  // U+212A, the Kelvin sign, folds to k. The literal is split because the "e" of "elvin" would
  // otherwise be read as another digit of the \xAA escape.
  EXPECT_TRUE(EqualFold("Kelvin",
                        "\xE2\x84\xAA"
                        "elvin"));
  EXPECT_FALSE(EqualFold("ab", "abc"));
  // The units are 1 + 1 + 1 + 2: a character beyond U+FFFF takes a surrogate pair. Below, two
  // invalid bytes count one unit each.
  EXPECT_EQ(Utf16Length("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), 5);  // a ä € 😀
  EXPECT_EQ(Utf16Length("\xFF\xFE"), 2);
  EXPECT_EQ(ValidRuneLength("\xE2\x82\xAC", 0), 3u);
  EXPECT_EQ(ValidRuneLength("\xE2\x82", 0), 0u);
  EXPECT_EQ(ValidRuneLength("a", 0), 1u);
}

TEST(TextTest, QuotedTextEscapesWhatDoesNotPrint) {
  // The control-byte case passes its length of 3, since a view built from the bare literal would
  // end at the leading zero byte.
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},  // valid UTF-8 kept
      {"\xff\xc3", R"("\xff\xc3")"},  // a stray byte and a cut sequence
  };
  for (const Case& c : cases) EXPECT_EQ(QuotedText(c.in), c.want) << c.in;
}

TEST(QuoteTrackerTest, FollowsQuotesAndEscapes) {
  const std::string_view text = R"(a'b\'c'd"e"f)";
  std::string inside;
  QuoteTracker q;
  for (char c : text) inside += q.Inside(c) ? 'q' : '.';
  // The quote characters count as inside, opening and closing alike; the escaped quote does not
  // close the text, and the one after c does.
  EXPECT_EQ(inside, ".qqqqqq.qqq.");
  EXPECT_FALSE(q.Open());
  q.Inside('"');
  EXPECT_TRUE(q.Open());
  q.Reset();
  EXPECT_FALSE(q.Open());
}

}  // namespace
}  // namespace phpq::base
