#include "debugadapter/dap_handlers.h"

#include <map>
#include <string>

#include "debugadapter/dap_connection.h"
#include "debugadapter/launch.h"
#include "debugadapter/session_requests.h"

namespace phpq::debugadapter {

const RequestHandler* FindRequestHandler(std::string_view command) {
  static const std::map<std::string, RequestHandler, std::less<>> kHandlers = {
      {"initialize", HandleInitialize},
      {"threads", HandleThreads},
      {"disconnect", HandleDisconnect},
      {"launch", HandleLaunch},
      {"attach", HandleAttach},
      {"configurationDone", HandleConfigurationDone},
      {"setBreakpoints", HandleSetBreakpoints},
      {"stackTrace", HandleStackTrace},
      {"scopes", HandleScopes},
      {"variables", HandleVariables},
      {"evaluate", HandleEvaluate},
      {"continue", HandleContinue},
      {"next", HandleNext},
      {"stepIn", HandleStepIn},
      {"stepOut", HandleStepOut},
      {"pause", HandlePause},
  };
  auto it = kHandlers.find(command);
  return it == kHandlers.end() ? nullptr : &it->second;
}

void HandleInitialize(DapConnection& dap, const DapMessage& request) {
  dap.SendResponse(request, true,
                   Capabilities{.supportsConfigurationDoneRequest = true,
                                .supportsEvaluateForHovers = true,
                                .supportTerminateDebuggee = true,
                                .supportsSetVariable = false});
}

void HandleThreads(DapConnection& dap, const DapMessage& request) {
  dap.SendResponse(request, true, ThreadsBody{{Thread{1, "PHP"}}});
}

void HandleDisconnect(DapConnection& dap, const DapMessage& request) {
  auto text = RequestArguments(request);
  if (!text) return dap.SendErrorResponse(request, "disconnect: " + text.error().message);
  // Its only member can be of the wrong kind, and the text was read whole before.
  DisconnectArguments args;
  if (ReadDapRecord(*text, &args)) {
    return dap.SendErrorResponse(request, "disconnect: terminateDebuggee is not a boolean");
  }
  const bool terminate = args.terminateDebuggee.value_or(false);
  if (auto session = dap.SwapSession(nullptr)) session->CloseSession(terminate);
  if (!terminate) dap.ForgetProcesses();
  dap.SendResponse(request, true);
  dap.Close();
}

}  // namespace phpq::debugadapter
