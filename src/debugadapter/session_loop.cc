/*
 * Takes debugger messages off a connection's queue and routes them: eval replies and awaited
 * replies go to their waiters, breakpoint ids into the session's table, and unclaimed stops and
 * script ends to the DAP client or the web request loop. RunSession serves one connection to its
 * end. ServeWebRequests does the same for one accepted connection after another and re-sends the
 * breakpoints to each before "run". The thread that pops the messages also delivers the replies,
 * so it must not block on a reply itself. The breakpoint table is shared with the request handlers
 * and guarded by session.mu().
 */
#include "debugadapter/session_loop.h"

#include <thread>

#include "debugadapter/dap_connection.h"
#include "debugadapter/log.h"
#include "debugadapter/session_requests.h"
#include "debugadapter/value_display.h"

namespace phpq::debugadapter {

namespace {

// Ends when Pop gives nullopt, so messages queued before the queue closed are still handled.
void ServeConnection(DebugSession& session, DbgpConnection& connection) {
  while (auto message = connection.messages().Pop()) HandleMessage(session, *message);
}

}  // namespace

void RunSession(std::shared_ptr<DebugSession> session) {
  auto connection = session->CurrentConnection();
  if (!connection) return;
  std::stop_token stop = session->dap().stop_token();
  // The wait for configurationDone needs its own task. Breakpoint requests come in before it, and
  // their replies reach the waiters only through ServeConnection below; waiting here would let
  // them time out.
  session->dap().Spawn([session, connection, stop] {
    if (!session->WaitConfigurationDone(stop)) return;
    DA_LOG("session: configuration done, running");
    if (auto error = connection->SendCommand("run")) {
      DA_LOG("session: sending run failed: {}", error->message);
      session->SendTerminated();
    }
  });
  ServeConnection(*session, *connection);
  session->SendTerminated();
}

void ServeWebRequests(std::shared_ptr<DebugSession> session, std::stop_token stop) {
  if (!session->WaitConfigurationDone(stop)) {
    session->SendTerminated();
    if (session->server_process) session->server_process->Kill();
    return;
  }
  DA_LOG("session: configuration done, waiting for web requests");
  // Requests are served strictly in turn: the next Accept comes only after the last connection was
  // drained, closed and detached.
  while (!session->closing()) {
    auto connection = session->listener->Accept(stop);
    if (!connection) {
      DA_LOG("session: accepting a debugger connection failed: {}", connection.error().message);
      break;
    }
    DA_LOG("session: debugger connected for a web request");
    // Attached first because SendFeatures and HandleMessage reach the connection through the
    // session. Breakpoints and features go out before "run", or the script could pass a line
    // before its breakpoint is set.
    session->AttachConnection(*connection);
    session->SendOutput(kConsoleCategory, "Xdebug connected\n");
    ReapplyBreakpoints(*session, **connection);
    SendFeatures(*session);
    if (auto error = (*connection)->SendCommand("run")) {
      DA_LOG("session: sending run failed: {}", error->message);
    } else {
      ServeConnection(*session, **connection);
    }
    (*connection)->Close();
    session->DetachConnection();
    DA_LOG("session: web request done");
  }
  DA_LOG("session: web requests end");
  session->SendTerminated();
  if (session->server_process) session->server_process->Kill();
}

void HandleMessage(DebugSession& session, const DbgpMessage& message) {
  if (message.init) {
    SendFeatures(session);
    return;
  }
  if (message.eval) {
    session.DeliverEvalResponse(*message.eval);
    return;
  }
  if (!message.response) return;
  const DbgpResponse& reply = *message.response;
  DA_LOG("session: reply command={} txID={} status={} reason={}", reply.command,
         reply.transaction_id, reply.status, reply.reason);
  if (!reply.status.empty() || !reply.reason.empty()) {
    session.SendOutput(kConsoleCategory,
                       fmt::format("{}: {} {}\n", reply.command, reply.status, reply.reason));
  }
  // A re-sent breakpoint learns its id here, so it can be removed later.
  if (reply.command == "breakpoint_set") {
    // The id of the breakpoint element wins over that of the reply. With 0 there and 7 on the
    // reply the entry gets 7; with no id of at least 1 it gets -1.
    int64_t id = reply.breakpoint && reply.breakpoint->id >= 1 ? reply.breakpoint->id : reply.id;
    std::lock_guard lock(session.mu());
    for (auto& [file, entries] : session.breakpoints()) {
      for (auto& entry : entries) {
        // TxId 0 means no reply is pending, so settled entries are left alone. Clearing TxId even
        // when the id is -1 keeps ReapplyBreakpoints from waiting longer for this entry.
        if (entry.TxId == reply.transaction_id && entry.TxId != 0) {
          entry.DbgpId = id >= 1 ? id : -1;
          entry.TxId = 0;
        }
      }
    }
  }
  // A reply claimed by a waiter raises no event here, which is why HandlePause sends its own
  // stopped event.
  if (session.DeliverResponse(reply)) return;
  if (reply.status == "break") {
    DA_LOG("session: stopped status={} reason={} txID={}", QuoteText(reply.status),
           QuoteText(reply.reason), reply.transaction_id);
    // Old references are dropped before the client hears of the stop, so those it asks for
    // afterwards belong to this stop.
    session.ResetVarRefs();
    session.dap().Send(MakeStoppedEvent(session, reply));
  } else if (reply.status == "stopping" || reply.status == "stopped") {
    DA_LOG("session: {} reason={} txID={}", reply.status, QuoteText(reply.reason),
           reply.transaction_id);
    // In web mode the end of a script ends just this request, so the connection is closed and the
    // client gets no terminated event.
    if (!session.web_mode) {
      session.SendTerminated();
    } else {
      session.ResetVarRefs();
      if (auto connection = session.CurrentConnection()) connection->Close();
    }
  }
}

void SendFeatures(DebugSession& session) {
  auto connection = session.CurrentConnection();
  if (!connection) return;
  (void)connection->SendCommand("feature_set", {{"n", "max_children"}, {"v", "64"}});
  (void)connection->SendCommand("feature_set", {{"n", "max_depth"}, {"v", "3"}});
  (void)connection->SendCommand("feature_set", {{"n", "max_data"}, {"v", "65536"}});
}

void ReapplyBreakpoints(DebugSession& session, DbgpConnection& connection) {
  std::map<std::string, std::vector<BreakpointEntry>> copy;
  {
    std::lock_guard lock(session.mu());
    copy = session.breakpoints();
  }
  std::map<std::string, std::vector<BreakpointEntry>> kept;
  for (const auto& [file, entries] : copy) {
    for (const auto& entry : entries) {
      auto id =
          connection.SendCommandReturnId("breakpoint_set", {{"t", "line"},
                                                            {"s", "enabled"},
                                                            {"f", session.ToRemoteUri(entry.Path)},
                                                            {"n", std::to_string(entry.Line)}});
      if (!id) {
        DA_LOG("session: re-sending breakpoint {}:{} failed: {}", file, entry.Line,
               id.error().message);
        continue;
      }
      kept[file].push_back(BreakpointEntry{0, entry.Path, entry.Line, *id});
    }
  }
  {
    // The replies stay queued until the loop below pops them, so the new TxIds are in place before
    // HandleMessage looks for them.
    std::lock_guard lock(session.mu());
    session.breakpoints() = std::move(kept);
  }
  // The ids come with the replies. They are taken in before the script
  // runs: a change of breakpoints right after must find the ids it removes,
  // or Xdebug keeps the old breakpoints.
  const auto pending = [&session] {
    std::lock_guard lock(session.mu());
    for (const auto& [file, entries] : session.breakpoints()) {
      for (const auto& entry : entries) {
        if (entry.TxId != 0) return true;
      }
    }
    return false;
  };
  // One budget covers all replies. The lambda gives up the mutex before HandleMessage runs, which
  // locks it again.
  const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
  while (pending()) {
    auto message = connection.messages().PopFor(deadline - std::chrono::steady_clock::now());
    if (!message) break;
    HandleMessage(session, *message);
  }
}

// Only a break with reason "exception" is reported as an exception; other stops, finished steps
// and pauses among them, are reported as "breakpoint".
DapEvent MakeStoppedEvent(DebugSession& session, const DbgpResponse& reply) {
  std::string reason =
      reply.status == "break" && reply.reason == "exception" ? "exception" : "breakpoint";
  DapEvent event;
  event.seq = session.dap().NextSeq();
  event.event = "stopped";
  event.body.bytes = WriteDapRecord(StoppedEventBody{reason, 1});
  return event;
}

}  // namespace phpq::debugadapter
