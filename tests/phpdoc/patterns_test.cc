#include "phpdoc/patterns.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace phpq::phpdoc {
namespace {

TEST(PatternsTest, AllCompileAndMatchTheirTag) {
  struct Case {
    Pattern p;
    std::string_view text;
    Groups want;
  } cases[] = {
      {Pattern::kMethod,
       "@method static Foo make(int $a, $b) Creates",
       {"static ", "Foo", "make", "int $a, $b"}},
      {Pattern::kMixin, "@mixin \\App\\Builder extra", {"\\App\\Builder"}},
      {Pattern::kTypeAlias, "@psalm-type UserId = int|string", {"UserId", "int|string"}},
      {Pattern::kImportType, "@phpstan-import-type A from B as C", {"A", "B", "C"}},
      {Pattern::kTemplate, "@template-covariant T of Foo", {"covariant", "T", "Foo"}},
      {Pattern::kExtends, "@template-extends Base<T>", {"Base<T>"}},
      {Pattern::kImplements, "@implements I<int>", {"I<int>"}},
      {Pattern::kUse, "@template-use Tr<T>", {"Tr<T>"}},
      {Pattern::kSince, "@since 1.2 text", {"1.2"}},
      {Pattern::kRemoved, "@removed 8.0", {"8.0"}},
      {Pattern::kThrows, "@throws \\RuntimeException when", {"\\RuntimeException"}},
      {Pattern::kAssert, "@psalm-assert !null $x", {"!null", "x"}},
      {Pattern::kAssertIfTrue, "@phpstan-assert-if-true int $v", {"int", "v"}},
      {Pattern::kAssertIfFalse, "@psalm-assert-if-false string $v", {"string", "v"}},
      {Pattern::kIfIs, "@phpstan-if $x is int", {"x", "int"}},
      {Pattern::kIfIsNot, "@psalm-if $x is not null", {"x", "null"}},
      {Pattern::kVersionNumber, "8.1.2", {}},
      {Pattern::kTaintSource, "@psalm-taint-source input", {"input"}},
      {Pattern::kTaintSink, "@psalm-taint-sink sql($query) text", {"sql", "query"}},
      {Pattern::kTaintEscape, "@phpstan-taint-escape html", {"html"}},
  };
  for (const auto& c : cases) {
    auto got = Match(c.p, c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(PatternsTest, VersionNumbersHaveOneToThreeParts) {
  for (auto v : {"8", "8.1", "8.1.2"}) EXPECT_TRUE(Match(Pattern::kVersionNumber, v)) << v;
  for (auto v : {"8.1.2.3", "v8", "8.", "", "since"}) {
    EXPECT_FALSE(Match(Pattern::kVersionNumber, v)) << v;
  }
}

TEST(PatternsTest, TemplateDoesNotTakeTemplateExtends) {
  EXPECT_FALSE(Match(Pattern::kTemplate, "@template-extends Base<T>"));
  EXPECT_FALSE(Match(Pattern::kMethod, "@method foo"));
}

// Match answers plain tags without the regex: it must give what the regex
// gives for every text, tags in every spacing, with lookalike tags and bytes
// the regex does not count as white space.
TEST(PatternsTest, PlainTagsMatchAsTheRegexDoes) {
  const Pattern patterns[] = {Pattern::kMixin,     Pattern::kExtends,     Pattern::kImplements,
                              Pattern::kUse,       Pattern::kSince,       Pattern::kRemoved,
                              Pattern::kThrows,    Pattern::kTaintSource, Pattern::kTaintEscape,
                              Pattern::kTaintSink, Pattern::kMethod};
  const std::string_view tags[] = {"@mixin",
                                   "@extends",
                                   "@template-extends",
                                   "@implements",
                                   "@template-implements",
                                   "@use",
                                   "@template-use",
                                   "@user",
                                   "@since",
                                   "@sinced",
                                   "@removed",
                                   "@throws",
                                   "@psalm-taint-source",
                                   "@phpstan-taint-source",
                                   "@psalm-taint-escape",
                                   "@phpstan-taint-escape",
                                   "x@since",
                                   "@"};
  const std::string_view tails[] = {"",
                                    " ",
                                    " 1.2",
                                    "  \\Foo\\Bar text after",
                                    "\t\tA<B, C> more",
                                    "\n2.0",
                                    " \n\n \n",
                                    "\v1.0",
                                    " a\vb c",
                                    " \xc3\xa9t\xc3\xa9 x",
                                    " v1\r\n@since 2.0",
                                    " \f\r x\ny",
                                    "\n@since 3.0 later",
                                    " word\x0b",
                                    "1.0"};
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  for (Pattern p : patterns) {
    const std::string source(PatternText(p));
    const RE2 re(source, options);
    ASSERT_TRUE(re.ok()) << source;
    const int n = std::min(re.NumberOfCapturingGroups(), kMaxGroups);
    for (std::string_view tag : tags) {
      for (std::string_view tail : tails) {
        const std::string text = std::string(tag) + std::string(tail);
        std::vector<re2::StringPiece> sub(static_cast<size_t>(n) + 1);
        const bool want = re.Match(text, 0, text.size(), RE2::UNANCHORED, sub.data(), n + 1);
        const auto got = Match(p, text);
        ASSERT_EQ(got.has_value(), want) << source << " on " << text;
        if (!want) continue;
        for (int i = 0; i < n; ++i) {
          const re2::StringPiece& g = sub[static_cast<size_t>(i) + 1];
          EXPECT_EQ((*got)[static_cast<size_t>(i)],
                    std::string_view(g.data() ? g.data() : "", g.size()))
              << source << " on " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace phpq::phpdoc
