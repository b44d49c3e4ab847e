#pragma once

// Per-message timing statistics (PHPQ_ACTIVITY_PROFILE): every message's
// kind, method, count, cancellations and durations, written at the end of a
// profiling session as a text report and a JSON report.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::lsp {

inline constexpr std::string_view kRequestKind = "request";
inline constexpr std::string_view kNotificationKind = "notification";
inline constexpr std::string_view kNoMethod = "(none)";
inline constexpr std::string_view kTextReportSuffix = "/activity.txt";
inline constexpr std::string_view kJsonReportSuffix = "/activity.json";

struct ActivityProfileSettings {
  bool enabled = false;
  std::string prefix;
  std::string text_report_path;
  std::string json_report_path;
  std::chrono::nanoseconds min_duration = std::chrono::milliseconds(10);
};

// The settings from the texts of PHPQ_ACTIVITY_PROFILE, PHPQ_PROFILE_PREFIX
// and PHPQ_ACTIVITY_PROFILE_MIN_MS (a prefix of "" is the profile directory).
ActivityProfileSettings ActivitySettingsFrom(std::string_view enabled, std::string_view prefix,
                                             std::string_view min_ms);
// From the environment, once.
const ActivityProfileSettings& ReadActivityProfileSettings();

struct ActivityStat {
  std::string kind;
  std::string method;
  int64_t count = 0;
  int64_t cancelled = 0;
  std::chrono::nanoseconds total{0};
  std::chrono::nanoseconds max{0};
};

class ActivityProfiler {
 public:
  explicit ActivityProfiler(ActivityProfileSettings settings) : settings_(std::move(settings)) {}

  void RecordActivity(std::string_view kind, std::string_view method,
                      std::chrono::nanoseconds elapsed, bool cancelled);
  // New statistics; the report paths follow PHPQ_PROFILE_PREFIX again.
  void ResetActivity();
  // Larger total first, then larger maximum, larger count, method name.
  std::vector<ActivityStat> SortedStats() const;
  // Both reports; nothing when there are no entries. False when nothing
  // was written.
  bool WriteActivityReport();

  ActivityProfileSettings settings() const;

 private:
  mutable std::mutex mu_;
  ActivityProfileSettings settings_;
  std::map<std::string, ActivityStat> stats_;  // kind, NUL, method
};

// None when profiling is off.
std::unique_ptr<ActivityProfiler> NewActivityProfiler(const ActivityProfileSettings& settings);

// The report texts, for `stats` in report order.
std::string ActivityJsonReport(const std::vector<ActivityStat>& stats,
                               std::string_view generated_at,
                               std::chrono::nanoseconds min_duration);
std::string ActivityTextReport(const std::vector<ActivityStat>& stats,
                               std::string_view generated_at,
                               std::chrono::nanoseconds min_duration);

}  // namespace phpq::lsp
