#include "templates/annotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::templates {
namespace {

// "name|type|line" per declaration.
std::vector<std::string> Decls(std::string_view text) {
  std::vector<std::string> out;
  for (const TypeDeclaration& d : ScanTypeDeclarations(text)) {
    out.push_back(d.Name + "|" + d.Type + "|" + std::to_string(d.Line));
  }
  return out;
}

std::vector<std::string> Aliases(std::string_view text) {
  std::vector<std::string> out;
  for (const TypeAlias& a : ScanTypeAliases(text, "t.tpl")) {
    std::string params;
    for (const std::string& p : a.Params) params += (params.empty() ? "" : ",") + p;
    out.push_back(a.Name + "<" + params + ">|" + a.Type + "|" + std::to_string(a.Line));
  }
  return out;
}

using S = std::vector<std::string>;

TEST(TypeDeclarationsTest, EdgeCases) {
  struct Case {
    std::string text;
    S want;
  } cases[] = {
      {"{# @var a, $b: User #}", {"a|User|1", "b|User|1"}},
      {"{# @var a #}", {"a||1"}},
      {"{# @var good, b-ad, 9x, ok: int #}", {"good|int|1", "ok|int|1"}},
      {"{#\n @var a: {x: int,\n   y: string}\n @var b: int\n#}",
       {"a|{x: int,\n   y: string}|2", "b|int|4"}},
      // The shape is open across an "@" line; the first line feed after it
      // closes that is followed by an "@" line ends the text.
      {"{# @var a: {x: int,\n@y: int}\n@var b: int #}", {"a|{x: int,\n@y: int}|1", "b|int|3"}},
      {"{# @VAR a: int\n @Var b: int #}", {"a|int|1", "b|int|2"}},
      {"{# @variable a: int #}", {}},
      {"{# @var: int #}", {}},
      {"{% if x %}{# @var a: int #}{% endif %}", {"a|int|1"}},
      {"{{ '{# @var a: int #}' }}", {}},
      {"{% '{# @var a: int #}' %}", {}},
      {"{# @var a: int", {}},
      {"{# @var a: int #}{{ x", {"a|int|1"}},
      {"x\n{% if\n\n %}{{\n}}{#\n#}\n{# @var a: int #}", {"a|int|7"}},
      {"{# @var a:\n  int #}", {"a|int|1"}},
      {"{# @var\n  a: int #}", {"a|int|1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decls(c.text), c.want) << c.text;
}

TEST(TypeDeclarationsTest, Labels) {
  const auto d = ScanTypeDeclarations("{# @var a: int\n@var b #}");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].Label, "var a: int");
  EXPECT_EQ(d[1].Label, "var b");
}

// One rule ends an annotation for the scans and the colouring alike: a "//"
// remark line after it is not part of the type.
TEST(TypeDeclarationsTest, RemarkLineEndsTheType) {
  EXPECT_EQ(Decls("{# @var a: int\n  // the count\n#}"), (S{"a|int|1"}));
  EXPECT_EQ(Aliases("{# @type A = int\n// note\n#}"), (S{"A<>|int|1"}));
  // Inside an open shape the remark is part of it.
  EXPECT_EQ(Decls("{# @var a: {\n// x\n} #}"), (S{"a|{\n// x\n}|1"}));
}

TEST(TypeAliasesTest, EdgeCases) {
  struct Case {
    std::string text;
    S want;
  } cases[] = {
      {"{# @type Pair<K, V> = {key: K, value: V} #}", {"Pair<K,V>|{key: K, value: V}|1"}},
      {"{# @type Id = int #}", {"Id<>|int|1"}},
      {"{# @type Bad<K, 1> = int #}", {}},
      {"{# @type Empty = #}", {}},
      {"{# @type 9x = int #}", {}},
      {"{# @type A<T = int #}", {}},
      {"{# @type A<T,> trailing = int #}", {"A<T>|int|1"}},
      {"{# @type A == B = int #}", {}},
      {"{# @type A ==B #}", {}},
      {"{# @TYPE A = int\n@type B = {x: A} #}", {"A<>|int|1", "B<>|{x: A}|2"}},
      {"{# @types A = int #}", {}},
      {"{#\n\n@type A = int #}", {"A<>|int|3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Aliases(c.text), c.want) << c.text;
}

TEST(TypeAliasesTest, LabelAndFile) {
  const auto a = ScanTypeAliases("{# @type Pair<K,V> = {a: K} #}", "views/a.tpl");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Label, "type Pair<K, V> = {a: K}");
  EXPECT_EQ(a[0].File, "views/a.tpl");
}

TEST(TypeAliasesTest, SeparatorSkipsDoubleEquals) {
  // "==" is stepped over as a whole, so the alias splits at the single "=".
  EXPECT_EQ(FindAnnotationSeparator("A == B = int", '='), 7u);
  EXPECT_EQ(FindAnnotationSeparator("A<B = C> = int", '='), 9u);
  EXPECT_EQ(FindAnnotationSeparator("A ==", '='), std::string_view::npos);
}

}  // namespace
}  // namespace phpq::templates
