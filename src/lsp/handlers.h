#pragma once

// The handlers the server has today; a method without one takes the
// unknown-method road (-32601 for a request, nothing for a notification).

#include <functional>
#include <optional>

#include "lsp/params.h"
#include "lsp/server.h"

namespace phpq::lsp {

// The short display name the server announces.
inline constexpr std::string_view kServerName = "PHQ+";

// The commands workspace/executeCommand carries out.
inline constexpr std::string_view kReindexWorkspaceCommand = "phpQuenrix.reindexWorkspace";
inline constexpr std::string_view kRestartSessionProfileCommand =
    "phpQuenrix.restartSessionProfile";

void RegisterCoreHandlers(Server& server);

void Initialize(Server& server, const RequestContext& ctx, const Message& message);
// Initialize in two halves, for a handler that opens projects between
// them: the settings stored and the version checked (an error answered and
// none returned on failure), then the result sent. `store_settings` stores
// the settings of a handler's own, after the core's and before the check.
using InitializeSettingsFn = std::function<void(const InitializeParams&)>;
std::optional<InitializeParams> AcceptInitialize(Server& server, const Message& message,
                                                 const InitializeSettingsFn& store_settings = {});
void SendInitializeResult(Server& server, const Message& message);

// The roots named by rootUri, rootPath and the folders: trimmed, absolute,
// cleaned, each once, in that order.
std::vector<std::string> CollectWorkspaceRoots(std::string_view root_uri,
                                               std::string_view root_path,
                                               const std::vector<WorkspaceFolder>& folders);

// "verbose" 2, "messages" 1, else 0 (trimmed, case ignored).
int ParseTraceLevel(std::string_view text);

// One key of the capabilities: written when `method` has a handler, as
// `value`, or as `value_without_extra` when `extra_method` (a resolve or
// prepare method) has none.
struct CapabilityEntry {
  std::string key;
  std::string method;
  std::string extra_method;
  std::string value;
  std::string value_without_extra;
};
// Every key, in the order written.
const std::vector<CapabilityEntry>& CapabilityTable();

// The capabilities of the initialize result: those whose handlers the
// server has.
std::string ServerCapabilitiesJson(const Server& server);
// The capabilities with every handler in place.
std::string ServerCapabilitiesJson();

}  // namespace phpq::lsp
