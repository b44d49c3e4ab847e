/*
 * Sends log lines to a replaceable function, or to standard error while none is set.
 */
#include "stubs/stub_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace phpq::stubs {
namespace {

std::mutex log_mu;
StubLogFn& Sink() {
  static auto* sink = new StubLogFn();
  return *sink;
}

}  // namespace

void SetStubLog(StubLogFn log) {
  std::lock_guard lock(log_mu);
  Sink() = std::move(log);
}

void StubLog(std::string_view line) {
  StubLogFn sink;
  {
    // The function is copied under the lock and called outside it, so it may itself log or replace
    // the log without deadlock.
    std::lock_guard lock(log_mu);
    sink = Sink();
  }
  if (sink) {
    sink(line);
    return;
  }
  const std::string text = std::string(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

}  // namespace phpq::stubs
