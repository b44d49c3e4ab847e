#pragma once

// What the language server does before serving: the environment file
// beside the program, the memory settings, and the memory reports.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/sched/timers.h"

namespace phpq::lsp {

inline constexpr std::string_view kEnvironmentFileName = "langserver.env";

// /proc/self/exe resolved, and its directory.
base::Result<std::string> ExecutablePath();
base::Result<std::string> ExecutableDir();

// Applies KEY=VALUE lines ("#" comments, blank lines and lines without "="
// skipped; key and value trimmed, quotes trimmed from the value) to the
// environment, where the variable has no non-empty value yet. Logs each key
// applied, never a value. A missing file does nothing; any other failure to
// open or read it is returned. Call before any thread starts.
std::optional<base::Error> LoadEnvironmentFile(const std::string& path);

// MemTotal of /proc/meminfo in bytes.
base::Result<uint64_t> ReadTotalMemory();
base::Result<uint64_t> TotalMemoryFrom(std::string_view meminfo);

// "512mb", "2g", "50%", "0.5" (of the total), "512" (MiB); none when invalid.
std::optional<uint64_t> ParseMemoryLimit(std::string_view text, uint64_t total);

// The memory limit and collector percentage: read, validated, logged and
// kept (nothing here has a collector to hand them to).
struct MemorySettings {
  uint64_t total = 0;
  uint64_t limit = 0;  // 0: not known
  int collector_percent = 50;
};
MemorySettings ConfigureMemory();
const MemorySettings& CurrentMemorySettings();

// The figures of a memory report, in bytes. This runtime has no collector:
// cycles and the next goal stay 0.
struct MemoryStats {
  uint64_t live = 0;         // bytes of live allocations
  uint64_t allocated = 0;    // cumulative allocations (as far as known)
  uint64_t heap_system = 0;  // heap obtained from the system
  uint64_t heap_in_use = 0;
  uint64_t heap_idle = 0;
  uint64_t heap_released = 0;  // returned to the system
  uint64_t system = 0;         // all memory the process holds
  uint64_t cycles = 0;
  uint64_t next_goal = 0;
};
// glibc's mallinfo2 and /proc/self/status.
MemoryStats ReadMemoryStats();

// The two report lines of `stats`.
std::pair<std::string, std::string> MemoryReportLines(std::string_view label,
                                                      const MemoryStats& stats, int percent);
void LogMemoryReport(std::string_view label);
// One line with the platform and processors, one with memory figures.
void LogRuntimeInfo();
// Free heap pages back to the system (base::ReturnFreeMemory).
void ReleaseMemory();

// A report every `period` and one after `delay`, on `timers`; cancel the
// returned ids to stop them.
std::pair<base::Timers::Id, base::Timers::Id> StartMemoryReports(base::Timers& timers,
                                                                 base::Duration period,
                                                                 base::Duration delay);

}  // namespace phpq::lsp
