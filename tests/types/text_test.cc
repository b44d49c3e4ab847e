/*
 * Checks the text layer that the type code rests on: builders that append lowered text and
 * integers, a pool and a scoped lease that recycle them, lowering and interning of names, and
 * case-folded comparison. Many checks compare data pointers and not just characters, because it
 * matters who holds the bytes: a result can be a view of the caller's text, of a buffer the caller
 * passed in, or of a shared stored copy.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "types/intern.h"
#include "types/text_builder.h"

namespace phpq::types {

using base::DecodeRune;
using base::FoldRune;
using base::kReplacementChar;
using base::TrimSpace;
namespace {

TEST(TextBuilderTest, WriteLowerAndWriteInt) {
  TextBuilder b;
  b.WriteLower("AbC-ÉÀ-\xff-ΣZ");
  EXPECT_EQ(b.String(), "abc-éà-\xEF\xBF\xBD-σz");  // invalid byte becomes U+FFFD
  // Appended behind what the builder holds; the bytes around A-Z stay.
  b.WriteLower("@AZ[`az{");
  EXPECT_EQ(b.String(), "abc-éà-\xEF\xBF\xBD-σz@az[`az{");
  b.Reset();
  b.WriteInt(0);
  b.WriteByte(' ');
  b.WriteInt(-42);
  b.WriteByte(' ');
  // INT64_MIN has no positive counterpart in 64 bits, so a writer that negates first and then
  // prints digits would overflow here.
  b.WriteInt(INT64_MIN);
  EXPECT_EQ(b.String(), "0 -42 -9223372036854775808");
}

TEST(BuilderPoolTest, DropsOversizeBuilders) {
  BuilderPool pool(128, 1024);
  auto small = pool.Get();
  EXPECT_GE(small->Cap(), 128u);
  small->WriteString("x");
  // The raw pointer is taken before the move so that the next Get can be shown to return this same
  // builder, now emptied.
  TextBuilder* kept = small.get();
  pool.Put(std::move(small));
  auto again = pool.Get();
  EXPECT_EQ(again.get(), kept);
  EXPECT_EQ(again->Len(), 0u);
  again->WriteString(std::string(4096, 'y'));
  pool.Put(std::move(again));
  EXPECT_LT(pool.Get()->Cap(), 4096u);  // the big one was dropped
}

TEST(LocalTextBufferTest, NestedLeasesKeepTheirOwnTextAndBigOnesAreDropped) {
  {
    LocalTextBuffer outer;
    outer->WriteString("outer");
    {
      LocalTextBuffer inner;
      EXPECT_NE(&*inner, &*outer);
      EXPECT_EQ(inner->Len(), 0u);
      inner->WriteString("inner");
      EXPECT_EQ(outer->Bytes(), "outer");
    }
    outer->WriteString("+");
    EXPECT_EQ(outer->Bytes(), "outer+");
  }
  {
    LocalTextBuffer lease;
    EXPECT_EQ(lease->Len(), 0u);  // handed back empty
    // One byte past the limit is enough to keep this builder from being handed out again, as the
    // capacity check on the next lease shows.
    lease->WriteString(std::string(kBuilderMaxRoom + 1, 'y'));
  }
  LocalTextBuffer next;
  EXPECT_EQ(next->Len(), 0u);
  EXPECT_LE(next->Cap(), kBuilderMaxRoom);
}

TEST(LowerViewTest, ReusedBufferGivesTheSameText) {
  std::string buf = "a much longer text left over from an earlier call";
  const struct {
    std::string_view text, lower;
  } cases[] = {
      {"Foo\\Bar", "foo\\bar"},
      {"ÉA", "éa"},
      {"X\xff", "x\xEF\xBF\xBD"},
      {"A", "a"},
  };
  // buf carries each result into the next call, so a short text such as A must also cut off what a
  // longer one left behind.
  for (const auto& c : cases) {
    EXPECT_EQ(LowerView(c.text, buf), c.lower) << c.text;
    EXPECT_EQ(LowerView(c.text, buf), InternLower(c.text, false)) << c.text;
  }
  const std::string lower = "already-lower";
  // With nothing to lower, the view points at the argument and not at buf, so it lives no longer
  // than that argument.
  EXPECT_EQ(LowerView(lower, buf).data(), lower.data());
}

TEST(InternLowerTest, Cases) {
  // No ASCII capital: returned as it is, even with non-ASCII capitals.
  const std::string e = "É";
  // With true, the caller's own bytes may come back. Here only A-Z trigger lowering, so É alone
  // stays a capital, while the A in ÉA gets the whole text lowered.
  EXPECT_EQ(InternLower(e, true).data(), e.data());
  EXPECT_EQ(InternLower("ÉA", true), "éa");
  EXPECT_EQ(InternLower("", false), "");

  // Interned forms are shared and never views of the caller's text.
  std::string lower = "some-lower-name";
  const std::string_view first = InternLower(lower, false);
  EXPECT_EQ(first, lower);
  EXPECT_NE(first.data(), lower.data());
  EXPECT_EQ(InternLower(std::string("some-lower-name"), false).data(), first.data());

  std::string upper = "FooBar";
  const std::string_view low = InternLower(upper, true);
  EXPECT_EQ(low, "foobar");
  upper.assign("XXXXXX");  // the caller's text may change; the stored form must not
  EXPECT_EQ(low, "foobar");
  EXPECT_EQ(InternLower("FooBar", false).data(), low.data());
}

TEST(InternBytesTest, SharesOneCopy) {
  std::string a = "hello-intern";
  const std::string_view x = InternBytes(a);
  a[0] = 'j';
  EXPECT_EQ(x, "hello-intern");
  const uint8_t bytes[] = {'h', 'e', 'l', 'l', 'o', '-', 'i', 'n', 't', 'e', 'r', 'n'};
  EXPECT_EQ(InternBytes(std::span<const uint8_t>(bytes)).data(), x.data());
  EXPECT_EQ(InternBytes(""), "");
  // Past the texts a thread keeps at hand, every text still has one copy.
  std::vector<std::string_view> first;
  for (int i = 0; i < 3000; ++i) first.push_back(InternBytes("name" + std::to_string(i)));
  for (int i = 0; i < 3000; ++i) {
    const std::string again = "name" + std::to_string(i);
    ASSERT_EQ(InternBytes(again).data(), first[i].data()) << again;
    ASSERT_EQ(first[i], again);
  }
}

TEST(CompareFoldTest, Table) {
  // "[" (0x5B) sorts before "a" (0x61) only if folding goes to lower case; against "A" (0x41) it
  // would sort after.
  const struct {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"abc", "ABD", -1},
      {"ab", "AB", 0},
      {"abc", "ab", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"Éa", "éA", 0},
      {"é", "f", 1},
      {"[", "a", -1},
      {"\xff", "\xfe", 0},  // both invalid: U+FFFD
      {"\xff", "\xEF\xBF\xBD", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareFold(c.a, c.b, 0, 0, c.a.size(), c.b.size()), c.want) << c.a << " " << c.b;
  }
  // Ranges, clipped to their texts.
  EXPECT_EQ(CompareFold("xxFOOxx", "foo", 2, 0, 3, 3), 0);
  // The numbers are two starts and then two lengths. From 1, a length of 100 is cut to the two
  // bytes left, OO against oo; a start of 10 leaves both ranges empty, hence equal.
  EXPECT_EQ(CompareFold("FOO", "foo", 1, 1, 100, 100), 0);
  EXPECT_EQ(CompareFold("FOO", "foo", 10, 10, 1, 1), 0);
  const uint8_t bytes[] = {'A', 'B'};
  EXPECT_EQ(CompareFoldBytes(bytes, "ab", 0, 0, 2, 2), 0);
}

TEST(UnicodeTest, TrimAndFold) {
  EXPECT_EQ(TrimSpace("\u00a0 \t int \u3000\n"), "int");
  EXPECT_EQ(TrimSpace("\xff"), "\xff");
  EXPECT_EQ(TrimSpace(" \xc3"), "\xc3");
  EXPECT_EQ(FoldRune(U'ſ'), U's');
  EXPECT_EQ(FoldRune(U'K'), FoldRune(0x212A));  // Kelvin sign
  EXPECT_EQ(FoldRune(U'ς'), FoldRune(U'Σ'));
  EXPECT_EQ(FoldRune(0x1E9E), U'ß');
  size_t len;
  EXPECT_EQ(DecodeRune("\xc0\x80", &len), kReplacementChar);  // overlong
  // This bad sequence counts as one byte, so a decoding loop moves on by one and takes the next
  // byte afresh.
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(DecodeRune("\xed\xa0\x80", &len), kReplacementChar);  // surrogate
}

}  // namespace
}  // namespace phpq::types
