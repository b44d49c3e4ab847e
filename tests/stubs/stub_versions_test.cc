#include "stubs/stub_versions.h"

#include <gtest/gtest.h>

#include "stubs/stub_locale.h"

namespace phpq::stubs {
namespace {

using symbols::SymbolKind;
using symbols::SymbolList;
using symbols::SymbolPtr;

SymbolPtr Fn(std::string name, std::string since, std::string removed, std::string file = "a.php",
             SymbolKind kind = SymbolKind::kFunction) {
  symbols::Symbol s;
  s.kind = kind;
  s.name = name;
  s.fqcn = name;
  s.file = std::move(file);
  s.since = std::move(since);
  s.set_removed_in(std::move(removed));
  return symbols::Share(std::move(s));
}

TEST(SanitizeVersion, KeepsVersionCharactersOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"8.3", "8.3"},
      {"8.3/x", "8.3_x"},
      {" 8.3", "_8.3"},
      {"\xc3\xa9", "_"},
      {"8.3-rc1", "8.3-rc1"},
      {"a\xe2\x82\xac"
       "b",
       "a_b"},
      {"", ""},
      {"\xff", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeVersion(c.in), c.out) << c.in;
}

TEST(ChooseForVersion, PicksTheDeclarationOfTheVersion) {
  const SymbolPtr old = Fn("f", "", "8.0");
  const SymbolPtr current = Fn("f", "8.0", "");
  const SymbolPtr later = Fn("f", "9.0", "");
  const SymbolPtr latest = Fn("f", "9.1", "");
  const SymbolPtr mid = Fn("f", "8.1", "8.2");
  const SymbolPtr high = Fn("f", "8.2", "8.3");
  const struct {
    SymbolList group;
    std::string version;
    SymbolPtr want;
  } cases[] = {
      {{old, current}, "7.4", old},
      {{old, current}, "8.1", current},
      {{current, old}, "8.0", current},
      // None exists: the highest since not above the version, else the first.
      {{later, latest}, "8.3", later},
      {{mid, high}, "8.4", high},
      {{high, mid}, "8.4", high},
      {{mid, later}, "8.5", mid},
      {{old, current}, " 8.1", current},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseForVersion(c.group, c.version), c.want) << c.version;
  }
}

TEST(FilterByVersion, ReplacesOnlyBoundedDuplicates) {
  const SymbolPtr a1 = Fn("a", "", "8.0");
  const SymbolPtr a2 = Fn("a", "8.0", "");
  const SymbolPtr twice1 = Fn("twice", "", "");
  const SymbolPtr twice2 = Fn("twice", "", "");
  const SymbolPtr cls = Fn("a", "9.0", "", "a.php", SymbolKind::kClass);
  const SymbolPtr single = Fn("single", "9.0", "");
  const SymbolList in = {a1, nullptr, cls, twice1, a2, twice2, single};
  EXPECT_EQ(FilterByVersion(in, "7.4"), (SymbolList{a1, cls, twice1, twice2, single}));
  EXPECT_EQ(FilterByVersion(in, "8.1"), (SymbolList{cls, twice1, a2, twice2, single}));
  EXPECT_EQ(FilterByVersion({twice1, nullptr, twice2}, "8.1"), (SymbolList{twice1, twice2}));
}

TEST(LocaleMethodName, CamelCasesTheRestOfTheName) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"locale_get_display_name", "getDisplayName"},
      {"Locale_Get_Default", "getDefault"},
      {"locale_", ""},
      {"locale_compose", "compose"},
      {"locale_a__b", "aB"},
      {"other_thing", "otherThing"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleMethodName(c.in), c.out) << c.in;
}

TEST(FindTextPosition, GivesLineAndOffsets) {
  const std::string bytes = "<?php\n\nclass Locale {}\n";
  auto pos = FindTextPosition(bytes, "class Locale");
  ASSERT_TRUE(pos);
  EXPECT_EQ(*pos, (base::Position{3, 3, 7, 19}));
  EXPECT_FALSE(FindTextPosition(bytes, "class Collator"));
}

}  // namespace
}  // namespace phpq::stubs
