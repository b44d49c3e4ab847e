#pragma once

// The handlers the server has today; a method without one takes the
// unknown-method road (-32601 for a request, nothing for a notification).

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
// none returned on failure), then the result sent.
std::optional<InitializeParams> AcceptInitialize(Server& server, const Message& message);
void SendInitializeResult(Server& server, const Message& message);

// The roots named by rootUri, rootPath and the folders: trimmed, absolute,
// cleaned, each once, in that order.
std::vector<std::string> CollectWorkspaceRoots(std::string_view root_uri,
                                               std::string_view root_path,
                                               const std::vector<WorkspaceFolder>& folders);

// "verbose" 2, "messages" 1, else 0 (trimmed, case ignored).
int ParseTraceLevel(std::string_view text);

// The capabilities object of the initialize result.
std::string_view ServerCapabilitiesJson();

}  // namespace phpq::lsp
