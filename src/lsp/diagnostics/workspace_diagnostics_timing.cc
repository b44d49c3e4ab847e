/*
 * Reads the monotonic clock and the calling thread's processor clock as a pair, and keeps a
 * per-thread pointer to the record of the current file. A SpanClock has to be read on the thread
 * that made it, for another thread's processor clock counts from elsewhere.
 */
#include "lsp/diagnostics/workspace_diagnostics_timing.h"

#include <fmt/format.h>
#include <time.h>

#include "lsp/env_settings.h"

namespace phpq::lsp::diagnostics {
namespace {

int64_t Nanos(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TimeSpan Now() { return {Nanos(CLOCK_MONOTONIC), Nanos(CLOCK_THREAD_CPUTIME_ID)}; }

thread_local FileTiming* current_file = nullptr;

}  // namespace

bool WorkspaceJobTimingEnabled() {
  static const bool value =
      ParseBoolSetting(EnvSetting(std::string(kWorkspaceJobTimingEnv).c_str()));
  return value;
}

SpanClock::SpanClock() : start_(Now()) {}

TimeSpan SpanClock::Elapsed() const { return Now() - start_; }

// A span of 1,500,000 ns wall and 250,000 ns processor time named "read" gives "
// read=1.50/0.25ms".
std::string SpanText(std::string_view name, const TimeSpan& span) {
  return fmt::format(" {}={:.2f}/{:.2f}ms", name, static_cast<double>(span.wall) / 1e6,
                     static_cast<double>(span.cpu) / 1e6);
}

FileTiming* CurrentFileTiming() { return current_file; }

ScopedFileTiming::ScopedFileTiming(FileTiming* timing) : previous_(current_file) {
  current_file = timing;
}

// Putting the previous record back lets scopes nest on one thread.
ScopedFileTiming::~ScopedFileTiming() { current_file = previous_; }

}  // namespace phpq::lsp::diagnostics
