/*
 * Checks which words count as type keywords, which names may refer to a class, and which class
 * names are gathered from a parsed type. Names to skip, such as template parameters, are given
 * either as a callable or as a pointer to a fold map, and both the name test and the collector
 * take them.
 */
#include "phpdoc/class_names.h"

#include <gtest/gtest.h>

#include "containers/hash_map.h"
#include "types/type_text.h"

namespace phpq::phpdoc {
namespace {

TEST(ClassNamesTest, TypeKeywords) {
  for (auto w : {"int", " Integer ", "NON-EMPTY-LIST", "class-string", "falsy", "never-return"}) {
    EXPECT_TRUE(IsTypeKeyword(w)) << w;
  }
  // The underscore matters: "class-string" is a keyword and "class_string" is not.
  for (auto w : {"Foo", "ints", "", "class_string"}) EXPECT_FALSE(IsTypeKeyword(w)) << w;
}

TEST(ClassNamesTest, IsClassLikeName) {
  SkipNames skip = [](std::string_view n) { return n == "T" || n == "TKey"; };
  // A leading digit does not rule a name out. "1abc" passes because it is not a number as a whole,
  // unlike "1_000" or "2e10" below.
  for (auto n : {"Foo", "\\App\\User", "_x", "1abc"}) EXPECT_TRUE(IsClassLikeName(n, skip)) << n;
  for (auto n : {"", "  ", "T", "int", "$this", "this", "Foo::BAR", "'x'", "\"y\"", "42", "-1",
                 "1_000", "1.5", "2e10", "1_0.5E-3"}) {
    EXPECT_FALSE(IsClassLikeName(n, skip)) << n;
  }
}

TEST(ClassNamesTest, SkipNamesFromAFoldMap) {
  auto skip = containers::NewFoldMap<containers::Empty>(8);
  skip.Set("TModel", {}, true);
  EXPECT_FALSE(IsClassLikeName("tmodel", &skip));
  EXPECT_TRUE(IsClassLikeName("Model", &skip));
  // A null map skips nothing. The cast gives the null pointer the map's type.
  EXPECT_TRUE(IsClassLikeName("TModel", static_cast<decltype(skip)*>(nullptr)));
  std::vector<std::string> names;
  CollectClassNames(names, types::ParseTypeText("Box<TMODEL>"), &skip);
  EXPECT_EQ(names, (std::vector<std::string>{"Box"}));
}

TEST(ClassNamesTest, CollectClassNamesWalksInOrder) {
  // The seed entry shows that the collector appends to the vector and does not clear it.
  std::vector<std::string> names = {"Seed"};
  CollectClassNames(
      names,
      types::ParseTypeText("Map<Key, list<Val>>|?Other|array{a: Shape, b: int}|"
                           "callable(Arg, T): Ret|Foo::BAR_*|(Foo&Bar)|'lit'|Pair<Dup, Dup>"),
      [](std::string_view n) { return n == "T"; });
  // Names come in written order and duplicates stay. Foo appears twice, once from `Foo::BAR_*` and
  // once from `Foo&Bar`, while T, the keywords and the quoted literal are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"Seed", "Map", "Key", "Val", "Other", "Shape", "Arg",
                                             "Ret", "Foo", "Foo", "Bar", "Pair", "Dup", "Dup"}));
}

}  // namespace
}  // namespace phpq::phpdoc
