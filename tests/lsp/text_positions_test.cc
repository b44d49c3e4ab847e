#include "lsp/text_positions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
       3, 2},              // a stray continuation byte counts nothing
      {"\xF8xyz", 4, 2},   // a lead of 248 counts as a four-byte lead
      {"ab\r\ncd", 3, 3},  // the carriage return is a column of its line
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
// apply changes.
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (b < 0x80) {
      cp = b, n = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F, n = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F, n = 3;
    } else {
      cp = b & 0x07, n = 4;
    }
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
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

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

size_t ReferenceOffset(const std::u16string& s, int64_t line, int64_t character) {
  size_t pos = 0;
  for (int64_t l = 0; l < line; ++l) {
    pos = s.find(u'\n', pos);
    if (pos == std::u16string::npos || pos + 1 == s.size()) return s.size();
    ++pos;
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
  std::mt19937 rng(1234);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto random_text = [&](size_t max) {
    std::string t;
    for (size_t n = pick(max + 1); n > 0; --n) t += pieces[pick(pieces.size())];
    return t;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text = random_text(30);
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
    ASSERT_EQ(ApplyContentChanges(text, changes), ToUtf8(reference)) << "round " << round;
  }
}

}  // namespace
}  // namespace phpq::lsp
