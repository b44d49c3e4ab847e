#include "debugadapter/dap_handlers.h"

#include <map>
#include <string>

#include "debugadapter/dap_connection.h"
#include "debugadapter/launch.h"
#include "debugadapter/session_requests.h"

namespace phpq::debugadapter {

namespace json = boost::json;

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

void HandleInitialize(DapConnection& dap, const json::object& request) {
  dap.SendResponse(request, true,
                   json::object{{"supportsConfigurationDoneRequest", true},
                                {"supportsEvaluateForHovers", true},
                                {"supportTerminateDebuggee", true},
                                {"supportsSetVariable", false}});
}

void HandleThreads(DapConnection& dap, const json::object& request) {
  dap.SendResponse(
      request, true,
      json::object{{"threads", json::array{json::object{{"id", 1}, {"name", "PHP"}}}}});
}

void HandleDisconnect(DapConnection& dap, const json::object& request) {
  auto args = RequestArguments(request);
  bool terminate = false;
  if (args) {
    if (const json::value* t = args->if_contains("terminateDebuggee"); t && !t->is_null()) {
      if (!t->is_bool()) {
        dap.SendErrorResponse(request, "disconnect: terminateDebuggee is not a boolean");
        return;
      }
      terminate = t->get_bool();
    }
  } else {
    dap.SendErrorResponse(request, "disconnect: " + args.error().message);
    return;
  }
  if (auto session = dap.SwapSession(nullptr)) session->CloseSession(terminate);
  if (!terminate) dap.ForgetProcesses();
  dap.SendResponse(request, true);
  dap.Close();
}

}  // namespace phpq::debugadapter
