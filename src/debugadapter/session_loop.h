#pragma once

#include <memory>
#include <stop_token>

#include "debugadapter/dap_records.h"
#include "debugadapter/debug_session.h"

namespace phpq::debugadapter {

// The output category of the adapter's own notes about the debugger.
inline constexpr char kConsoleCategory[] = "console";

// Serves the session's one DBGp connection: runs the script once
// configurationDone came, hands replies to their waiters, turns the others
// into events, and sends terminated at the end.
void RunSession(std::shared_ptr<DebugSession> session);

// Web-server mode: one DBGp connection per web request on the kept listener.
void ServeWebRequests(std::shared_ptr<DebugSession> session, std::stop_token stop);

void HandleMessage(DebugSession& session, const DbgpMessage& message);
void SendFeatures(DebugSession& session);
void ReapplyBreakpoints(DebugSession& session, DbgpConnection& connection);
DapEvent MakeStoppedEvent(DebugSession& session, const DbgpResponse& reply);

}  // namespace phpq::debugadapter
