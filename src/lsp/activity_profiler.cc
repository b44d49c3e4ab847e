/*
 * Collects timings per message kind and method and writes them out as two reports. RecordActivity
 * adds to a map under mu_; WriteActivityReport takes a sorted copy of it and a copy of the
 * settings, then formats and writes with no lock held, so recording does not wait for the disk.
 * The mutex is not recursive and the accessors lock it themselves, so a method already holding it
 * must not call them. ResetActivity empties the map for the next session.
 */
#include "lsp/activity_profiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/utf8.h"
#include "json/writer.h"
#include "lsp/env_settings.h"
#include "lsp/log.h"

namespace phpq::lsp {
namespace {

std::string Number(double v) {
  json::Writer w;
  w.Double(v);
  return w.Take();
}

double Ms(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

// The division is done in whole nanoseconds and drops the remainder: a total of 10 ns over 3
// messages gives 3 ns, that is 0.000003 ms.
double AvgMs(const ActivityStat& s) {
  return s.count > 0 ? static_cast<double>(s.total.count() / s.count) / 1e6 : 0.0;
}

std::string Quoted(std::string_view text) {
  std::string out;
  json::AppendQuoted(text, &out);
  return out;
}

// Local time with its UTC offset. An offset of -12600 seconds gives "-03:30": the sign is printed
// apart, and hours and minutes come from the absolute value. Zero gives "Z".
std::string Rfc3339Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out(buf);
  const long offset = local.tm_gmtoff;
  if (offset == 0) return out + "Z";
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                std::labs(offset) / 3600, (std::labs(offset) % 3600) / 60);
  return out + zone;
}

// Returns no value on success and the system's error text on failure. An existing file is
// truncated first, so a failed write can leave it partial.
std::optional<std::string> WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::string(std::strerror(errno));
  while (!bytes.empty()) {
    // write may take fewer bytes than asked, so the loop drops what was taken and goes on with the
    // rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is taken before close, which may change errno.
      const std::string err = std::strerror(errno);
      ::close(fd);
      return err;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a delayed write error only at close.
  if (::close(fd) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

void SetPaths(ActivityProfileSettings* s, std::string_view prefix) {
  s->prefix = prefix.empty() ? ProfileDirectory() : std::string(prefix);
  s->text_report_path = s->prefix + std::string(kTextReportSuffix);
  s->json_report_path = s->prefix + std::string(kJsonReportSuffix);
}

}  // namespace

ActivityProfileSettings ActivitySettingsFrom(std::string_view enabled, std::string_view prefix,
                                             std::string_view min_ms) {
  ActivityProfileSettings s;
  s.enabled = ParseBoolSetting(base::TrimSpace(enabled));
  // When profiling is off, the paths stay empty and the other two texts are not looked at.
  if (!s.enabled) return s;
  SetPaths(&s, base::TrimSpace(prefix));
  s.min_duration = ParseDelaySetting(min_ms, std::chrono::milliseconds(10));
  return s;
}

const ActivityProfileSettings& ReadActivityProfileSettings() {
  // Read on the first call and kept for the life of the process; later changes to the environment
  // do not show here.
  static const ActivityProfileSettings settings =
      ActivitySettingsFrom(EnvSetting("PHPQ_ACTIVITY_PROFILE"), EnvSetting("PHPQ_PROFILE_PREFIX"),
                           EnvSetting("PHPQ_ACTIVITY_PROFILE_MIN_MS"));
  return settings;
}

std::unique_ptr<ActivityProfiler> NewActivityProfiler(const ActivityProfileSettings& settings) {
  if (!settings.enabled) return nullptr;
  Log().info("activity reports: {} and {}", settings.text_report_path, settings.json_report_path);
  return std::make_unique<ActivityProfiler>(settings);
}

void ActivityProfiler::RecordActivity(std::string_view kind, std::string_view method,
                                      std::chrono::nanoseconds elapsed, bool cancelled) {
  // The NUL keeps the pair unambiguous: without it, "ab" with "c" and "a" with "bc" would share
  // one entry.
  std::string key(kind);
  key += '\0';
  key += method;
  std::lock_guard lock(mu_);
  auto [it, inserted] = stats_.try_emplace(std::move(key));
  ActivityStat& stat = it->second;
  if (inserted) {
    stat.kind = std::string(kind);
    stat.method = std::string(method);
  }
  ++stat.count;
  stat.total += elapsed;
  stat.max = std::max(stat.max, elapsed);
  if (cancelled) ++stat.cancelled;
}

void ActivityProfiler::ResetActivity() {
  const std::string prefix = EnvSetting("PHPQ_PROFILE_PREFIX");
  std::lock_guard lock(mu_);
  stats_.clear();
  // Only the prefix and the two paths change; enabled and min_duration keep their values from
  // construction.
  SetPaths(&settings_, prefix);
}

ActivityProfileSettings ActivityProfiler::settings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

std::vector<ActivityStat> ActivityProfiler::SortedStats() const {
  std::vector<ActivityStat> out;
  {
    std::lock_guard lock(mu_);
    for (const auto& [key, stat] : stats_) out.push_back(stat);
  }
  std::sort(out.begin(), out.end(), [](const ActivityStat& a, const ActivityStat& b) {
    if (a.total != b.total) return a.total > b.total;
    if (a.max != b.max) return a.max > b.max;
    if (a.count != b.count) return a.count > b.count;
    return a.method < b.method;
  });
  return out;
}

std::string ActivityJsonReport(const std::vector<ActivityStat>& stats,
                               std::string_view generated_at,
                               std::chrono::nanoseconds min_duration) {
  std::string out = "{\n  \"generatedAt\": " + Quoted(generated_at) +
                    ",\n  \"minDurationMs\": " + Number(Ms(min_duration)) + ",\n  \"entries\": [";
  for (size_t i = 0; i < stats.size(); ++i) {
    const ActivityStat& s = stats[i];
    // The separator goes before an entry, so the last one has no trailing comma, and an empty list
    // closes as "entries": [].
    out += i == 0 ? "\n" : ",\n";
    out += "    {\n      \"kind\": " + Quoted(s.kind) + ",\n      \"method\": " + Quoted(s.method) +
           ",\n      \"count\": " + std::to_string(s.count) +
           ",\n      \"cancelled\": " + std::to_string(s.cancelled) +
           ",\n      \"totalMs\": " + Number(Ms(s.total)) +
           ",\n      \"avgMs\": " + Number(AvgMs(s)) + ",\n      \"maxMs\": " + Number(Ms(s.max)) +
           "\n    }";
  }
  out += stats.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string ActivityTextReport(const std::vector<ActivityStat>& stats,
                               std::string_view generated_at,
                               std::chrono::nanoseconds min_duration) {
  std::string out = "phpQuenrix activity report\n";
  out += "generated at: " + std::string(generated_at) + "\n";
  out += "minimum duration ms: " + Number(Ms(min_duration)) + "\n\n";
  out += "kind\tmethod\tcount\tcancelled\ttotal\tavg\tmax\n";
  // The caller decides the row order. Counts and times carry their own labels, as in count=3,
  // beside the header's column names.
  for (const ActivityStat& s : stats) {
    out += s.kind + "\t" + s.method + "\tcount=" + std::to_string(s.count) +
           "\tcancelled=" + std::to_string(s.cancelled) + "\ttotalMs=" + Number(Ms(s.total)) +
           "\tavgMs=" + Number(AvgMs(s)) + "\tmaxMs=" + Number(Ms(s.max)) + "\n";
  }
  return out;
}

bool ActivityProfiler::WriteActivityReport() {
  const std::vector<ActivityStat> stats = SortedStats();
  // With nothing recorded, reports from an earlier session stay untouched.
  if (stats.empty()) return false;
  const ActivityProfileSettings s = settings();
  const std::string generated_at = Rfc3339Now();
  std::error_code ec;
  // Both reports lie directly under the same prefix, so one directory serves both: prefix "out"
  // gives "out/activity.txt", whose parent is "out".
  const std::filesystem::path dir = std::filesystem::path(s.text_report_path).parent_path();
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
  }
  if (ec) {
    Log().error("activity report: creating {}: {}", dir.string(), ec.message());
    return false;
  }
  // A failed JSON report is logged and the text report is still tried; from here on the result
  // depends on the text report alone.
  if (auto err =
          WriteFile(s.json_report_path, ActivityJsonReport(stats, generated_at, s.min_duration))) {
    Log().error("activity report: writing {}: {}", s.json_report_path, *err);
  }
  if (auto err =
          WriteFile(s.text_report_path, ActivityTextReport(stats, generated_at, s.min_duration))) {
    Log().error("activity report: writing {}: {}", s.text_report_path, *err);
    return false;
  }
  Log().info("activity report written: {}", s.text_report_path);
  return true;
}

}  // namespace phpq::lsp
