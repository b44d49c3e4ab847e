#pragma once

// The workspace diagnostics job's timing trace, for finding where its time
// goes (PHPQ_WORKSPACE_JOB_TIMING, off by default, read once). While it is
// on, the job logs each closed file's read, parse, analysis and publication,
// each worker's time in files and between them, and each of its own steps;
// every figure as wall time and the thread's processor time, so that their
// difference is the time spent waiting. While it is off nothing is measured
// and nothing is logged.

#include <cstdint>
#include <string>
#include <string_view>

namespace phpq::lsp::diagnostics {

inline constexpr std::string_view kWorkspaceJobTimingEnv = "PHPQ_WORKSPACE_JOB_TIMING";

bool WorkspaceJobTimingEnabled();

// Wall and thread processor time, in nanoseconds.
struct TimeSpan {
  int64_t wall = 0;
  int64_t cpu = 0;
  TimeSpan& operator+=(const TimeSpan& o) {
    wall += o.wall;
    cpu += o.cpu;
    return *this;
  }
  TimeSpan operator-(const TimeSpan& o) const { return {wall - o.wall, cpu - o.cpu}; }
};

// Started on construction; Elapsed() reads both clocks of the calling
// thread.
class SpanClock {
 public:
  SpanClock();
  TimeSpan Elapsed() const;

 private:
  TimeSpan start_;
};

// " name=W/Cms": wall and processor milliseconds.
std::string SpanText(std::string_view name, const TimeSpan& span);

// One closed file of the job.
struct FileTiming {
  TimeSpan read, parse, analyse, publish;
  // Analysis and storage: the whole diagnosis without the publication.
  TimeSpan diagnose;
};

// The record of the file the calling thread diagnoses for the job while the
// trace is on; else null. The analysis of a closed file adds its steps to
// it.
FileTiming* CurrentFileTiming();

// Makes `timing` the calling thread's current record for its lifetime.
class ScopedFileTiming {
 public:
  explicit ScopedFileTiming(FileTiming* timing);
  ~ScopedFileTiming();
  ScopedFileTiming(const ScopedFileTiming&) = delete;
  ScopedFileTiming& operator=(const ScopedFileTiming&) = delete;

 private:
  FileTiming* previous_;
};

}  // namespace phpq::lsp::diagnostics
