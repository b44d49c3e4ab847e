/*
 * Checks the helpers that turn environment text into settings, load an environment file, and
 * format memory, change-timing and activity reports. Most tests feed fixed text or numbers and
 * compare exact results, so accepted spellings, fallbacks and report layouts are all pinned here.
 * Environment variables belong to the whole process, so the tests that set them unset them at the
 * end; files go into fresh temporary directories that are removed afterwards. The profiler tests
 * follow the path from parsed settings through recorded calls to sorted entries and written
 * reports.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lsp/activity_profiler.h"
#include "lsp/change_timing.h"
#include "lsp/env_settings.h"
#include "lsp/log.h"
#include "lsp/startup.h"

namespace phpq::lsp {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(StartupTest, EveryLogLineGoesToStandardError) {
  Log();  // the server's log is made first in main
  // Both loggers matter: code that calls spdlog directly goes through the default one, not through
  // Log().
  for (auto* logger : {&Log(), spdlog::default_logger_raw()}) {
    // Exactly one sink, so no second one can copy lines elsewhere; the assert also guards the
    // index below.
    ASSERT_EQ(logger->sinks().size(), 1u);
    EXPECT_NE(dynamic_cast<spdlog::sinks::stderr_sink_mt*>(logger->sinks()[0].get()), nullptr)
        << logger->name();
  }
}

TEST(EnvSettingsTest, BooleansDelaysAndDurations) {
  // Matching is by listed spelling, not case-insensitive: "True" passes but "tRUE" below is false.
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(ParseBoolSetting(t));
  for (const char* f : {"0", "f", "yes", "on", "tRUE", ""}) EXPECT_FALSE(ParseBoolSetting(f));

  const milliseconds d(700);
  // Zero is a valid delay and must not be taken for "unset"; negative, non-numeric and empty text
  // give the caller's default.
  EXPECT_EQ(ParseDelaySetting("0", d), milliseconds(0));
  EXPECT_EQ(ParseDelaySetting("-1", d), d);
  EXPECT_EQ(ParseDelaySetting("abc", d), d);
  EXPECT_EQ(ParseDelaySetting(" 250 ", d), milliseconds(250));
  EXPECT_EQ(ParseDelaySetting("", d), d);

  // A bare whole number counts as seconds, and units add up: "1m30s" is 60 + 30 = 90.
  EXPECT_EQ(ProfileDurationOf("90"), seconds(90));
  EXPECT_EQ(ProfileDurationOf("90s"), seconds(90));
  EXPECT_EQ(ProfileDurationOf("1m30s"), seconds(90));
  EXPECT_EQ(ProfileDurationOf(" 500ms "), milliseconds(500));
  EXPECT_EQ(ProfileDurationOf("2h45m"), seconds(2 * 3600 + 45 * 60));
  EXPECT_EQ(ProfileDurationOf("1.5m"), seconds(90));
  // A fraction needs a unit, so "1.5" fails where "1.5m" gives 90 s. Zero and negative durations
  // also fall back to 120 s.
  for (const char* bad : {"0", "-5", "-5m", "1.5", "soon", "", "5x"}) {
    EXPECT_EQ(ProfileDurationOf(bad), seconds(120)) << bad;
  }
}

TEST(EnvSettingsTest, DebouncesAreReadOnce) {
  ::setenv("PHPQ_DIDSAVE_DEBOUNCE_MS", " 250 ", 1);
  // Not compared with 250: an earlier caller in this process may already have fixed the value, and
  // the test must hold then too.
  const milliseconds first = DidSaveDebounce();
  ::setenv("PHPQ_DIDSAVE_DEBOUNCE_MS", "999", 1);
  EXPECT_EQ(DidSaveDebounce(), first);
  ::unsetenv("PHPQ_DIDSAVE_DEBOUNCE_MS");
}

TEST(StartupTest, MemoryLimits) {
  const uint64_t total = uint64_t{16} << 30;
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"512mb", 536870912}, {"512m", 536870912},    {"512 MB", 536870912}, {"2g", 2147483648},
      {"2 GB", 2147483648}, {"50%", total / 2},     {"0.5", total / 2},    {"512", 536870912},
      {"50", std::nullopt}, {"lots", std::nullopt}, {"", std::nullopt},    {"-2g", std::nullopt},
      {"0%", std::nullopt},
  };
  // Units are binary and a bare "512" counts as mebibytes: 512 * 1048576 = 536870912. "50%" and
  // "0.5" are both shares of the total, here 8 GiB of 16.
  for (const Case& c : cases) EXPECT_EQ(ParseMemoryLimit(c.text, total), c.bytes) << c.text;

  // The figure is scaled by 1024, and the line is found even when it is not the first.
  EXPECT_EQ(*TotalMemoryFrom("MemFree: 1 kB\nMemTotal:   2048 kB\n"), 2048u * 1024);
  EXPECT_TRUE(TotalMemoryFrom("MemFree: 1 kB\n").error().IsNotFound());
  EXPECT_FALSE(TotalMemoryFrom("MemTotal: lots kB\n"));
}

TEST(StartupTest, EnvironmentFileRules) {
  // An array, not a pointer to a literal, because mkdtemp overwrites the X's in place.
  char pattern[] = "/tmp/phpq_env_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string file = (dir / "langserver.env").string();
  std::ofstream(file) << "  # a comment = not a setting\n"
                         "PHPQ_T_A =  one two  \n"
                         "PHPQ_T_B=\"quoted\"\n"
                         "PHPQ_T_C='x'\n"
                         "no equals sign\n"
                         "\n"
                         "PHPQ_T_EDITOR=file\n"
                         "PHPQ_T_EMPTY=file\n";
  ::setenv("PHPQ_T_EDITOR", "editor", 1);
  ::setenv("PHPQ_T_EMPTY", "", 1);
  // A true result means an error. A missing file also gives false, while a path that exists but is
  // a directory gives true.
  EXPECT_FALSE(LoadEnvironmentFile(file));
  // Spaces around the name and the value are trimmed; the one inside the value stays.
  EXPECT_STREQ(std::getenv("PHPQ_T_A"), "one two");
  EXPECT_STREQ(std::getenv("PHPQ_T_B"), "quoted");
  EXPECT_STREQ(std::getenv("PHPQ_T_C"), "x");
  EXPECT_STREQ(std::getenv("PHPQ_T_EDITOR"), "editor");  // the editor's value wins
  EXPECT_STREQ(std::getenv("PHPQ_T_EMPTY"), "file");     // an empty one does not
  // The comment line contains "=", so splitting before checking for "#" would have set this name.
  EXPECT_EQ(std::getenv("# a comment"), nullptr);
  EXPECT_FALSE(LoadEnvironmentFile((dir / "missing.env").string()));
  fs::create_directory(dir / "dir.env");
  EXPECT_TRUE(LoadEnvironmentFile((dir / "dir.env").string()));
  fs::remove_all(dir);
  for (const char* k : {"PHPQ_T_A", "PHPQ_T_B", "PHPQ_T_C", "PHPQ_T_EDITOR", "PHPQ_T_EMPTY"}) {
    ::unsetenv(k);
  }
}

TEST(StartupTest, MemoryReportLinesFromAFakeSource) {
  MemoryStats s;
  s.live = 30 << 20;
  s.allocated = 90 << 20;
  s.heap_system = 100 << 20;
  s.heap_in_use = 40 << 20;
  s.heap_idle = 60 << 20;
  s.system = 120 << 20;
  // The shares follow from the sizes above: 40/100 in use, 30/40 live, 60/100 idle. The factor is
  // 1 + 50/100 = 1.50.
  auto [first, second] = MemoryReportLines("periodic", s, 50);
  EXPECT_EQ(first,
            "memory periodic: live=30MiB allocated=90MiB heapSys=100MiB heapInUse=40MiB "
            "heapIdle=60MiB heapReleased=0MiB sys=120MiB cycles=0 inUse/heapSys=40.0% "
            "live/inUse=75.0% idle/heapSys=60.0% allocated/cycle=0MiB");
  EXPECT_EQ(second,
            "memory periodic: goal=0MiB live/goal=0.0% left=0MiB live/(goal/factor)=0.00 "
            "factor=1.50 percent=50");
  // With every size zero the divisors are zero too, and the ratios must print as 0.0%.
  auto [empty, ignored] = MemoryReportLines("once", MemoryStats{}, 100);
  EXPECT_NE(empty.find("inUse/heapSys=0.0% live/inUse=0.0% idle/heapSys=0.0%"), std::string::npos);
  EXPECT_NE(ignored.find("factor=2.00 percent=100"), std::string::npos);
}

TEST(ChangeTimingTest, MeasurePhaseWithTimingOffRunsThePhase) {
  bool ran = false;
  // A null timing skips only the measuring; the phase itself must still run, or edits would be
  // lost with timing off.
  EXPECT_EQ(MeasurePhase(nullptr, "apply", [&] { ran = true; }).count(), 0);
  EXPECT_TRUE(ran);
  FinishDidChangeTiming(nullptr);  // nothing to do
  // Start gives null when disabled, which is why the two calls above have to accept null.
  EXPECT_EQ(DidChangeTiming::Start(false, nullptr, "u", 1), nullptr);
  auto timing = DidChangeTiming::Start(true, nullptr, "file:///a.php", 3);
  ASSERT_NE(timing, nullptr);
  MeasurePhase(timing.get(), "apply", [] {});
  EXPECT_NE(timing->Text(milliseconds(2)).find("didChange file:///a.php version=3"),
            std::string::npos);
  FinishDidChangeTiming(timing.get());
}

TEST(ActivityProfilerTest, SettingsAndSortTies) {
  EXPECT_FALSE(ActivitySettingsFrom("yes", "", "").enabled);
  // Negative text falls back to 10 ms, whereas "0" below is kept as a real minimum.
  const auto s = ActivitySettingsFrom(" 1 ", "/tmp/p", "-5");
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.text_report_path, "/tmp/p/activity.txt");
  EXPECT_EQ(s.json_report_path, "/tmp/p/activity.json");
  EXPECT_EQ(s.min_duration, milliseconds(10));
  EXPECT_EQ(ActivitySettingsFrom("true", "/tmp/p", "0").min_duration, milliseconds(0));
  EXPECT_EQ(NewActivityProfiler(ActivitySettingsFrom("0", "", "")), nullptr);

  ActivityProfiler p(s);
  // "b" is recorded before "a" so that insertion order cannot pass for the name tie-break. "z"
  // precedes "c" by its larger maximum, 4 against 3, although its name sorts later.
  p.RecordActivity("request", "b", milliseconds(5), false);
  p.RecordActivity("request", "a", milliseconds(5), true);
  p.RecordActivity("request", "c", milliseconds(3), false);
  p.RecordActivity("request", "c", milliseconds(2), false);
  p.RecordActivity("notification", "z", milliseconds(4), false);
  p.RecordActivity("notification", "z", milliseconds(1), false);
  const auto stats = p.SortedStats();
  std::vector<std::string> order;
  for (const auto& st : stats) order.push_back(st.method);
  // Totals: a=5 b=5 c=5 z=5; maxima a=5 b=5 c=3 z=4; counts a=1 b=1 c=2 z=2.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "z", "c"}));
  EXPECT_EQ(stats[0].cancelled, 1);
  EXPECT_EQ(stats[3].count, 2);
}

TEST(ActivityProfilerTest, ReportsAndNoEntriesNoFiles) {
  char pattern[] = "/tmp/phpq_activity_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  ActivityProfiler p(ActivitySettingsFrom("1", (dir / "deep/prefix").string(), "10"));
  // With nothing recorded the call returns false and does not even create the directory.
  EXPECT_FALSE(p.WriteActivityReport());
  EXPECT_FALSE(fs::exists(dir / "deep"));
  // 1.5 ms + 0.5 ms gives total 2, average 1 and maximum 1.5. Both calls are below the 10 ms
  // minimum and still count in the reports.
  p.RecordActivity("request", "initialize", std::chrono::microseconds(1500), false);
  p.RecordActivity("request", "initialize", std::chrono::microseconds(500), false);
  ASSERT_TRUE(p.WriteActivityReport());
  std::ifstream text(dir / "deep/prefix/activity.txt");
  std::string all((std::istreambuf_iterator<char>(text)), {});
  EXPECT_NE(all.find("request\tinitialize\tcount=2\tcancelled=0\ttotalMs=2\tavgMs=1\tmaxMs=1.5\n"),
            std::string::npos)
      << all;
  EXPECT_TRUE(fs::exists(dir / "deep/prefix/activity.json"));
  fs::remove_all(dir);

  // The time is passed in as text, which lets the whole JSON be compared exactly.
  const std::string json =
      ActivityJsonReport(p.SortedStats(), "2026-01-01T00:00:00Z", milliseconds(10));
  EXPECT_EQ(json,
            "{\n  \"generatedAt\": \"2026-01-01T00:00:00Z\",\n  \"minDurationMs\": 10,\n"
            "  \"entries\": [\n    {\n      \"kind\": \"request\",\n      \"method\": "
            "\"initialize\",\n      \"count\": 2,\n      \"cancelled\": 0,\n      \"totalMs\": "
            "2,\n      \"avgMs\": 1,\n      \"maxMs\": 1.5\n    }\n  ]\n}\n");
}

}  // namespace
}  // namespace phpq::lsp
