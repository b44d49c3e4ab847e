#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::inspect {

// 0 off (dropped), 1 error, 2 warning, 3 information, 4 hint: the
// protocol's diagnostic severities.
using Severity = int32_t;
inline constexpr Severity kSeverityOff = 0;

// 0 to 9, or kLevelMax ("max"). A finding is kept when the level is
// kLevelMax or at least the level its check requires.
using InspectionLevel = int32_t;
inline constexpr InspectionLevel kLevelMax = 10;

// "0".."9", "max" for every other value.
std::string LevelString(InspectionLevel level);
// Exactly one digit selects that level; any other text is kLevelMax.
InspectionLevel LevelFromText(std::string_view text);
// "error", "warning", "info"/"information", "hint" after lower-casing; 0
// for any other word.
Severity SeverityFromWord(std::string_view word);

// One comment's lines, 1-based and inclusive; no codes or AllCodes: every
// code.
struct SuppressionRange {
  int32_t FirstLine = 0;
  int32_t LastLine = 0;
  std::shared_ptr<const std::set<std::string>> Codes;
  bool AllCodes = false;
};

// The ranges of one file, sorted by FirstLine, then LastLine; never empty.
struct SuppressionSet {
  std::vector<SuppressionRange> Ranges;
};

// What decides whether a finding is kept. The project's record is frozen
// and shared; each run copies it (the copy shares the maps) and adds the
// file's suppressions.
struct InspectionSettings {
  std::shared_ptr<const std::set<std::string>> DisabledCodes;
  std::shared_ptr<const std::map<std::string, Severity>> SeverityOverrides;
  InspectionLevel Level = kLevelMax;
  std::shared_ptr<const SuppressionSet> Suppressions;

  bool IsDisabled(std::string_view code) const;
  // The override of a non-empty code, or 0.
  Severity OverrideOf(std::string_view code) const;
};

// The project's record from the user's configuration: every name passes
// through CanonicalCode and ExpandCodeGroup; overrides with an unknown
// severity word are ignored.
struct SettingsInput {
  std::string level;  // empty: "max"
  std::vector<std::string> disabled;
  std::vector<std::pair<std::string, std::string>> severity;  // code, word
};
std::shared_ptr<const InspectionSettings> BuildProjectSettings(const SettingsInput& input);

// The severity to report, 0 when the finding is dropped: level, disabled
// codes, suppression ranges (for a line above 0), then overrides. Null
// settings keep the default.
Severity EffectiveSeverity(const InspectionSettings* settings, Severity default_severity,
                           std::string_view code, InspectionLevel required_level, int32_t line);

}  // namespace phpq::inspect
