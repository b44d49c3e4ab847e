/*
 * Sets up the process around the server: finds the executable, fills environment variables from a
 * file, works out memory settings and logs memory figures. ConfigureMemory reads its overrides
 * through EnvSetting and keeps the result in one process-wide object, which LogMemoryReport
 * consults for the percentage on every report. Figures flow from ReadMemoryStats, which samples
 * glibc and /proc, through MemoryReportLines, which only formats, to the log. StartMemoryReports
 * hangs that path on timers. The settings object has no lock, so ConfigureMemory has to finish
 * before another thread reads it.
 */
#include "lsp/startup.h"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/allocator_tuning.h"
#include "base/utf8.h"
#include "lsp/env_settings.h"
#include "lsp/log.h"

namespace phpq::lsp {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr std::string_view kQuotes = "\"'";

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass through
// unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The whole trimmed text must be a number: "12x" stops from_chars early and gives none. Trimming
// comes first because from_chars does not skip leading spaces, so the "5 " left over from "5 gb"
// still parses.
std::optional<double> ParseNumber(std::string_view text) {
  text = base::TrimSpace(text);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// A zero whole gives 0 rather than a division by zero; the report relies on this while no goal is
// set.
double Percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// A "Key:   N kB" field of /proc/self/status, in bytes.
uint64_t StatusField(std::string_view status, std::string_view key) {
  // Extraction skips the padding and stops at the unit, so "VmRSS:   2048 kB" gives 2048 * 1024 =
  // 2097152. A missing field gives 0, as does one without a number.
  const size_t at = status.find(key);
  if (at == std::string_view::npos) return 0;
  std::istringstream line(std::string(status.substr(at + key.size(), 64)));
  uint64_t kib = 0;
  line >> kib;
  return kib * 1024;
}

}  // namespace

base::Result<std::string> ExecutablePath() {
  std::error_code ec;
  // The error_code overload reports failure as a value instead of throwing.
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return base::Fail("finding the executable: " + ec.message());
  return path.string();
}

base::Result<std::string> ExecutableDir() {
  auto path = ExecutablePath();
  if (!path) return path;
  return std::filesystem::path(*path).parent_path().string();
}

std::optional<base::Error> LoadEnvironmentFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;
    return base::Error("opening " + path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  }
  std::string line;
  while (std::getline(in, line)) {
    // A line of more than 65536 bytes ends the loop without an error; the keys applied before it
    // stay set.
    if (line.size() > (size_t{64} << 10)) break;
    const std::string_view trimmed = base::TrimSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // Only the first "=" splits, so "A=b=c" sets A to "b=c".
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key(base::TrimSpace(trimmed.substr(0, eq)));
    std::string_view value = base::TrimSpace(trimmed.substr(eq + 1));
    // Quotes are stripped one by one from each end, of either kind and without pairing: "'x"
    // becomes x. A value made only of quotes ends up empty, which the emptiness checks allow for.
    while (!value.empty() && kQuotes.find(value.front()) != std::string_view::npos) {
      value.remove_prefix(1);
    }
    while (!value.empty() && kQuotes.find(value.back()) != std::string_view::npos) {
      value.remove_suffix(1);
    }
    if (key.empty()) continue;
    // Values may be secrets: only the key is logged.
    const char* current = std::getenv(key.c_str());
    // A variable that exists but is empty counts as unset, hence the overwrite flag passed to
    // setenv below. A key listed twice keeps its first non-empty value, because the second pass
    // finds it already set.
    if (current && *current) {
      Log().info("environment file: {} kept as the editor set it", key);
      continue;
    }
    Log().info("environment file: {} set", key);
    ::setenv(key.c_str(), std::string(value).c_str(), 1);
  }
  // Reaching the end of the file also fails getline; bad() singles out a real read error.
  if (in.bad()) {
    return base::Error("reading " + path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  }
  return std::nullopt;
}

// Takes the text rather than the file, so it works on any sample: "MemTotal: 16384 kB" gives 16384
// * 1024 = 16777216 bytes. A line without a count ends in the same not-found error as no line at
// all.
base::Result<uint64_t> TotalMemoryFrom(std::string_view meminfo) {
  std::istringstream in{std::string(meminfo)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("MemTotal:")) continue;
    std::istringstream fields(line);
    std::string key, count;
    if (!(fields >> key >> count)) break;
    uint64_t kib = 0;
    auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), kib);
    if (ec != std::errc() || ptr != count.data() + count.size()) {
      return base::Fail("reading MemTotal: not a number: " + count);
    }
    return kib * 1024;
  }
  return base::Fail("no MemTotal in /proc/meminfo", base::ErrorKind::kNotFound);
}

base::Result<uint64_t> ReadTotalMemory() {
  std::ifstream in("/proc/meminfo");
  if (!in) return base::Fail("opening /proc/meminfo", base::ErrorKind::kIo);
  std::stringstream text;
  // Copies until end of file instead of asking for a size, since files under /proc report a size
  // of 0.
  text << in.rdbuf();
  return TotalMemoryFrom(text.str());
}

// Worked cases with a total of 8 GiB: "2g" gives 2 GiB, "50%" and "0.5" both give 4 GiB, "512"
// gives 512 MiB. A bare number from 1 up to but not including 100 gives none, so "50" needs a
// suffix. The result is not capped at the total: "150%" gives 12 GiB.
std::optional<uint64_t> ParseMemoryLimit(std::string_view text, uint64_t total) {
  const std::string lower = Lower(base::TrimSpace(text));
  if (lower.empty()) return std::nullopt;
  struct Suffix {
    std::string_view text;
    double multiplier;
  };
  const Suffix suffixes[] = {{"gb", double(uint64_t{1} << 30)},
                             {"g", double(uint64_t{1} << 30)},
                             {"mb", double(kMiB)},
                             {"m", double(kMiB)},
                             {"%", static_cast<double>(total) / 100.0}};
  for (const Suffix& s : suffixes) {
    if (!std::string_view(lower).ends_with(s.text)) continue;
    auto number = ParseNumber(std::string_view(lower).substr(0, lower.size() - s.text.size()));
    // Once a suffix matches, a bad number in front of it is final; the text is not tried again as
    // a bare number.
    if (!number || *number <= 0) return std::nullopt;
    return static_cast<uint64_t>(*number * s.multiplier);
  }
  auto number = ParseNumber(lower);
  if (!number || *number <= 0) return std::nullopt;
  if (*number < 1) return static_cast<uint64_t>(static_cast<double>(total) * *number);
  if (*number >= 100) return static_cast<uint64_t>(*number * static_cast<double>(kMiB));
  return std::nullopt;
}

namespace {
MemorySettings& Settings() {
  static MemorySettings settings;
  return settings;
}
}  // namespace

const MemorySettings& CurrentMemorySettings() { return Settings(); }

MemorySettings ConfigureMemory() {
  MemorySettings s;
  // Without a total both figures stay 0 and PHPQ_MEMORY_LIMIT is not consulted, as a share of the
  // total could not be computed. The collector percentage below is handled either way.
  if (auto total = ReadTotalMemory(); !total) {
    Log().warn("memory limit: {}", total.error().message);
  } else {
    s.total = *total;
    s.limit = static_cast<uint64_t>(static_cast<double>(s.total) * 0.7);
    if (const std::string text = EnvSetting("PHPQ_MEMORY_LIMIT"); !text.empty()) {
      if (auto limit = ParseMemoryLimit(text, s.total)) {
        s.limit = *limit;
      } else {
        Log().warn("PHPQ_MEMORY_LIMIT \"{}\" is not a memory size; keeping 70% of the total", text);
      }
    }
    // The shift drops fractions: of 16 GiB, the default limit of 11.2 GiB is logged as 11.
    Log().info("memory: total {} GiB, limit {} GiB", s.total >> 30, s.limit >> 30);
  }
  if (const std::string text = EnvSetting("PHPQ_COLLECTOR_PERCENT"); !text.empty()) {
    int percent = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
    // The entire text has to be an integer, so "50%" is refused. The range is not checked.
    if (ec == std::errc() && ptr == text.data() + text.size()) {
      s.collector_percent = percent;
    } else {
      Log().warn("PHPQ_COLLECTOR_PERCENT \"{}\" is not an integer; keeping 50", text);
    }
  }
  // Stored only when complete, so the shared object never holds half-filled settings from this
  // function.
  Settings() = s;
  return s;
}

MemoryStats ReadMemoryStats() {
  MemoryStats s;
  const struct mallinfo2 info = mallinfo2();
  // glibc counts blocks it mapped directly (hblkhd) apart from the arena, so they are added to
  // both the used and the system figure. With arena 10, uordblks 6, fordblks 4 and hblkhd 8, live
  // is 14, the heap 18 and idle 4.
  s.live = info.uordblks + info.hblkhd;
  s.allocated = s.live;
  s.heap_system = info.arena + info.hblkhd;
  s.heap_in_use = info.uordblks + info.hblkhd;
  s.heap_idle = info.fordblks;
  s.heap_released = 0;
  std::ifstream in("/proc/self/status");
  std::stringstream status;
  status << in.rdbuf();
  // Resident memory, which also covers code and stacks, so it need not match the heap figures.
  s.system = StatusField(status.str(), "VmRSS:");
  return s;
}

std::pair<std::string, std::string> MemoryReportLines(std::string_view label, const MemoryStats& s,
                                                      int percent) {
  const double live_of_in_use = Percent(s.live, s.heap_in_use);
  // Zero cycles would divide by zero; the line then shows 0.
  const uint64_t per_cycle = s.cycles == 0 ? 0 : (s.allocated / s.cycles) >> 20;
  std::string first = fmt::format(
      "memory {}: live={}MiB allocated={}MiB heapSys={}MiB heapInUse={}MiB heapIdle={}MiB "
      "heapReleased={}MiB sys={}MiB cycles={} inUse/heapSys={:.1f}% live/inUse={:.1f}% "
      "idle/heapSys={:.1f}% allocated/cycle={}MiB",
      label, s.live >> 20, s.allocated >> 20, s.heap_system >> 20, s.heap_in_use >> 20,
      s.heap_idle >> 20, s.heap_released >> 20, s.system >> 20, s.cycles,
      Percent(s.heap_in_use, s.heap_system), live_of_in_use, Percent(s.heap_idle, s.heap_system),
      per_cycle);
  // With percent 50 the factor is 1.5. For a goal of 300 MiB and 100 MiB live, goal/factor is 200
  // MiB, so the ratio is 0.50, live/goal 33.3% and 200 MiB are left.
  const double factor = 1.0 + percent / 100.0;
  const double live_of_goal = Percent(s.live, s.next_goal);
  // The comparison guards the unsigned subtraction, which would wrap to a huge number when live
  // exceeds the goal.
  const uint64_t left = s.next_goal > s.live ? (s.next_goal - s.live) >> 20 : 0;
  const double ratio =
      s.next_goal == 0 ? 0.0 : static_cast<double>(s.live) / (s.next_goal / factor);
  std::string second = fmt::format(
      "memory {}: goal={}MiB live/goal={:.1f}% left={}MiB live/(goal/factor)={:.2f} "
      "factor={:.2f} percent={}",
      label, s.next_goal >> 20, live_of_goal, left, ratio, factor, percent);
  return {std::move(first), std::move(second)};
}

void LogMemoryReport(std::string_view label) {
  auto [first, second] =
      MemoryReportLines(label, ReadMemoryStats(), CurrentMemorySettings().collector_percent);
  Log().info("{}", first);
  Log().info("{}", second);
}

void LogRuntimeInfo() {
  cpu_set_t set;
  int usable = 0;
  // Counts the processors this thread may run on, which an affinity mask can make fewer than the
  // machine has. If the call fails, usable stays 0.
  if (sched_getaffinity(0, sizeof set, &set) == 0) usable = CPU_COUNT(&set);
  Log().info("runtime: os=linux arch=amd64 cpus={} usable={}", std::thread::hardware_concurrency(),
             usable);
  const MemoryStats s = ReadMemoryStats();
  Log().info("runtime memory: live={}MiB heapSys={}MiB heapInUse={}MiB heapIdle={}MiB sys={}MiB",
             s.live >> 20, s.heap_system >> 20, s.heap_in_use >> 20, s.heap_idle >> 20,
             s.system >> 20);
}

void ReleaseMemory() { base::ReturnFreeMemory(); }

std::pair<base::Timers::Id, base::Timers::Id> StartMemoryReports(base::Timers& timers,
                                                                 base::Duration period,
                                                                 base::Duration delay) {
  // The callbacks capture nothing, so no object has to outlive the timers on their account; the
  // labels tell the two apart in the log.
  const auto periodic = timers.Every(period, [] { LogMemoryReport("periodic"); });
  const auto once = timers.After(delay, [] { LogMemoryReport("once"); });
  return {periodic, once};
}

}  // namespace phpq::lsp
