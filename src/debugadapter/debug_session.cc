/*
 * Holds the state that the threads of one debugging session share, with the maps and the
 * connection under mu_. A command's sender registers a waiter under its transaction id, and the
 * matching Deliver call takes it out of the map and fills it. Variable references, waiters and the
 * sent-event flags are cleared whenever a connection is attached or detached. closing_ is not: it
 * stays set once CloseSession has run.
 */
#include "debugadapter/debug_session.h"

#include "debugadapter/dap_connection.h"
#include "debugadapter/log.h"

namespace phpq::debugadapter {

std::shared_ptr<OneShot<DbgpResponse>> DebugSession::RegisterWaiter(int64_t id) {
  auto waiter = std::make_shared<OneShot<DbgpResponse>>();
  std::lock_guard lock(mu_);
  waiters_[id] = waiter;
  return waiter;
}

void DebugSession::RemoveWaiter(int64_t id) {
  std::lock_guard lock(mu_);
  waiters_.erase(id);
}

// Taking the waiter out makes delivery one-time: a second reply with the same id finds nothing and
// returns false, as does one whose waiter was removed.
bool DebugSession::DeliverResponse(const DbgpResponse& reply) {
  std::shared_ptr<OneShot<DbgpResponse>> waiter;
  {
    std::lock_guard lock(mu_);
    auto it = waiters_.find(reply.transaction_id);
    if (it == waiters_.end()) return false;
    waiter = std::move(it->second);
    waiters_.erase(it);
  }
  // Put runs after the lock is released, so a woken thread can call into the session without
  // waiting for this one.
  waiter->Put(reply);
  return true;
}

std::shared_ptr<OneShot<DbgpEvalResponse>> DebugSession::RegisterEvalWaiter(int64_t id) {
  auto waiter = std::make_shared<OneShot<DbgpEvalResponse>>();
  std::lock_guard lock(mu_);
  eval_waiters_[id] = waiter;
  return waiter;
}

void DebugSession::RemoveEvalWaiter(int64_t id) {
  std::lock_guard lock(mu_);
  eval_waiters_.erase(id);
}

bool DebugSession::DeliverEvalResponse(const DbgpEvalResponse& reply) {
  std::shared_ptr<OneShot<DbgpEvalResponse>> waiter;
  {
    std::lock_guard lock(mu_);
    auto it = eval_waiters_.find(reply.transaction_id);
    if (it == eval_waiters_.end()) return false;
    waiter = std::move(it->second);
    eval_waiters_.erase(it);
  }
  waiter->Put(reply);
  return true;
}

int DebugSession::AddVarRef(int context, int depth, std::string full_name) {
  // Under the lock, so a reference taken before a reset cannot land in the new map.
  std::lock_guard lock(mu_);
  // Numbers start at 1, because 0 means no children in the Debug Adapter Protocol.
  int32_t reference = var_ref_counter_.fetch_add(1) + 1;
  var_refs_[reference] = VarRefEntry{context, depth, std::move(full_name)};
  return reference;
}

std::optional<VarRefEntry> DebugSession::LookupVarRef(int reference) {
  std::lock_guard lock(mu_);
  auto it = var_refs_.find(reference);
  if (it == var_refs_.end()) return std::nullopt;
  return it->second;
}

void DebugSession::ResetVarRefs() {
  std::lock_guard lock(mu_);
  var_refs_.clear();
  var_ref_counter_.store(0);
}

std::shared_ptr<DbgpConnection> DebugSession::CurrentConnection() {
  std::lock_guard lock(mu_);
  return conn_;
}

// Call with mu_ held, as both callers do; it cannot be taken again here, since std::mutex is not
// recursive.
void DebugSession::ResetConnectionState() {
  var_refs_.clear();
  var_ref_counter_.store(0);
  waiters_.clear();
  eval_waiters_.clear();
  terminated_sent_.store(false);
  exited_sent_.store(false);
}

void DebugSession::AttachConnection(std::shared_ptr<DbgpConnection> connection) {
  std::lock_guard lock(mu_);
  conn_ = std::move(connection);
  ResetConnectionState();
}

void DebugSession::DetachConnection() {
  std::lock_guard lock(mu_);
  conn_.reset();
  ResetConnectionState();
}

void DebugSession::SendOutput(std::string_view category, std::string_view text) {
  dap_.SendEvent("output", OutputEventBody{std::string(category), std::string(text)});
}

void DebugSession::SendTerminated() {
  if (closing_.load()) return;
  // exchange lets only the first of several callers through until the connection state is reset.
  if (terminated_sent_.exchange(true)) return;
  dap_.SendEvent("terminated");
}

void DebugSession::SendExited(int exit_code) {
  if (closing_.load()) return;
  if (exited_sent_.exchange(true)) return;
  dap_.SendEvent("exited", ExitedEventBody{exit_code});
}

void DebugSession::CloseSession(bool kill_script) {
  // Set first, so that the closing and killing below do not lead to terminated or exited events.
  // CurrentConnection locks mu_, so the caller must not hold it.
  closing_.store(true);
  if (listener) listener->Close();
  if (auto connection = CurrentConnection()) connection->Close();
  if (server_process) server_process->Kill();
  if (kill_script && php_process) php_process->Kill();
}

bool DebugSession::WaitConfigurationDone(std::stop_token stop) {
  for (;;) {
    // Waits in 100 ms steps so that a close or a stop request is noticed between them. A
    // configuration that is already done returns true even if the session is closing.
    if (configuration_done_.WaitFor(std::chrono::milliseconds(100))) return true;
    if (closing_.load() || stop.stop_requested()) return false;
  }
}

std::string DebugSession::ToLocalPath(std::string_view uri) const {
  return debugadapter::ToLocalPath(path_mappings_, uri);
}

std::string DebugSession::ToRemoteUri(std::string_view path) const {
  return debugadapter::ToRemoteUri(path_mappings_, path);
}

}  // namespace phpq::debugadapter
