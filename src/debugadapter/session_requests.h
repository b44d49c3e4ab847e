/*
 * Declares the request side of the adapter: two blocking helpers that pair a debugger command with
 * its reply, and handlers that each take one DAP request and respond to it on the given
 * DapConnection.
 */
#pragma once

#include <string_view>

#include "base/error.h"
#include "debugadapter/dap_records.h"
#include "debugadapter/dbgp_command.h"
#include "debugadapter/debug_session.h"

namespace phpq::debugadapter {

class DapConnection;

// Limits one awaited reply, and also the whole batch of replies in HandleSetBreakpoints and in
// ReapplyBreakpoints.
inline constexpr auto kReplyWait = std::chrono::seconds(5);

// Sends a command and waits up to 5 s for its reply.
base::Result<DbgpResponse> SendAndWait(DebugSession& session, std::string_view command,
                                       const DbgpOptions& options, std::string_view data,
                                       std::string_view label);
// Blocks as SendAndWait does, so neither may run on the thread that delivers the replies.
base::Result<DbgpEvalResponse> EvalExpression(DebugSession& session, std::string_view expression);

void HandleSetBreakpoints(DapConnection& dap, const DapMessage& request);
void HandleStackTrace(DapConnection& dap, const DapMessage& request);
void HandleScopes(DapConnection& dap, const DapMessage& request);
void HandleVariables(DapConnection& dap, const DapMessage& request);
void HandleEvaluate(DapConnection& dap, const DapMessage& request);
void HandleContinue(DapConnection& dap, const DapMessage& request);
void HandleNext(DapConnection& dap, const DapMessage& request);
void HandleStepIn(DapConnection& dap, const DapMessage& request);
void HandleStepOut(DapConnection& dap, const DapMessage& request);
void HandlePause(DapConnection& dap, const DapMessage& request);

}  // namespace phpq::debugadapter
