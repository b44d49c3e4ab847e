// The "initialize" request: the editor's start-up settings reach the server,
// the extension's version is checked, and the capabilities go back.

#include <algorithm>
#include <cctype>
#include <functional>

#include "base/paths.h"
#include "base/utf8.h"
#include "lsp/document_paths.h"
#include "lsp/handlers.h"
#include "lsp/log.h"
#include "lsp/marshal.h"

namespace phpq::lsp {
namespace {

// Each member is tied to its JSON key in the field list below, so a new member needs an entry
// there to be read.
struct ClientEnvironment {
  std::string app_name;
  std::string app_version;
  std::string ui_kind;
  std::string remote_name;
};
// The codec macros further down expand this list, passing their own macro as X.
#define PHPQ_LSP_CLIENT_ENVIRONMENT_FIELDS(X) \
  X(app_name, "appName", kAlways)             \
  X(app_version, "appVersion", kAlways)       \
  X(ui_kind, "uiKind", kAlways) X(remote_name, "remoteName", kAlways)

// The initialization options read so far; the others come with the
// settings they feed.
struct InitializationOptions {
  // AcceptInitialize compares this with the server's own version and may refuse the request.
  std::string extension_version;
  std::string extension_path;
  ClientEnvironment client_environment;
  std::string trace;
};
// clientEnvironment is a nested object, read through the codec of ClientEnvironment.
#define PHPQ_LSP_INITIALIZATION_OPTIONS_FIELDS(X)   \
  X(extension_version, "extensionVersion", kAlways) \
  X(extension_path, "extensionPath", kAlways)       \
  X(client_environment, "clientEnvironment", kAlways) X(trace, "trace", kAlways)

// InitializationOptions holds a ClientEnvironment, so that codec is declared first.
PHPQ_LSP_DECLARE_CODEC(ClientEnvironment)
PHPQ_LSP_DECLARE_CODEC(InitializationOptions)
PHPQ_LSP_DEFINE_CODEC(ClientEnvironment, PHPQ_LSP_CLIENT_ENVIRONMENT_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(InitializationOptions, PHPQ_LSP_INITIALIZATION_OPTIONS_FIELDS, true)

constexpr std::string_view kCompletionTriggers =
    R"({"triggerCharacters":[">",":","*","$","'","\"","@","|","?","."]})";
// Semantic tokens refer to their type by its index in tokenTypes, so the order here has to agree
// with the code that encodes the tokens. Inserting a name in the middle shifts the meaning of
// those after it.
constexpr std::string_view kSemanticTokens =
    R"({"legend":{"tokenTypes":["keyword","type","variable","method","parameter","operator",)"
    R"("modifier","typeParameter","string","property","macro","number"],"tokenModifiers":[]},)"
    R"("full":true})";

// Every key in the order editors list them, each with the method that
// serves it; a part of a value that needs a second method is written only
// with that method's handler.
const std::vector<CapabilityEntry>& BuildCapabilityTable() {
  // Each row holds the key, its method, an optional second method, the full JSON value and the
  // value used without that second method. Values are raw JSON and are written unescaped. The full
  // completion value cuts the last byte off the trigger text and appends resolveProvider, so that
  // constant has to end with the closing brace of its object.
  static const std::vector<CapabilityEntry> table = {
      {"textDocumentSync", "textDocument/didChange", "", "2", ""},
      {"hoverProvider", "textDocument/hover", "", "true", ""},
      {"completionProvider", "textDocument/completion", "completionItem/resolve",
       std::string(kCompletionTriggers.substr(0, kCompletionTriggers.size() - 1)) +
           R"(,"resolveProvider":true})",
       std::string(kCompletionTriggers)},
      {"definitionProvider", "textDocument/definition", "", "true", ""},
      {"referencesProvider", "textDocument/references", "", "true", ""},
      {"codeLensProvider", "textDocument/codeLens", "", R"({"resolveProvider":false})", ""},
      {"documentFormattingProvider", "textDocument/formatting", "", "true", ""},
      {"documentRangeFormattingProvider", "textDocument/rangeFormatting", "", "true", ""},
      {"documentOnTypeFormattingProvider", "textDocument/onTypeFormatting", "",
       R"({"firstTriggerCharacter":"}","moreTriggerCharacter":[";"]})", ""},
      {"renameProvider", "textDocument/rename", "textDocument/prepareRename",
       R"({"prepareProvider":true})", "true"},
      {"codeActionProvider", "textDocument/codeAction", "", "true", ""},
      {"documentSymbolProvider", "textDocument/documentSymbol", "", "true", ""},
      {"semanticTokensProvider", "textDocument/semanticTokens/full", "",
       std::string(kSemanticTokens), ""},
      {"executeCommandProvider", "workspace/executeCommand", "",
       R"({"commands":[")" + std::string(kReindexWorkspaceCommand) + R"(",")" +
           std::string(kRestartSessionProfileCommand) + R"("]})",
       ""},
      {"inlayHintProvider", std::string(kInlayHintMethod), "inlayHint/resolve",
       R"({"resolveProvider":true})", "true"},
      {"signatureHelpProvider", "textDocument/signatureHelp", "",
       R"({"triggerCharacters":["(",","],"retriggerCharacters":[" "]})", ""},
      {"workspace", "initialize", "workspace/didChangeWorkspaceFolders",
       R"({"workspaceFolders":{"supported":true,"changeNotifications":true}})",
       R"({"workspaceFolders":{"supported":true}})"},
  };
  return table;
}

// The predicate decides which methods count as served, so the static listing and the one for a
// live server share this code. A row whose main method is not served is left out entirely.
std::string CapabilitiesWhere(const std::function<bool(std::string_view)>& has) {
  std::string out = "{";
  for (const CapabilityEntry& entry : BuildCapabilityTable()) {
    if (!has(entry.method)) continue;
    // A length above 1 means that something follows the opening brace, so a comma is due. Testing
    // the row number instead would go wrong when the first rows are skipped.
    if (out.size() > 1) out += ',';
    out += '"';
    out += entry.key;
    out += "\":";
    // Rows without a second method always use the full value, which is why their last column can
    // stay empty. For rename, a server without textDocument/prepareRename announces plain true
    // instead of the prepareProvider object.
    const bool full = entry.extra_method.empty() || has(entry.extra_method);
    out += full ? entry.value : entry.value_without_extra;
  }
  out += '}';
  return out;
}

std::string Trimmed(std::string_view text) { return std::string(base::TrimSpace(text)); }

}  // namespace

const std::vector<CapabilityEntry>& CapabilityTable() { return BuildCapabilityTable(); }

// Lists the whole table, whether or not a handler exists.
std::string ServerCapabilitiesJson() {
  return CapabilitiesWhere([](std::string_view) { return true; });
}

// Handlers must be registered before this is called, as one added later is missing from the
// answer.
std::string ServerCapabilitiesJson(const Server& server) {
  return CapabilitiesWhere([&](std::string_view method) { return server.HasHandler(method); });
}

// White space and letter case are ignored, so " Verbose " gives 2 and "messages" gives 1. Other
// text, including none, gives 0.
int ParseTraceLevel(std::string_view text) {
  std::string level = Trimmed(text);
  // std::tolower is undefined for negative values other than EOF, hence the step through unsigned
  // char.
  for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (level == "verbose") return 2;
  if (level == "messages") return 1;
  return 0;
}

// The root URI comes first, then the root path, then the folders in the order given, and the first
// mention of a root fixes its place. If all three lead to /w, the result holds /w once. It is
// empty when no candidate has text.
std::vector<std::string> CollectWorkspaceRoots(std::string_view root_uri,
                                               std::string_view root_path,
                                               const std::vector<WorkspaceFolder>& folders) {
  std::vector<std::string> candidates = {UriToPath(root_uri), std::string(root_path)};
  for (const WorkspaceFolder& folder : folders) candidates.push_back(UriToPath(folder.uri));
  std::vector<std::string> roots;
  for (const std::string& candidate : candidates) {
    const std::string trimmed = Trimmed(candidate);
    // Blank candidates go before the path is made absolute, so a root the editor did not send adds
    // no entry.
    if (trimmed.empty()) continue;
    // Duplicates are compared after cleaning, so two spellings that clean to the same path count
    // as one.
    std::string root = base::AbsoluteCleanPath(trimmed);
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  return roots;
}

// An empty result means that an error reply has already gone out for this message, so the caller
// must not answer it again.
std::optional<InitializeParams> AcceptInitialize(Server& server, const Message& message,
                                                 const InitializeSettingsFn& store_settings) {
  InitializeParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return std::nullopt;
  }
  // Options that do not read stay at their defaults; their errors are not
  // the editor's to hear about.
  InitializationOptions options;
  if (!params.initialization_options.empty()) {
    (void)UnmarshalJSON(params.initialization_options.bytes, &options);
  }
  ClientSettings client;
  client.extension_path = options.extension_path;
  client.extension_version = options.extension_version;
  client.app_name = options.client_environment.app_name;
  client.app_version = options.client_environment.app_version;
  client.ui_kind = options.client_environment.ui_kind;
  client.remote_name = options.client_environment.remote_name;
  client.label_details_support =
      params.capabilities.text_document.completion.completion_item.label_details_support;
  client.code_lens_refresh_support = params.capabilities.workspace.code_lens.refresh_support;
  client.semantic_tokens_refresh_support =
      params.capabilities.workspace.semantic_tokens.refresh_support;
  // The settings are stored before the version check, so they are kept even if the request is
  // refused below. SendInitializeResult later reads the version from them.
  server.SetClient(client);
  // Options without a trace set the level to 0.
  server.conn().trace_level.exchange(ParseTraceLevel(options.trace));
  Log().info("client: app={} version={} ui={} remote={}", client.app_name, client.app_version,
             client.ui_kind, client.remote_name);
  // The callback is optional. It runs once the parameters have been decoded and the client
  // settings stored, but ahead of the version check, so it also sees requests that are then
  // refused.
  if (store_settings) store_settings(params);

  // A server without a version skips the check. Otherwise the two texts must be identical: "1.2"
  // does not match "1.2.0".
  if (!server.version().empty() && client.extension_version != server.version()) {
    (void)server.conn().SendError(message.id, kInvalidRequest,
                                  "the editor extension's version " + client.extension_version +
                                      " does not match the language server's version " +
                                      server.version());
    return std::nullopt;
  }
  // Reached only by accepted requests, so a refused one leaves the workspace folders as they were.
  server.SetWorkspaceFolders(
      CollectWorkspaceRoots(params.root_uri, params.root_path, params.workspace_folders));
  return params;
}

// Call this after AcceptInitialize has succeeded, since the reply uses the client settings stored
// there.
void SendInitializeResult(Server& server, const Message& message) {
  json::Writer w;
  w.BeginObject();
  w.Key("capabilities");
  // The capabilities are finished JSON and go in raw; written as a string they would arrive
  // quoted.
  w.Raw(ServerCapabilitiesJson(server));
  w.Key("serverInfo");
  w.BeginObject();
  w.Key("name");
  w.String(kServerName);
  w.Key("version");
  // The extension's version is sent back. It equals the server's whenever the server has one,
  // because AcceptInitialize refuses a mismatch.
  w.String(server.client().extension_version);
  w.EndObject();
  w.EndObject();
  (void)server.conn().SendResultJson(message.id, w.Take());
}

// On refusal nothing more is sent, as the error was the reply.
void Initialize(Server& server, const RequestContext&, const Message& message) {
  if (AcceptInitialize(server, message)) SendInitializeResult(server, message);
}

}  // namespace phpq::lsp
