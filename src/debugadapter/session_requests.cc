/*
 * Answers DAP requests by sending DBGp commands over the session's current connection. Handlers
 * that need data go through Await, which registers a waiter under a transaction id, sends the
 * command and blocks until the thread that pops debugger messages delivers the reply. Commands
 * that resume the script are sent without waiting, and the next stop reaches the client as an
 * event from HandleMessage. Variable references tie the handlers together: HandleScopes creates
 * them, HandleVariables resolves them and adds more for nested values, and resuming discards them.
 */
#include "debugadapter/session_requests.h"

#include <filesystem>
#include <thread>

#include "debugadapter/dap_connection.h"
#include "debugadapter/log.h"
#include "debugadapter/session_loop.h"
#include "debugadapter/value_display.h"

namespace phpq::debugadapter {

namespace {

// HandleSetBreakpoints also compares a failure with this text to tell a missing connection from a
// failed send.
constexpr char kNoConnection[] = "no active DBGp connection";
constexpr char kNoSession[] = "no active debug session";

// Reads forgiving arguments: anything unreadable counts as absent.
template <class Arguments>
Arguments ArgumentsOf(const DapMessage& request) {
  Arguments args;
  (void)ReadArguments(request, &args);
  return args;
}

// The Reply type selects which of the session's two waiter tables is used. Do not call this on the
// thread that runs HandleMessage: that thread delivers the reply, so the wait could end only by
// timeout.
template <class Reply>
base::Result<Reply> Await(DebugSession& session, std::string_view command,
                          const DbgpOptions& options, std::string_view data, bool eval,
                          std::string_view label) {
  auto connection = session.CurrentConnection();
  if (!connection) return base::Fail(kNoConnection);
  // The id is taken and the waiter registered before the command is sent. In the other order a
  // quick reply could arrive while nobody is waiting and be handled as an unclaimed one.
  int64_t id = connection->NextId();
  std::shared_ptr<OneShot<Reply>> waiter;
  if constexpr (std::is_same_v<Reply, DbgpEvalResponse>) {
    waiter = session.RegisterEvalWaiter(id);
  } else {
    waiter = session.RegisterWaiter(id);
  }
  auto remove = [&] {
    if constexpr (std::is_same_v<Reply, DbgpEvalResponse>) {
      session.RemoveEvalWaiter(id);
    } else {
      session.RemoveWaiter(id);
    }
  };
  if (auto error = connection->SendCommandWithId(id, command, options, data)) {
    remove();
    return base::Fail(*error);
  }
  auto reply = waiter->WaitFor(kReplyWait);
  // Removed after a timeout as well as after a reply, so no waiter stays registered beyond its
  // call.
  remove();
  if (!reply) {
    return base::Fail(
        eval ? std::string("eval timeout") : fmt::format("timeout waiting for {}", label),
        base::ErrorKind::kTimeout);
  }
  return *reply;
}

}  // namespace

// Success means that a reply came, not that the debugger accepted the command: a reply with
// error_code set is returned like any other. `label` appears only in the timeout text.
base::Result<DbgpResponse> SendAndWait(DebugSession& session, std::string_view command,
                                       const DbgpOptions& options, std::string_view data,
                                       std::string_view label) {
  return Await<DbgpResponse>(session, command, options, data, false, label);
}

// The expression travels as the command's data, not as an option, and its reply has a type and
// waiter table of its own.
base::Result<DbgpEvalResponse> EvalExpression(DebugSession& session, std::string_view expression) {
  return Await<DbgpEvalResponse>(session, "eval", {}, expression, true, "eval");
}

// Replaces all breakpoints of one file. The old ones are removed by id, one command is sent for
// each line, and the answers are built in the order of the requested lines, one for each.
void HandleSetBreakpoints(DapConnection& dap, const DapMessage& request) {
  auto args = ArgumentsOf<SetBreakpointsArguments>(request);
  std::vector<int64_t> lines;
  for (const auto& b : args.breakpoints) lines.push_back(b.line);
  auto session = dap.CurrentSession();
  std::vector<Breakpoint> answers;
  if (!session) {
    // One default Breakpoint for each line keeps the answer as long as the request.
    answers.resize(lines.size());
    dap.SendResponse(request, true, SetBreakpointsBody{std::move(answers)});
    return;
  }
  const std::string file = args.source.path;
  auto connection = session->CurrentConnection();
  {
    std::lock_guard lock(session->mu());
    auto it = session->breakpoints().find(file);
    if (it != session->breakpoints().end() && connection) {
      for (const auto& entry : it->second) {
        // Both 0 and -1 mean that no debugger id is known, so there is nothing to name in a remove
        // command.
        if (entry.DbgpId > 0) {
          (void)connection->SendCommand("breakpoint_remove", {{"d", std::to_string(entry.DbgpId)}});
        }
      }
    }
  }
  // Every command goes out before any reply is awaited, and all replies share
  // one budget: a debugger that does not answer costs 5 s, not 5 s a line.
  struct Pending {
    int64_t line = 0;
    int64_t id = 0;
    // Null when the command was not sent; `failure` then holds the reason.
    std::shared_ptr<OneShot<DbgpResponse>> waiter;
    std::string failure;
  };
  std::vector<Pending> pending;
  for (int64_t line : lines) {
    Pending p{line, 0, nullptr, connection ? "" : kNoConnection};
    if (connection) {
      p.id = connection->NextId();
      // Registered before sending, for the same reason as in Await.
      p.waiter = session->RegisterWaiter(p.id);
      if (auto error = connection->SendCommandWithId(p.id, "breakpoint_set",
                                                     {{"t", "line"},
                                                      {"s", "enabled"},
                                                      {"f", session->ToRemoteUri(file)},
                                                      {"n", std::to_string(line)}})) {
        session->RemoveWaiter(p.id);
        p.waiter = nullptr;
        p.failure = error->message;
      }
    }
    pending.push_back(std::move(p));
  }
  const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
  std::vector<BreakpointEntry> entries;
  for (Pending& p : pending) {
    const int64_t line = p.line;
    if (!p.waiter) {
      // Lines that could not be set are stored too, with id 0, so that ReapplyBreakpoints can send
      // them to the next web request's connection.
      entries.push_back({0, file, line, 0});
      if (p.failure == kNoConnection) {
        answers.push_back({.verified = false, .line = line, .message = kNoConnection});
      } else {
        answers.push_back({.verified = false, .line = std::nullopt, .message = p.failure});
      }
      continue;
    }
    // If earlier replies used 2 s of the 5 s, this one gets 3 s. With nothing left the wait is
    // zero, which still picks up a reply that has already been delivered.
    auto left = deadline - std::chrono::steady_clock::now();
    auto reply = p.waiter->WaitFor(left > left.zero() ? left : left.zero());
    session->RemoveWaiter(p.id);
    if (!reply) {
      std::string text = "timeout waiting for breakpoint_set";
      DA_LOG("breakpoints: {}:{}: {}", file, line, text);
      entries.push_back({0, file, line, 0});
      answers.push_back({.verified = false, .line = std::nullopt, .message = text});
      continue;
    }
    // A reply can arrive and still be a refusal. The debugger's own message is preferred; code 200
    // without a message becomes "Xdebug error code 200".
    if (!reply->error_code.empty() || !reply->error_message.empty()) {
      std::string text = !reply->error_message.empty()
                             ? reply->error_message
                             : fmt::format("Xdebug error code {}", reply->error_code);
      DA_LOG("breakpoints: {}:{}: {}", file, line, text);
      entries.push_back({0, file, line, 0});
      answers.push_back({.verified = false, .line = std::nullopt, .message = text});
      continue;
    }
    // Looks for a usable id in the same order as HandleMessage. -1 marks a breakpoint that was
    // accepted without one.
    int64_t id = reply->breakpoint && reply->breakpoint->id >= 1 ? reply->breakpoint->id
                 : reply->id >= 1                                ? reply->id
                                                                 : -1;
    entries.push_back({id, file, line, 0});
    answers.push_back({.verified = true, .line = line, .message = std::nullopt});
  }
  {
    std::lock_guard lock(session->mu());
    // The new list replaces the file's old one as a whole. An empty request erases the file's key,
    // so nothing is re-sent for it later.
    if (!entries.empty()) {
      session->breakpoints()[file] = std::move(entries);
    } else if (lines.empty()) {
      session->breakpoints().erase(file);
    }
  }
  dap.SendResponse(request, true, SetBreakpointsBody{std::move(answers)});
}

void HandleStackTrace(DapConnection& dap, const DapMessage& request) {
  auto session = dap.CurrentSession();
  if (!session) return dap.SendErrorResponse(request, "no active debug session for a stack trace");
  auto reply = SendAndWait(*session, "stack_get", {}, "", "stack_get");
  if (!reply) return dap.SendErrorResponse(request, reply.error().message);
  StackTraceBody body;
  for (const auto& s : reply->stack) {
    std::string path = session->ToLocalPath(s.filename);
    // Level 2 gets the frame id 1002, and HandleScopes subtracts the same 1000 to get the depth
    // back, so the two places must change together. The path is mapped to the client's side first,
    // and the source name is its last part: "/app/src/a.php" shows as "a.php".
    body.stackFrames.push_back(
        {.id = s.level + 1000,
         .name = s.where,
         .line = s.lineno,
         .column = 0,
         .source = {.name = std::filesystem::path(path).filename().string(), .path = path}});
  }
  body.totalFrames = static_cast<int64_t>(body.stackFrames.size());
  dap.SendResponse(request, true, body);
}

void HandleScopes(DapConnection& dap, const DapMessage& request) {
  auto session = dap.CurrentSession();
  if (!session) return dap.SendErrorResponse(request, kNoSession);
  int64_t depth = ArgumentsOf<ScopesArguments>(request).frameId - 1000;
  // An id below 1000, such as 0, would give a negative depth and is taken as the top frame.
  if (depth < 0) depth = 0;
  // Nothing is asked of the debugger yet. The empty name marks a reference to a whole context, 0
  // for locals and 1 for globals, which HandleVariables fetches when the client opens it.
  int locals = session->AddVarRef(0, static_cast<int>(depth), "");
  int globals = session->AddVarRef(1, static_cast<int>(depth), "");
  dap.SendResponse(request, true,
                   ScopesBody{{Scope{"Locals", locals, false}, Scope{"Globals", globals, true}}});
}

void HandleVariables(DapConnection& dap, const DapMessage& request) {
  auto session = dap.CurrentSession();
  if (!session) return dap.SendErrorResponse(request, kNoSession);
  auto entry = session->LookupVarRef(
      static_cast<int>(ArgumentsOf<VariablesArguments>(request).variablesReference));
  // An unknown reference, for example one dropped by ResetVarRefs on resume, gets a success
  // response without a body, not an error.
  if (!entry) return dap.SendResponse(request, true);
  // An empty name asks for every variable of the context at that depth; otherwise the one named
  // property is fetched.
  base::Result<DbgpResponse> reply =
      entry->FullName.empty()
          ? SendAndWait(
                *session, "context_get",
                {{"c", std::to_string(entry->Context)}, {"d", std::to_string(entry->Depth)}}, "",
                "context_get")
          : SendAndWait(*session, "property_get",
                        {{"n", entry->FullName}, {"d", std::to_string(entry->Depth)}}, "",
                        "property_get");
  if (!reply) return dap.SendErrorResponse(request, reply.error().message);
  std::vector<DbgpProperty> properties;
  // property_get answers with the property itself and its children inside, so one level is
  // unwrapped. For an array $a with two elements the reply holds $a, and the rows shown are its
  // two elements.
  if (entry->FullName.empty()) {
    properties = reply->properties;
  } else if (!reply->properties.empty()) {
    properties = reply->properties.front().properties;
  }
  VariablesBody body;
  for (const auto& p : properties) {
    // A value with children gets a reference that keeps the context and depth and adds its full
    // name, so opening it leads to property_get. For a plain value the reference is 0, which in
    // DAP means it cannot be opened.
    int reference =
        p.children > 0 ? session->AddVarRef(entry->Context, entry->Depth, p.fullname) : 0;
    body.variables.push_back({p.name, FormatValue(p), p.type, reference});
  }
  dap.SendResponse(request, true, body);
}

void HandleEvaluate(DapConnection& dap, const DapMessage& request) {
  auto session = dap.CurrentSession();
  if (!session) return dap.SendErrorResponse(request, kNoSession);
  auto reply = EvalExpression(*session, ArgumentsOf<EvaluateArguments>(request).expression);
  if (!reply) return dap.SendErrorResponse(request, reply.error().message);
  // The check above covers failed sends and timeouts; this one covers expressions that the
  // debugger itself rejected.
  if (!reply->error_code.empty() || !reply->error_message.empty()) {
    return dap.SendErrorResponse(request,
                                 !reply->error_message.empty()
                                     ? reply->error_message
                                     : fmt::format("Xdebug error code {}", reply->error_code));
  }
  // The reference is 0, so an array or object result appears as its one-line summary and cannot be
  // opened.
  dap.SendResponse(request, true,
                   EvaluateBody{FormatValue(reply->property), reply->property.type, 0});
}

namespace {

// Does not wait for the reply, because it comes only when the script stops again, which may take
// far longer than kReplyWait. The references are cleared before the send; clearing them afterwards
// could wipe those made at a stop that follows at once.
void Resume(DapConnection& dap, std::string_view command) {
  auto session = dap.CurrentSession();
  if (!session) return;
  session->ResetVarRefs();
  if (auto connection = session->CurrentConnection()) {
    if (auto error = connection->SendCommand(command)) {
      DA_LOG("resume: sending {} failed: {}", command, error->message);
    }
  }
}

}  // namespace

void HandleContinue(DapConnection& dap, const DapMessage& request) {
  Resume(dap, "run");
  dap.SendResponse(request, true, ContinueBody{true});
}

// The response confirms the request alone. The end of the step arrives later as a stopped event,
// and the same holds for the step handlers below.
void HandleNext(DapConnection& dap, const DapMessage& request) {
  Resume(dap, "step_over");
  dap.SendResponse(request, true);
}

void HandleStepIn(DapConnection& dap, const DapMessage& request) {
  Resume(dap, "step_into");
  dap.SendResponse(request, true);
}

void HandleStepOut(DapConnection& dap, const DapMessage& request) {
  Resume(dap, "step_out");
  dap.SendResponse(request, true);
}

void HandlePause(DapConnection& dap, const DapMessage& request) {
  if (auto session = dap.CurrentSession()) {
    // Waiting for the reply can take up to 5 s, so it runs in its own task while the request is
    // answered at once. The task shares ownership of the session but holds `dap` by reference, so
    // `dap` must outlive it.
    dap.Spawn([session, &dap] {
      auto reply = SendAndWait(*session, "break", {}, "", "break");
      // On a timeout or another status no event is sent. Otherwise the waiter has claimed the
      // reply, so HandleMessage sends no stopped event and this task must.
      if (!reply || reply->status != "break") return;
      if (auto current = dap.CurrentSession()) {
        current->ResetVarRefs();
        DA_LOG("pause: command={} txID={} status={} reason={}", reply->command,
               reply->transaction_id, reply->status, reply->reason);
      }
      dap.Send(MakeStoppedEvent(*session, *reply));
    });
  }
  dap.SendResponse(request, true);
}

}  // namespace phpq::debugadapter
