#pragma once

#include <atomic>

namespace phpq::debugadapter {

// One debugging session: the debugger's connection and what the adapter started for it.
class DebugSession {
 public:
  // Ends the session for good: no terminated or exited event follows.
  // Processes the session started are killed when `terminate_debuggee` is set.
  void CloseSession(bool terminate_debuggee);

  bool closing() const { return closing_.load(); }

 private:
  std::atomic<bool> closing_{false};
};

}  // namespace phpq::debugadapter
