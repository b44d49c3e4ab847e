#include "phpdoc/patterns.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace phpq::phpdoc
