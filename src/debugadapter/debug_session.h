#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "debugadapter/dbgp_connection.h"
#include "debugadapter/dbgp_message.h"
#include "debugadapter/path_map.h"
#include "debugadapter/process.h"
#include "debugadapter/queues.h"

namespace phpq::debugadapter {

class DapConnection;

struct BreakpointEntry {
  int64_t DbgpId = 0;  // Xdebug's id; 0 or less when none is known
  std::string Path;    // as the editor sent it
  int64_t Line = 0;
  int64_t TxId = 0;  // the breakpoint_set that a re-send is waiting to hear from
};

struct VarRefEntry {
  int Context = 0;  // 0 locals, 1 globals
  int Depth = 0;
  std::string FullName;  // empty for a whole context
};

// One debugging session: the debugger's connection, what the adapter started
// for it, and the state the editor's requests share.
class DebugSession : public std::enable_shared_from_this<DebugSession> {
 public:
  DebugSession(DapConnection& dap, std::vector<PathMapping> mappings)
      : dap_(dap), path_mappings_(std::move(mappings)) {}

  // Reply matching: a waiter is registered before its command is written.
  std::shared_ptr<OneShot<DbgpResponse>> RegisterWaiter(int64_t id);
  void RemoveWaiter(int64_t id);
  bool DeliverResponse(const DbgpResponse& reply);
  std::shared_ptr<OneShot<DbgpEvalResponse>> RegisterEvalWaiter(int64_t id);
  void RemoveEvalWaiter(int64_t id);
  bool DeliverEvalResponse(const DbgpEvalResponse& reply);

  int AddVarRef(int context, int depth, std::string full_name);
  std::optional<VarRefEntry> LookupVarRef(int reference);
  void ResetVarRefs();

  std::shared_ptr<DbgpConnection> CurrentConnection();
  void AttachConnection(std::shared_ptr<DbgpConnection> connection);
  void DetachConnection();

  void SendOutput(std::string_view category, std::string_view text);
  void SendTerminated();
  void SendExited(int exit_code);

  // Ends the session for good: no terminated or exited event follows. The
  // script is killed when `kill_script` is set; a web server always.
  void CloseSession(bool kill_script);
  bool closing() const { return closing_.load(); }

  // True for the first call only.
  bool ReleaseConfigurationDone() { return configuration_done_.Put(true); }
  // Until configurationDone came (true), or the session closes or `stop` is requested.
  bool WaitConfigurationDone(std::stop_token stop);

  std::string ToLocalPath(std::string_view uri) const;
  std::string ToRemoteUri(std::string_view path) const;

  DapConnection& dap() { return dap_; }

  // Breakpoints by file, guarded by breakpoints_mu().
  std::mutex& mu() { return mu_; }
  std::map<std::string, std::vector<BreakpointEntry>>& breakpoints() { return breakpoints_; }

  // Set by the launch before the session is shared.
  std::shared_ptr<ManagedProcess> php_process;
  std::shared_ptr<ManagedProcess> server_process;
  std::shared_ptr<DbgpListener> listener;
  bool web_mode = false;

 private:
  void ResetConnectionState();

  DapConnection& dap_;
  const std::vector<PathMapping> path_mappings_;
  std::mutex mu_;
  std::map<std::string, std::vector<BreakpointEntry>> breakpoints_;
  std::atomic<int32_t> var_ref_counter_{0};
  std::atomic<bool> terminated_sent_{false};
  std::atomic<bool> exited_sent_{false};
  std::atomic<bool> closing_{false};
  std::map<int32_t, VarRefEntry> var_refs_;
  std::map<int64_t, std::shared_ptr<OneShot<DbgpResponse>>> waiters_;
  std::map<int64_t, std::shared_ptr<OneShot<DbgpEvalResponse>>> eval_waiters_;
  std::shared_ptr<DbgpConnection> conn_;
  OneShot<bool> configuration_done_;
};

}  // namespace phpq::debugadapter
