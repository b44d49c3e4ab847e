/*
 * Turns the user's level, code names and severity words into a shared settings record, and decides
 * from such a record how severe a finding is or whether it is dropped. BuildProjectSettings
 * resolves aliases and groups once, so that the later queries are plain lookups by exact code.
 * EffectiveSeverity puts the level, the disabled codes, the suppressed lines and the overrides
 * together for one finding.
 */
#include "inspect/settings.h"

#include "inspect/code_aliases.h"
#include "inspect/texts.h"
#include "types/intern.h"

namespace phpq::inspect {

std::string LevelString(InspectionLevel level) {
  if (level >= 0 && level <= 9) return std::string(1, static_cast<char>('0' + level));
  return std::string(texts::kLevelMaxText);
}

// "7" gives 7, while "10", " 5" and the empty text are not a single digit and give kLevelMax.
InspectionLevel LevelFromText(std::string_view text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
  return kLevelMax;
}

Severity SeverityFromWord(std::string_view word) {
  const std::string lower = types::LowerText(word);
  if (lower == texts::kSeverityError) return 1;
  if (lower == texts::kSeverityWarning) return 2;
  if (lower == texts::kSeverityInfo || lower == texts::kSeverityInformation) return 3;
  if (lower == texts::kSeverityHint) return 4;
  return kSeverityOff;
}

// Compares the code exactly as given; an alias or a group name is not resolved here and finds
// nothing.
bool InspectionSettings::IsDisabled(std::string_view code) const {
  return !code.empty() && DisabledCodes != nullptr &&
         DisabledCodes->find(std::string(code)) != DisabledCodes->end();
}

Severity InspectionSettings::OverrideOf(std::string_view code) const {
  if (code.empty() || SeverityOverrides == nullptr) return kSeverityOff;
  auto it = SeverityOverrides->find(std::string(code));
  return it == SeverityOverrides->end() ? kSeverityOff : it->second;
}

std::shared_ptr<const InspectionSettings> BuildProjectSettings(const SettingsInput& input) {
  auto disabled = std::make_shared<std::set<std::string>>();
  for (const std::string& name : input.disabled) {
    ExpandCodeGroup(CanonicalCode(name), [&](std::string_view code) {
      disabled->insert(std::string(code));
      return true;
    });
  }
  auto overrides = std::make_shared<std::map<std::string, Severity>>();
  for (const auto& [name, word] : input.severity) {
    const Severity severity = SeverityFromWord(word);
    // Storing 0 would be pointless, as OverrideOf returns the same value for a missing entry. An
    // override thus cannot switch a code off.
    if (severity == kSeverityOff) continue;
    // Assignment replaces an earlier entry, so when two names expand to the same code the later
    // one in the list wins.
    ExpandCodeGroup(CanonicalCode(name), [&](std::string_view code) {
      (*overrides)[std::string(code)] = severity;
      return true;
    });
  }
  auto settings = std::make_shared<InspectionSettings>();
  settings->DisabledCodes = std::move(disabled);
  settings->SeverityOverrides = std::move(overrides);
  settings->Level = LevelFromText(input.level);
  return settings;
}

Severity EffectiveSeverity(const InspectionSettings* settings, Severity default_severity,
                           std::string_view code, InspectionLevel required_level, int32_t line) {
  if (settings == nullptr) return default_severity;
  // At level 3 a check requiring 5 is dropped, and no override brings it back, because overrides
  // are read last.
  if (settings->Level != kLevelMax && required_level > settings->Level) return kSeverityOff;
  if (settings->IsDisabled(code)) return kSeverityOff;
  if (settings->Suppressions != nullptr && line > 0) {
    for (const SuppressionRange& r : settings->Suppressions->Ranges) {
      // Relies on the ranges being sorted by FirstLine: once one starts below the line, all later
      // ones do too.
      if (r.FirstLine > line) break;
      if (r.LastLine < line) continue;
      if (r.AllCodes || r.Codes == nullptr || r.Codes->empty()) return kSeverityOff;
      // A finding without a code can be silenced only by a range for every code.
      if (!code.empty() && r.Codes->count(std::string(code)) != 0) return kSeverityOff;
    }
  }
  if (Severity o = settings->OverrideOf(code); o != kSeverityOff) return o;
  return default_severity;
}

}  // namespace phpq::inspect
