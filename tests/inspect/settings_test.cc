/*
 * Checks how the final severity of a finding follows from the level, the disabled codes, the
 * overrides and the suppressed lines, and how a project's configuration becomes those settings.
 * Configured names are first turned into canonical codes and groups into their members, so later
 * lookups can compare codes exactly. A resulting severity of 0 means that the finding is dropped.
 */
#include "inspect/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/code_aliases.h"

namespace phpq::inspect {
namespace {

std::shared_ptr<const SuppressionSet> Ranges(std::vector<SuppressionRange> ranges) {
  auto set = std::make_shared<SuppressionSet>();
  set->Ranges = std::move(ranges);
  return set;
}

std::shared_ptr<const std::set<std::string>> Codes(std::set<std::string> codes) {
  return std::make_shared<std::set<std::string>>(std::move(codes));
}

TEST(SettingsTest, EffectiveSeverity) {
  InspectionSettings s;
  s.DisabledCodes = Codes({"Off", "Both"});
  // One code is both disabled and overridden, which shows that the disabled set is the stronger
  // one.
  s.SeverityOverrides = std::make_shared<std::map<std::string, Severity>>(
      std::map<std::string, Severity>{{"Both", 4}, {"Hinted", 4}, {"Quiet", 3}});
  s.Suppressions = Ranges({{5, 5, nullptr, true},
                           {7, 9, Codes({"Quiet"}), false},
                           {8, 8, Codes({}), false},
                           {20, 30, Codes({"A"}), false}});
  struct Case {
    InspectionLevel level;
    std::string code;
    InspectionLevel required;
    int32_t line;
    Severity want;
  };
  const Case cases[] = {
      {3, "X", 3, 1, 2},           // level 3 keeps a level-3 check
      {3, "X", 4, 1, 0},           // and drops a level-4 one
      {kLevelMax, "X", 10, 1, 2},  // max keeps level 10
      {0, "X", 0, 1, 2},
      {0, "X", 1, 1, 0},
      {kLevelMax, "Off", 0, 1, 0},   // disabled
      {kLevelMax, "Both", 0, 1, 0},  // disabled wins over an override
      {kLevelMax, "Hinted", 0, 1, 4},
      {kLevelMax, "Hinted", 0, 5, 0},  // all codes on line 5
      {kLevelMax, "", 0, 5, 0},        // an empty code too
      {kLevelMax, "Quiet", 0, 7, 0},   // listed in 7..9
      {kLevelMax, "Quiet", 0, 10, 3},  // override outside it
      {kLevelMax, "Other", 0, 7, 2},
      {kLevelMax, "", 0, 7, 2},        // an empty code is never in a list
      {kLevelMax, "Other", 0, 8, 0},   // an empty list means every code
      {kLevelMax, "Hinted", 0, 0, 4},  // no line: no suppression
      {kLevelMax, "A", 0, 25, 0},
      {kLevelMax, "a", 0, 25, 2},  // exact codes
  };
  for (const Case& c : cases) {
    s.Level = c.level;
    // Every case goes in with severity 2, so 2 means unchanged, 0 dropped, and 3 or 4 taken from
    // an override.
    EXPECT_EQ(EffectiveSeverity(&s, 2, c.code, c.required, c.line), c.want)
        << c.level << " " << c.code << " " << c.required << " " << c.line;
  }
  // Without settings there is no gate: the severity comes back as given, even for required level
  // 10.
  EXPECT_EQ(EffectiveSeverity(nullptr, 3, "Off", 10, 5), 3);
}

TEST(SettingsTest, LevelsAndSeverityWords) {
  EXPECT_EQ(LevelFromText("5"), 5);
  EXPECT_EQ(LevelFromText("0"), 0);
  // Only one bare digit is read as a level; two digits or a leading blank fall back to max like
  // unknown text.
  for (const char* t : {"max", "", "10", "a", " 5"}) EXPECT_EQ(LevelFromText(t), kLevelMax) << t;
  EXPECT_EQ(LevelString(7), "7");
  EXPECT_EQ(LevelString(kLevelMax), "max");
  // A negative number prints as max too.
  EXPECT_EQ(LevelString(-1), "max");
  EXPECT_EQ(SeverityFromWord("ERROR"), 1);
  EXPECT_EQ(SeverityFromWord("warning"), 2);
  EXPECT_EQ(SeverityFromWord("Info"), 3);
  EXPECT_EQ(SeverityFromWord("information"), 3);
  EXPECT_EQ(SeverityFromWord("hint"), 4);
  // An unknown word gives 0, which is none of the severities 1 to 4.
  EXPECT_EQ(SeverityFromWord("fatal"), 0);
}

TEST(SettingsTest, AliasesAndGroups) {
  // Pins the size of the alias table: adding or removing an alias means changing this number too.
  EXPECT_EQ(CodeAliasCount(), 96);
  EXPECT_EQ(CanonicalCode("class.notFound"), "UndefinedClass");
  EXPECT_EQ(CanonicalCode("CLASS.NOTFOUND"), "UndefinedClass");
  EXPECT_EQ(CanonicalCode("undefinedclass"), "UndefinedClass");
  EXPECT_EQ(CanonicalCode("TaintedLlmPrompt"), "TaintedDataInSink");
  EXPECT_EQ(CanonicalCode("PhpUnused"), "Unused");
  // A name without an alias comes back as it was written.
  EXPECT_EQ(CanonicalCode("ArrayShapeKey"), "ArrayShapeKey");
  EXPECT_EQ(CanonicalCode(""), "");
  std::vector<std::string> got;
  ExpandCodeGroup("unused", [&](std::string_view c) {
    got.emplace_back(c);
    return true;
  });
  EXPECT_EQ(got, (std::vector<std::string>{"UnusedVariable", "UnusedParameter",
                                           "UnusedPrivateMember", "UnusedTopLevelSymbol"}));
  got.clear();
  ExpandCodeGroup("Undefined", [&](std::string_view c) {
    got.emplace_back(c);
    // The callback's result says whether to go on. After the first code the size is 1 and it
    // continues; after the second it is 2 and the expansion ends there.
    return got.size() < 2;
  });
  EXPECT_EQ(got, (std::vector<std::string>{"UndefinedClass", "UndefinedFunction"}));
  got.clear();
  // A name that is no group is handed to the callback as itself, so callers need no separate case
  // for single codes.
  ExpandCodeGroup("Mine", [&](std::string_view c) {
    got.emplace_back(c);
    return true;
  });
  EXPECT_EQ(got, std::vector<std::string>{"Mine"});
}

TEST(SettingsTest, ProjectSettingsFromConfiguration) {
  SettingsInput in;
  in.level = "5";
  in.disabled = {"PhpUnused", "method.notFound"};
  // A known word sets an override, an unknown one sets none, and a group spreads its severity over
  // its members.
  in.severity = {{"SelfStaticOutsideClass", "hint"}, {"X", "loud"}, {"PhpUndefined", "info"}};
  auto s = BuildProjectSettings(in);
  EXPECT_EQ(s->Level, 5);
  EXPECT_TRUE(s->IsDisabled("UnusedParameter"));
  EXPECT_TRUE(s->IsDisabled("UndefinedMethod"));
  // Only the members of a group are stored, not the group name, so asking for the name finds
  // nothing.
  EXPECT_FALSE(s->IsDisabled("PhpUnused"));
  EXPECT_EQ(s->OverrideOf("SelfStaticOutsideClass"), 4);
  EXPECT_EQ(s->OverrideOf("X"), 0);
  EXPECT_EQ(s->OverrideOf("UndefinedVariable"), 3);
  EXPECT_EQ(BuildProjectSettings({})->Level, kLevelMax);
}

}  // namespace
}  // namespace phpq::inspect
