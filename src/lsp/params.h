/*
 * Plain records for the parameters an editor sends, each paired with a macro that lists its fields
 * for the general reader. An entry in such a macro names the C++ member, its JSON key and a mode,
 * so a new member needs both a declaration and an entry. PHPQ_LSP_PARAMS then lists the records
 * themselves, and the last statement declares a codec for each of them. Members hold what was sent
 * without checking it, and a key that is missing leaves the member at its default.
 */
#pragma once

// The record field lists below are laid out by hand, one field a line.
// clang-format off

// Parameter records without a record reader of their own: read by the
// general reader (keys matched exactly or else without regard to ASCII case;
// a value of the wrong kind is an error, but reading goes on). Members that
// are protocol records still go through those records' own readers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lsp/records.h"

namespace phpq::lsp {

// didClose, documentSymbol, organizeImports, semanticTokens/full, codeLens.
struct DocumentParams {
  TextDocumentIdentifier text_document;
  // The defaulted comparison covers every member, here and in the records below, so a member added
  // later takes part without further edits.
  bool operator==(const DocumentParams&) const = default;
};
// The first argument must be the member's exact name and the second the protocol's spelling of the
// key. Renaming the member is a local change, but altering the string breaks the exchange with
// editors.
#define PHPQ_LSP_DOCUMENT_PARAMS_FIELDS(X) X(text_document, "textDocument", kAlways)

// signatureHelp: its "context" member is not read.
struct SignatureHelpParams {
  TextDocumentIdentifier text_document;
  // Protocol positions are a line and a character, both counted from zero. They have to be
  // converted against the document's text before they can serve as the byte offset that
  // FindOpenParen or ScanCallContext takes.
  Position position;
  bool operator==(const SignatureHelpParams&) const = default;
};
#define PHPQ_LSP_SIGNATURE_HELP_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(position, "position", kAlways)

// A record of its own because the protocol nests this flag in a "context" object. If the flag is
// missing, declarations are left out.
struct ReferenceContext {
  bool include_declaration = false;
  bool operator==(const ReferenceContext&) const = default;
};
#define PHPQ_LSP_REFERENCE_CONTEXT_FIELDS(X) X(include_declaration, "includeDeclaration", kAlways)

struct ReferenceParams {
  TextDocumentIdentifier text_document;
  Position position;
  ReferenceContext context;
  bool operator==(const ReferenceParams&) const = default;
};
#define PHPQ_LSP_REFERENCE_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) \
  X(position, "position", kAlways) X(context, "context", kAlways)

struct CodeActionContext {
  std::vector<Diagnostic> diagnostics;
  // The kinds of action the editor asks for. A missing list and an empty one both arrive as an
  // empty vector, so empty has to be read as no filter.
  std::vector<std::string> only;
  bool operator==(const CodeActionContext&) const = default;
};
#define PHPQ_LSP_CODE_ACTION_CONTEXT_FIELDS(X) \
  X(diagnostics, "diagnostics", kAlways) X(only, "only", kWhenSet)

struct CodeActionParams {
  TextDocumentIdentifier text_document;
  // The end of a protocol range is exclusive, so a bare cursor arrives as a range whose start
  // equals its end.
  Range range;
  CodeActionContext context;
  bool operator==(const CodeActionParams&) const = default;
};
#define PHPQ_LSP_CODE_ACTION_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways)   \
  X(range, "range", kAlways) X(context, "context", kAlways)

// Shared by the three formatting requests below, so a new option reaches all of them through this
// one record.
struct FormattingOptions {
  // Zero stands both for a missing value and for a zero that was sent. Code that divides by the
  // width or repeats blanks by it has to settle on a fallback first.
  int64_t tab_size = 0;
  bool insert_spaces = false;
  bool operator==(const FormattingOptions&) const = default;
};
#define PHPQ_LSP_FORMATTING_OPTIONS_FIELDS(X) \
  X(tab_size, "tabSize", kAlways) X(insert_spaces, "insertSpaces", kAlways)

struct DocumentFormattingParams {
  TextDocumentIdentifier text_document;
  FormattingOptions options;
  bool operator==(const DocumentFormattingParams&) const = default;
};
#define PHPQ_LSP_DOCUMENT_FORMATTING_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(options, "options", kAlways)

struct DocumentRangeFormattingParams {
  TextDocumentIdentifier text_document;
  Range range;
  FormattingOptions options;
  bool operator==(const DocumentRangeFormattingParams&) const = default;
};
#define PHPQ_LSP_DOCUMENT_RANGE_FORMATTING_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways)                 \
  X(range, "range", kAlways) X(options, "options", kAlways)

struct DocumentOnTypeFormattingParams {
  TextDocumentIdentifier text_document;
  Position position;
  // JSON has no character type, so the typed character comes as a string, and outside ASCII it
  // takes more than one byte.
  std::string ch;
  FormattingOptions options;
  bool operator==(const DocumentOnTypeFormattingParams&) const = default;
};
#define PHPQ_LSP_DOCUMENT_ON_TYPE_FORMATTING_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways)                   \
  X(position, "position", kAlways) X(ch, "ch", kAlways) X(options, "options", kAlways)

struct ExecuteCommandParams {
  std::string command;
  // The shape of the arguments depends on the command, so they stay raw JSON, and whoever handles
  // the command decodes them.
  std::vector<RawJson> arguments;
  bool operator==(const ExecuteCommandParams&) const = default;
};
#define PHPQ_LSP_EXECUTE_COMMAND_PARAMS_FIELDS(X) \
  X(command, "command", kAlways) X(arguments, "arguments", kWhenSet)

// Used both for the folders open at start, in InitializeParams, and for those added or removed
// later, so both paths see the same shape.
struct WorkspaceFolder {
  std::string uri;
  std::string name;
  bool operator==(const WorkspaceFolder&) const = default;
};
#define PHPQ_LSP_WORKSPACE_FOLDER_FIELDS(X) X(uri, "uri", kAlways) X(name, "name", kAlways)

struct WorkspaceFoldersChangeEvent {
  std::vector<WorkspaceFolder> added;
  std::vector<WorkspaceFolder> removed;
  bool operator==(const WorkspaceFoldersChangeEvent&) const = default;
};
#define PHPQ_LSP_WORKSPACE_FOLDERS_CHANGE_EVENT_FIELDS(X) \
  X(added, "added", kAlways) X(removed, "removed", kAlways)

// Looks redundant with its single member, but the wrapper mirrors the JSON, where the two lists
// sit under "event". Folding it away would make the reader look for "added" and "removed" one
// level too high.
struct DidChangeWorkspaceFoldersParams {
  WorkspaceFoldersChangeEvent event;
  bool operator==(const DidChangeWorkspaceFoldersParams&) const = default;
};
#define PHPQ_LSP_DID_CHANGE_WORKSPACE_FOLDERS_PARAMS_FIELDS(X) X(event, "event", kAlways)

// The innermost of four nested records. From the initialize parameters the flag is reached as
// capabilities.textDocument.completion.completionItem.labelDetailsSupport, and each step of that
// path needs its own record and field entry.
struct CompletionItemClientCapabilities {
  bool label_details_support = false;
  bool operator==(const CompletionItemClientCapabilities&) const = default;
};
#define PHPQ_LSP_COMPLETION_ITEM_CLIENT_CAPABILITIES_FIELDS(X) \
  X(label_details_support, "labelDetailsSupport", kAlways)

struct CompletionClientCapabilities {
  CompletionItemClientCapabilities completion_item;
  bool operator==(const CompletionClientCapabilities&) const = default;
};
#define PHPQ_LSP_COMPLETION_CLIENT_CAPABILITIES_FIELDS(X) \
  X(completion_item, "completionItem", kAlways)

struct TextDocumentClientCapabilities {
  CompletionClientCapabilities completion;
  bool operator==(const TextDocumentClientCapabilities&) const = default;
};
#define PHPQ_LSP_TEXT_DOCUMENT_CLIENT_CAPABILITIES_FIELDS(X) X(completion, "completion", kAlways)

// workspace.codeLens: whether the editor takes "workspace/codeLens/refresh".
struct CodeLensWorkspaceClientCapabilities {
  bool refresh_support = false;
  bool operator==(const CodeLensWorkspaceClientCapabilities&) const = default;
};
#define PHPQ_LSP_CODE_LENS_WORKSPACE_CLIENT_CAPABILITIES_FIELDS(X) \
  X(refresh_support, "refreshSupport", kAlways)

// workspace.semanticTokens: whether the editor takes
// "workspace/semanticTokens/refresh".
struct SemanticTokensWorkspaceClientCapabilities {
  // Same member and key as the code lens record above, but they sit in different objects, and an
  // editor may support one refresh without the other.
  bool refresh_support = false;
  bool operator==(const SemanticTokensWorkspaceClientCapabilities&) const = default;
};
#define PHPQ_LSP_SEMANTIC_TOKENS_WORKSPACE_CLIENT_CAPABILITIES_FIELDS(X) \
  X(refresh_support, "refreshSupport", kAlways)

struct WorkspaceClientCapabilities {
  CodeLensWorkspaceClientCapabilities code_lens;
  SemanticTokensWorkspaceClientCapabilities semantic_tokens;
  bool operator==(const WorkspaceClientCapabilities&) const = default;
};
#define PHPQ_LSP_WORKSPACE_CLIENT_CAPABILITIES_FIELDS(X) \
  X(code_lens, "codeLens", kAlways) X(semantic_tokens, "semanticTokens", kAlways)

// Only the capabilities listed in these records are kept. Each flag at the bottom defaults to
// false, so an editor that announces nothing is treated as supporting none of them.
struct ClientCapabilities {
  TextDocumentClientCapabilities text_document;
  WorkspaceClientCapabilities workspace;
  bool operator==(const ClientCapabilities&) const = default;
};
#define PHPQ_LSP_CLIENT_CAPABILITIES_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(workspace, "workspace", kAlways)

struct InitializeParams {
  // The protocol allows null here when no parent process started the server. The optional keeps
  // that apart from a real number, so there is no made-up process to watch.
  std::optional<int64_t> process_id;
  // The workspace can be named in three ways: this URI, the older plain path, and the folder list.
  // All three are kept as sent, and an editor may fill in several, so the choice between them
  // falls to the code that reads the record. A null URI or path cannot be told from an empty
  // string.
  std::string root_uri;
  std::string root_path;
  std::vector<WorkspaceFolder> workspace_folders;
  ClientCapabilities capabilities;
  // The protocol leaves the content of these options to each server, so they are kept as raw JSON
  // here.
  RawJson initialization_options;
  bool operator==(const InitializeParams&) const = default;
};
#define PHPQ_LSP_INITIALIZE_PARAMS_FIELDS(X)                                                     \
  X(process_id, "processId", kAlways)                                                            \
  X(root_uri, "rootUri", kAlways) X(root_path, "rootPath", kAlways)                              \
      X(workspace_folders, "workspaceFolders", kAlways) X(capabilities, "capabilities", kAlways) \
          X(initialization_options, "initializationOptions", kWhenSet)

struct RenameParams {
  TextDocumentIdentifier text_document;
  Position position;
  // The text as the user typed it; nothing at this level checks that it is a valid PHP name.
  std::string new_name;
  bool operator==(const RenameParams&) const = default;
};
#define PHPQ_LSP_RENAME_PARAMS_FIELDS(X)    \
  X(text_document, "textDocument", kAlways) \
  X(position, "position", kAlways) X(new_name, "newName", kAlways)

struct FileEvent {
  std::string uri;
  // The protocol numbers its change types from 1, so the default 0 matches none of them and shows
  // that no type was read.
  int64_t type = 0;
  bool operator==(const FileEvent&) const = default;
};
#define PHPQ_LSP_FILE_EVENT_FIELDS(X) X(uri, "uri", kAlways) X(type, "type", kAlways)

struct DidChangeWatchedFilesParams {
  std::vector<FileEvent> changes;
  bool operator==(const DidChangeWatchedFilesParams&) const = default;
};
#define PHPQ_LSP_DID_CHANGE_WATCHED_FILES_PARAMS_FIELDS(X) X(changes, "changes", kAlways)

struct DidSaveTextDocumentParams {
  TextDocumentIdentifier text_document;
  // Editors send the text only if asked to. An absent value means that it was not sent, whereas an
  // empty string means that the saved file is empty.
  std::optional<std::string> text;
  bool operator==(const DidSaveTextDocumentParams&) const = default;
};
#define PHPQ_LSP_DID_SAVE_TEXT_DOCUMENT_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(text, "text", kWhenSet)

// "phpQuenrix/codeLensReferences".
struct CodeLensReferencesParams {
  std::string uri;
  std::string fqcn;
  std::string badge;
  std::optional<Position> anchor;
  bool operator==(const CodeLensReferencesParams&) const = default;
};
#define PHPQ_LSP_CODE_LENS_REFERENCES_PARAMS_FIELDS(X) \
  X(uri, "uri", kAlways)                               \
  X(fqcn, "fqcn", kAlways) X(badge, "badge", kAlways) X(anchor, "anchor", kWhenSet)

// "$/cancelRequest": the id as the editor wrote it.
struct CancelParams {
  // JSON-RPC ids may be numbers or strings, and 1 and "1" are different ids. Keeping the raw text
  // preserves that difference when the request to cancel is looked up.
  RawJson id;
  bool operator==(const CancelParams&) const = default;
};
#define PHPQ_LSP_CANCEL_PARAMS_FIELDS(X) X(id, "id", kAlways)

// Records appear after the records they contain, as the structs above must. A struct left out of
// this list still compiles but gets no codec declaration from the line below.
#define PHPQ_LSP_PARAMS(X)                                                                       \
  X(DocumentParams)                                                                              \
  X(SignatureHelpParams) X(ReferenceContext) X(ReferenceParams) X(CodeActionContext)             \
      X(CodeActionParams) X(FormattingOptions) X(DocumentFormattingParams)                       \
          X(DocumentRangeFormattingParams) X(DocumentOnTypeFormattingParams)                     \
              X(ExecuteCommandParams) X(WorkspaceFolder) X(WorkspaceFoldersChangeEvent)          \
                  X(DidChangeWorkspaceFoldersParams) X(CompletionItemClientCapabilities)         \
                      X(CompletionClientCapabilities) X(TextDocumentClientCapabilities)          \
                          X(CodeLensWorkspaceClientCapabilities)                                 \
                              X(SemanticTokensWorkspaceClientCapabilities)                       \
                                  X(WorkspaceClientCapabilities)                                 \
                          X(ClientCapabilities) X(InitializeParams) X(RenameParams) X(FileEvent) \
                              X(DidChangeWatchedFilesParams) X(DidSaveTextDocumentParams)        \
                                  X(CodeLensReferencesParams) X(CancelParams)

PHPQ_LSP_PARAMS(PHPQ_LSP_DECLARE_CODEC)

}  // namespace phpq::lsp
// clang-format on
