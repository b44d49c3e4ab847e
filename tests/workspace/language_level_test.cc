#include "workspace/language_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parsecache/parse_text.h"

namespace phpq::workspace {
namespace {

std::vector<std::string> FeaturesAt(int level, const std::string& code) {
  auto parsed = parsecache::ParseText("<?php\n" + code);
  EXPECT_TRUE(parsed->errors.empty()) << code << ": " << parsed->errors[0].String();
  std::vector<std::string> out;
  for (const auto& r : ScanLanguageLevel(level, parsed->root)) out.emplace_back(r.Feature);
  return out;
}

bool Has(const std::vector<std::string>& features, const std::string& key) {
  return std::find(features.begin(), features.end(), key) != features.end();
}

// One construct per reported feature: reported one level below the feature's
// version, not at it.
struct FeatureCase {
  const char* feature;
  const char* code;
};

const FeatureCase kFeatureCases[] = {
    {"variadic_functions", "function f(...$a) {}"},
    {"scalar_type_hints", "function f(int $a) {}"},
    {"null_coalescing", "$a ?? 1;"},
    {"spaceship", "$a <=> $b;"},
    {"anonymous_classes", "new class {};"},
    {"nullable_types", "function f(?A $a) {}"},
    {"void_return", "function f(): void {}"},
    {"iterable_type", "function f(iterable $a) {}"},
    {"class_const_visibility", "class C { private const X = 1; }"},
    {"object_type_hint", "function f(object $a) {}"},
    {"typed_properties", "class C { public A $p; }"},
    {"arrow_functions", "fn($x) => $x;"},
    {"spread_in_arrays", "[...$a];"},
    {"null_coalescing_assign", "$a ??= 1;"},
    {"union_types", "function f(A|B $a) {}"},
    {"named_arguments", "f(a: 1);"},
    {"match_expression", "match ($a) { default => 1 };"},
    {"nullsafe_operator", "$a?->b;"},
    {"constructor_promotion", "class C { function __construct(public $a) {} }"},
    {"attributes", "#[A] function f() {}"},
    {"mixed_type", "function f(mixed $a) {}"},
    {"enums", "enum E {}"},
    {"readonly_properties", "class C { public readonly int $p; }"},
    {"never_type", "function f(): never {}"},
    {"intersection_types", "function f(A&B $a) {}"},
    {"octal_literal_0o", "$a = 0o17;"},
    {"first_class_callables", "strlen(...);"},
    {"final_class_constants", "class C { final const X = 1; }"},
    {"new_in_initializers", "function f($a = new A) {}"},
    {"array_unpacking_string_keys", "[...['k' => 1]];"},
    {"readonly_classes", "readonly class C {}"},
    {"dnf_types", "function f((A&B)|C $a) {}"},
    {"standalone_literal_types", "function f(): true {}"},
    {"enum_properties_in_const_expr", "class C { const X = self::A->value; }"},
    {"constants_in_traits", "trait T { const X = 1; }"},
    {"typed_class_constants", "class C { const int X = 1; }"},
    {"final_properties", "class C { final public $p; }"},
    {"property_hooks", "class C { public $p { get => 1; } }"},
    {"asymmetric_visibility", "class C { public private(set) int $p; }"},
    {"lazy_objects", "ReflectionClass::newLazyGhost($f);"},
    {"pipe_operator", "$a |> f(...);"},
};

TEST(LanguageLevelTest, EachFeatureIsReportedBelowItsVersionAndNotAtIt) {
  for (const auto& c : kFeatureCases) {
    const LanguageFeature* feature = FindFeature(c.feature);
    ASSERT_NE(feature, nullptr) << c.feature;
    EXPECT_TRUE(Has(FeaturesAt(feature->MinVersion - 1, c.code), c.feature)) << c.code;
    EXPECT_FALSE(Has(FeaturesAt(feature->MinVersion, c.code), c.feature)) << c.code;
  }
}

TEST(LanguageLevelTest, EdgeCases) {
  struct Case {
    int level;
    const char* code;
    std::vector<std::string> features;
  };
  const Case cases[] = {
      {74, "fn($x) => $x;", {}},
      {73, "fn($x) => $x;", {"arrow_functions"}},
      {70, "function f(): ?int {}", {"nullable_types"}},
      {56, "function f(): ?int {}", {"nullable_types", "scalar_type_hints"}},
      {74, "function f(int|false $a) {}", {"union_types"}},
      {80, "function f(): false {}", {"standalone_literal_types"}},
      {80, "function f(true|int $a) {}", {"standalone_literal_types"}},
      {80, "function f((A&B)|null $a) {}", {"intersection_types", "dnf_types"}},
      {80, "function f(A&B $a) {}", {"intersection_types"}},
      {80, "$a = 0O17; $b = 017;", {"octal_literal_0o"}},
      // A string key beside a spread of a variable is valid since 7.4.
      {73, "[...$a, 'k' => 1];", {"spread_in_arrays"}},
      {73, "[...['k' => 1], 2];", {"spread_in_arrays", "array_unpacking_string_keys"}},
      {73, "[...$a, 1];", {"spread_in_arrays"}},
      {81, "class C { const X = self::A->value; }", {"enum_properties_in_const_expr"}},
      {81, "function f() { return self::A->value; }", {}},
      {81, "trait T { const X = 1; }", {"constants_in_traits"}},
      {81, "class C { const X = 1; }", {}},
      {81, "trait T { function f() {} } class C { const X = 1; }", {}},
      {80, "strlen(...);", {"first_class_callables"}},
      {80, "f(...$args);", {}},
  };
  for (const auto& c : cases) {
    auto got = FeaturesAt(c.level, c.code);
    std::sort(got.begin(), got.end());
    auto want = c.features;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.level << ": " << c.code;
  }
}

TEST(LanguageLevelTest, ReportNamesTitleAndVersionAtTheConstruct) {
  const std::string code = "<?php\nfunction f(): ?int {}\n";
  auto parsed = parsecache::ParseText(code);
  auto reports = ScanLanguageLevel(70, parsed->root);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Message, "Nullable types (?T) requires PHP 7.1 or later");
  EXPECT_EQ(reports[0].Severity, 1);
  ASSERT_TRUE(reports[0].Pos);
  EXPECT_EQ(
      code.substr(reports[0].Pos->StartPos, reports[0].Pos->EndPos - reports[0].Pos->StartPos),
      "?int");
}

TEST(LanguageLevelTest, DeepTreesAndMissingRootsDoNotCrash) {
  std::string code = "<?php\n$a = 1";
  for (int i = 0; i < 100000; ++i) code += " ?? 1";
  code += ";\n";
  auto parsed = parsecache::ParseText(code);
  EXPECT_EQ(ScanLanguageLevel(56, parsed->root).size(), 100000u);
  EXPECT_TRUE(ScanLanguageLevel(56, nullptr).empty());
}

TEST(LanguageLevelTest, TableHasEveryRowOnce) {
  for (size_t i = 0; i < kFeatureTable.size(); ++i) {
    EXPECT_EQ(FindFeature(kFeatureTable[i].FeatureKey), &kFeatureTable[i]);
  }
}

}  // namespace
}  // namespace phpq::workspace
