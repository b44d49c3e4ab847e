#include "lsp/text_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/line_table.h"
#include "base/utf8.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp {
namespace {

// "a", an emoji (4 bytes, 2 units), "b".
const std::string kEmoji =
    "a\xF0\x9F\x98\x80"
    "b";

TEST(Utf16ColumnTest, Table) {
  struct Case {
    std::string text;
    int64_t offset;
    int64_t column;
  } cases[] = {
      {"", 3, 0},
      {"abc", 0, 0},
      {"abc", -1, 0},
      {"ab\ncd", 3, 0},             // right after a line feed
      {"\xC3\xA9x", 2, 1},          // after a two-byte character
      {"\xF0\x9F\x98\x80x", 4, 2},  // after a four-byte character
      {"\xE2\x82\xAC", 1, 1},       // inside a character counts it whole
      {"abc", 99, 3},               // past the end: the end
      {"a\x80"
       "b",
       3, 3},               // a stray continuation byte is a character of one unit
      {"\xF8xyz", 4, 4},    // so is a byte that leads no sequence
      {"\xE2\x82x", 3, 3},  // and each byte of a truncated sequence
      {"ab\r\ncd", 3, 3},   // the carriage return of a pair is a column of its line
      {"ab\rcd", 3, 0},     // a lone carriage return ends the line
      {kEmoji, 5, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16Column(c.text, c.offset), c.column) << c.text << " @" << c.offset;
  }
}

TEST(OffsetAtTest, Table) {
  struct Case {
    std::string text;
    int64_t line;
    int64_t character;
    int64_t offset;
  } cases[] = {
      {kEmoji, 0, 1, 1},
      {kEmoji, 0, 2, 1},  // inside the surrogate pair: rounds down
      {kEmoji, 0, 3, 5},
      {kEmoji, 0, 99, 6},
      {"ab\ncd", 5, 0, 5},    // a line past the last: the length
      {"ab\ncd\n", 2, 0, 6},  // the last line feed ends the text
      {"ab\ncd", 0, 9, 2},    // past the line's end: its line feed
      {"ab\r\ncd", 0, 9, 2},  // or its carriage return
      {"ab\ncd", 1, 1, 4},
      {"ab\ncd", -3, 1, 1},
      {"ab", 0, -1, 0},
      {"a\xF0\x9F", 0, 9, 3},  // a truncated character at the end stops there
      {"ab\rcd", 1, 1, 4},     // a lone carriage return ends the line
      {"ab\r\ncd", 1, 0, 4},   // a pair ends it once
      {"a\x80"
       "b",
       0, 2, 2},  // a stray byte is one unit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OffsetAt(c.text, c.line, c.character), c.offset)
        << c.text << " " << c.line << ":" << c.character;
  }
}

TextDocumentContentChangeEvent Ranged(int64_t l1, int64_t c1, int64_t l2, int64_t c2,
                                      std::string text) {
  return {Range{{l1, c1}, {l2, c2}}, std::move(text)};
}

TEST(ApplyContentChangesTest, Rules) {
  EXPECT_EQ(ApplyContentChanges("abc", {}), "abc");
  // Full-text changes: the last one counts; a ranged one after it edits it.
  EXPECT_EQ(ApplyContentChanges("abc", {{std::nullopt, "x"}, {std::nullopt, "yz"}}), "yz");
  EXPECT_EQ(ApplyContentChanges("abc", {{std::nullopt, "xy"}, Ranged(0, 1, 0, 2, "Q")}), "xQ");
  // A reversed range is applied swapped.
  EXPECT_EQ(ApplyContentChanges("abcdef", {Ranged(0, 4, 0, 1, "-")}), "a-ef");
  // Pasting the whole buffer at the start is an edit like any other.
  EXPECT_EQ(ApplyContentChanges("abc", {Ranged(0, 0, 0, 0, "abc")}), "abcabc");
  EXPECT_EQ(ApplyContentChanges("abc", {Ranged(0, 1, 0, 1, "abc")}), "aabcbc");
  // Changes apply in order, each to the text the one before made.
  EXPECT_EQ(ApplyContentChanges("ab\ncd", {Ranged(1, 0, 1, 0, ">"), Ranged(0, 2, 1, 0, "")}),
            "ab>cd");
  // Past a line's end and past the text.
  EXPECT_EQ(ApplyContentChanges("ab\r\ncd", {Ranged(0, 9, 0, 9, "!")}), "ab!\r\ncd");
  EXPECT_EQ(ApplyContentChanges("ab", {Ranged(7, 0, 9, 0, "!")}), "ab!");
}

// A reference editor over a UTF-16 string, as the editor's client libraries
// apply changes: the bytes decode strictly, each byte that starts no valid
// sequence as U+FFFD, and lines end at "\n", "\r\n" and a lone "\r".
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      const size_t want = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t v = b & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
      size_t k = 1;
      while (k < want && i + k < s.size() &&
             (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) {
        v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        ++k;
      }
      const char32_t min = want == 2 ? 0x80 : want == 3 ? 0x800 : 0x10000;
      if (k == want && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) cp = v, n = want;
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

size_t ReferenceOffset(const std::u16string& s, int64_t line, int64_t character) {
  size_t pos = 0;
  for (int64_t l = 0; l < line; ++l) {
    while (pos < s.size() && s[pos] != u'\n' && s[pos] != u'\r') ++pos;
    if (pos == s.size()) return s.size();
    pos += s[pos] == u'\r' && pos + 1 < s.size() && s[pos + 1] == u'\n' ? 2 : 1;
  }
  size_t end = pos;
  while (end < s.size() && s[end] != u'\n' && s[end] != u'\r') ++end;
  size_t at = pos + static_cast<size_t>(std::max<int64_t>(character, 0));
  if (at > end) at = end;
  if (at > pos && at < s.size() && s[at] >= 0xDC00 && s[at] < 0xE000) --at;
  return at;
}

TEST(ApplyContentChangesTest, RandomEditsMatchUtf16Reference) {
  const std::vector<std::string> pieces = {
      "a", "z", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\r\n", "\r"};
  // A file read from disk may also hold bytes that are no character: the
  // editor shows each as one, and the stored text keeps them. What the editor
  // sends is always valid.
  const std::vector<std::string> invalid = {"\x80", "\xFF", "\xE2\x82", "\xF0\x9F"};
  std::mt19937 rng(1234);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto random_text = [&](size_t max, bool with_invalid = false) {
    std::string t;
    for (size_t n = pick(max + 1); n > 0; --n) {
      t += with_invalid && pick(4) == 0 ? invalid[pick(invalid.size())]
                                        : pieces[pick(pieces.size())];
    }
    return t;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text = random_text(30, round % 2 == 1);
    std::u16string reference = ToUtf16(text);
    std::vector<TextDocumentContentChangeEvent> changes;
    for (size_t n = 1 + pick(4); n > 0; --n) {
      if (pick(10) == 0) {
        changes.push_back({std::nullopt, random_text(8)});
        reference = ToUtf16(changes.back().text);
        continue;
      }
      const int64_t l1 = static_cast<int64_t>(pick(6)), c1 = static_cast<int64_t>(pick(10));
      const int64_t l2 = static_cast<int64_t>(pick(6)), c2 = static_cast<int64_t>(pick(10));
      changes.push_back(Ranged(l1, c1, l2, c2, random_text(4)));
      size_t a = ReferenceOffset(reference, l1, c1), b = ReferenceOffset(reference, l2, c2);
      if (b < a) std::swap(a, b);
      reference = reference.substr(0, a) + ToUtf16(changes.back().text) + reference.substr(b);
    }
    // Compared as the editor sees them: an invalid byte the change leaves
    // stays in the stored text, where the editor holds its U+FFFD.
    ASSERT_TRUE(ToUtf16(ApplyContentChanges(text, changes)) == reference) << "round " << round;
  }
}

// The analysis (the lexer's line table of a parse, and the table of a plain
// text) and the protocol conversions agree at every byte offset, on every
// kind of line end and of invalid UTF-8.
TEST(PositionRuleTest, AnalysisAndProtocolAgreeAtEveryOffset) {
  const std::string texts[] = {
      "<?php\n$a = 1;\n$b",
      "<?php\r\n$a = 1;\r\n$b\r\n",
      "<?php\r$a = 1;\n$b",  // a lone carriage return ends a line
      "<?php\r\r\n\n\r",
      "<?php $s = '\xF0\x9F\x98\x80x';\n$b",      // 4-byte UTF-8: two units
      "<?php $s = '\x80\x80';\n$b = 1;",          // stray continuation bytes
      "<?php $s = '\xE2\x82';\r$b = '\xF0\x9F'",  // truncated sequences
      "<?php $s = '\xC3\xA9\xFF\xC0\xAF';",
  };
  for (const std::string& text : texts) {
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(text);
    const base::LineTable plain = base::LineTableOf(text);
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size();) {
      starts[i] = true;
      size_t length = 1;
      base::DecodeRune(std::string_view(text).substr(i), &length);
      i += length;
    }
    starts[text.size()] = true;
    for (int64_t offset = 0; offset <= static_cast<int64_t>(text.size()); ++offset) {
      const auto at = static_cast<int32_t>(offset);
      const base::LineColumn analysis = parsed->Locate(at);
      EXPECT_EQ(plain.Locate(text, at), analysis) << text << " @" << offset;
      EXPECT_EQ(LineOf(text, offset), analysis.line - 1) << text << " @" << offset;
      EXPECT_EQ(Utf16Column(text, offset), analysis.utf16_column) << text << " @" << offset;
      // Going back gives the offset wherever a position can name it: at a
      // character's start (a byte that is no character is one), not between
      // the two bytes of "\r\n".
      if (!starts[offset] || (offset > 0 && text[offset - 1] == '\r' && text[offset] == '\n')) {
        continue;
      }
      EXPECT_EQ(OffsetAt(text, analysis.line - 1, analysis.utf16_column), offset)
          << text << " @" << offset;
      EXPECT_EQ(plain.OffsetAt(text, analysis.line, analysis.utf16_column), offset)
          << text << " @" << offset;
    }
  }
}

}  // namespace
}  // namespace phpq::lsp
