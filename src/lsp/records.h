/*
 * Defines plain value types for the protocol's JSON objects and, beside each generated one, the
 * macro that maps its members to JSON keys. The struct and its list state the same shape twice and
 * must be changed together: codecs follow the list, while the defaulted operator== follows the
 * members. kAlways writes a field even when it is empty or zero, and kWhenSet leaves it out. Where
 * absent and empty must differ, the member is a std::optional. PHPQ_LSP_RECORDS at the end names
 * the types once, for the codec declarations here and for the name table in record_table.cc.
 */
#pragma once

// The record field lists below are laid out by hand, one field a line.
// clang-format off

// The Language Server Protocol records the server reads and writes, each with
// its field list in JSON key order: X(member, "key", when written). The
// readers match keys exactly; the codecs are generated in records.cc.

#include <boost/json/value.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lsp/codec.h"

namespace phpq::lsp {

// Both count from 0, and `character` counts UTF-16 units, not bytes or code points. A character
// outside the basic plane takes two units, so text right after one that starts at 1 is at 3.
struct Position {
  int64_t line = 0;
  int64_t character = 0;
  bool operator==(const Position&) const = default;
};
// Written always because 0 is a real line and column; leaving it out would drop the start of every
// file.
#define PHPQ_LSP_POSITION_FIELDS(X) X(line, "line", kAlways) X(character, "character", kAlways)

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};
#define PHPQ_LSP_RANGE_FIELDS(X) X(start, "start", kAlways) X(end, "end", kAlways)

struct Location {
  std::string uri;
  Range range;
  bool operator==(const Location&) const = default;
};
#define PHPQ_LSP_LOCATION_FIELDS(X) X(uri, "uri", kAlways) X(range, "range", kAlways)

struct TextDocumentIdentifier {
  std::string uri;
  bool operator==(const TextDocumentIdentifier&) const = default;
};
#define PHPQ_LSP_TEXT_DOCUMENT_IDENTIFIER_FIELDS(X) X(uri, "uri", kAlways)

struct VersionedTextDocumentIdentifier {
  std::string uri;
  // A plain number here, since the editor numbers the documents it has open; the next record
  // allows for no version.
  int64_t version = 0;
  bool operator==(const VersionedTextDocumentIdentifier&) const = default;
};
#define PHPQ_LSP_VERSIONED_TEXT_DOCUMENT_IDENTIFIER_FIELDS(X) \
  X(uri, "uri", kAlways) X(version, "version", kAlways)

// "version" is written as null when absent.
struct OptionalVersionedTextDocumentIdentifier {
  std::string uri;
  std::optional<int64_t> version;
  bool operator==(const OptionalVersionedTextDocumentIdentifier&) const = default;
};
// kAlways on the optional is what yields "version":null; with kWhenSet the key would vanish
// instead.
#define PHPQ_LSP_OPTIONAL_VERSIONED_TEXT_DOCUMENT_IDENTIFIER_FIELDS(X) \
  X(uri, "uri", kAlways) X(version, "version", kAlways)

struct TextDocumentItem {
  std::string uri;
  std::string language_id;
  int64_t version = 0;
  std::string text;
  bool operator==(const TextDocumentItem&) const = default;
};
// The list also carries the JSON spelling, so language_id becomes "languageId". Its order, not
// that of the members, decides the order of the output.
#define PHPQ_LSP_TEXT_DOCUMENT_ITEM_FIELDS(X) \
  X(uri, "uri", kAlways)                      \
  X(language_id, "languageId", kAlways) X(version, "version", kAlways) X(text, "text", kAlways)

struct TextDocumentPositionParams {
  TextDocumentIdentifier text_document;
  Position position;
  bool operator==(const TextDocumentPositionParams&) const = default;
};
#define PHPQ_LSP_TEXT_DOCUMENT_POSITION_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(position, "position", kAlways)

// Without a range the change replaces the whole text.
struct TextDocumentContentChangeEvent {
  std::optional<Range> range;
  std::string text;
  bool operator==(const TextDocumentContentChangeEvent&) const = default;
};
// An empty `text` is kept because it means a deletion: range 0:0 to 0:5 with "" removes five
// characters.
#define PHPQ_LSP_TEXT_DOCUMENT_CONTENT_CHANGE_EVENT_FIELDS(X) \
  X(range, "range", kWhenSet) X(text, "text", kAlways)

// An empty `new_text` deletes the range, and an empty range inserts at its start.
struct TextEdit {
  Range range;
  std::string new_text;
  bool operator==(const TextEdit&) const = default;
};
#define PHPQ_LSP_TEXT_EDIT_FIELDS(X) X(range, "range", kAlways) X(new_text, "newText", kAlways)

struct AnnotatedTextEdit {
  Range range;
  std::string new_text;
  // Names a key of WorkspaceEdit::change_annotations. When empty it is left out, and the edit then
  // has the same JSON as a TextEdit.
  std::string annotation_id;
  bool operator==(const AnnotatedTextEdit&) const = default;
};
#define PHPQ_LSP_ANNOTATED_TEXT_EDIT_FIELDS(X) \
  X(range, "range", kAlways)                   \
  X(new_text, "newText", kAlways) X(annotation_id, "annotationId", kWhenSet)

struct ChangeAnnotation {
  std::string label;
  bool needs_confirmation = false;
  std::string description;
  bool operator==(const ChangeAnnotation&) const = default;
};
// A false "needsConfirmation" is left out, which the protocol reads the same way as false.
#define PHPQ_LSP_CHANGE_ANNOTATION_FIELDS(X) \
  X(label, "label", kAlways)                 \
  X(needs_confirmation, "needsConfirmation", kWhenSet) X(description, "description", kWhenSet)

// The edits of one document, or a file operation.
struct DocumentChange {
  std::optional<OptionalVersionedTextDocumentIdentifier> text_document;
  std::vector<AnnotatedTextEdit> edits;
  std::string kind;
  std::string old_uri;
  std::string new_uri;
  std::string annotation_id;
  bool operator==(const DocumentChange&) const = default;
};
// With every field left out when empty, one struct gives both shapes. Edits of a document fill
// `text_document` and `edits`; a rename fills `kind`, `old_uri` and `new_uri` and shows no trace
// of the other members.
#define PHPQ_LSP_DOCUMENT_CHANGE_FIELDS(X)                                             \
  X(text_document, "textDocument", kWhenSet)                                           \
  X(edits, "edits", kWhenSet) X(kind, "kind", kWhenSet) X(old_uri, "oldUri", kWhenSet) \
      X(new_uri, "newUri", kWhenSet) X(annotation_id, "annotationId", kWhenSet)

// Maps are sorted by key. An edit list under a URI is written as null when
// absent.
struct WorkspaceEdit {
  // Indexing the map with a new URI creates an absent list, which is written as null. Emplace the
  // vector before adding edits to it.
  std::map<std::string, std::optional<std::vector<TextEdit>>> changes;
  // A client that supports "documentChanges" prefers them to "changes", so the two are
  // alternatives and not parts to be added up.
  std::vector<DocumentChange> document_changes;
  std::map<std::string, ChangeAnnotation> change_annotations;
  bool operator==(const WorkspaceEdit&) const = default;
};
#define PHPQ_LSP_WORKSPACE_EDIT_FIELDS(X)          \
  X(changes, "changes", kWhenSet)                  \
  X(document_changes, "documentChanges", kWhenSet) \
      X(change_annotations, "changeAnnotations", kWhenSet)

// The code of a diagnostic: the inspection's code word; codes that come back
// from the editor may have been numbers. Always written as a string.
struct DiagnosticCode {
  std::string text;
  const std::string& String() const { return text; }
  bool operator==(const DiagnosticCode&) const = default;
};
// A code counts as empty when its text is, so a diagnostic without a code leaves out "code"
// instead of sending "".
inline bool IsEmpty(const DiagnosticCode& v) { return v.text.empty(); }

struct Diagnostic {
  Range range;
  // Protocol severities run from 1 (error) to 4 (hint). The default 0 is none of them and is still
  // written, so set this for each diagnostic that is sent.
  int64_t severity = 0;
  DiagnosticCode code;
  std::string source;
  std::string message;
  // Protocol tags: 1 marks unnecessary code, 2 deprecated code.
  std::vector<int64_t> tags;
  bool operator==(const Diagnostic&) const = default;
};
#define PHPQ_LSP_DIAGNOSTIC_FIELDS(X)                                                      \
  X(range, "range", kAlways)                                                               \
  X(severity, "severity", kAlways) X(code, "code", kWhenSet) X(source, "source", kWhenSet) \
      X(message, "message", kAlways) X(tags, "tags", kWhenSet)

// A present, empty list: publishing it clears a document's diagnostics.
const std::vector<Diagnostic>& EmptyDiagnostics();

// "diagnostics" is null when the list is absent, [] when present and empty.
struct PublishDiagnosticsParams {
  std::string uri;
  // Default construction leaves this absent, which is sent as null. To clear a document, assign
  // EmptyDiagnostics() so that [] is sent.
  std::optional<std::vector<Diagnostic>> diagnostics;
  bool operator==(const PublishDiagnosticsParams&) const = default;
};
#define PHPQ_LSP_PUBLISH_DIAGNOSTICS_PARAMS_FIELDS(X) \
  X(uri, "uri", kAlways) X(diagnostics, "diagnostics", kAlways)

struct MarkupContent {
  // The protocol knows "plaintext" and "markdown".
  std::string kind;
  std::string value;
  bool operator==(const MarkupContent&) const = default;
};
#define PHPQ_LSP_MARKUP_CONTENT_FIELDS(X) X(kind, "kind", kAlways) X(value, "value", kAlways)

struct HoverResult {
  MarkupContent contents;
  std::optional<Range> range;
  bool operator==(const HoverResult&) const = default;
};
#define PHPQ_LSP_HOVER_RESULT_FIELDS(X) X(contents, "contents", kAlways) X(range, "range", kWhenSet)

struct InlayHintParams {
  TextDocumentIdentifier text_document;
  Range range;
  bool operator==(const InlayHintParams&) const = default;
};
#define PHPQ_LSP_INLAY_HINT_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(range, "range", kAlways)

struct InlayHint {
  Position position;
  std::string label;
  // 1 is a type hint and 2 a parameter hint; 0 means no kind and is left out.
  int64_t kind = 0;
  bool padding_left = false;
  bool padding_right = false;
  // Undecoded JSON that the client hands back unchanged when it asks to resolve the hint.
  RawJson data;
  std::vector<TextEdit> text_edits;
  bool operator==(const InlayHint&) const = default;
};
#define PHPQ_LSP_INLAY_HINT_FIELDS(X)                                                           \
  X(position, "position", kAlways)                                                              \
  X(label, "label", kAlways) X(kind, "kind", kWhenSet) X(padding_left, "paddingLeft", kWhenSet) \
      X(padding_right, "paddingRight", kWhenSet) X(data, "data", kWhenSet)                      \
          X(text_edits, "textEdits", kWhenSet)

struct DocumentSymbol {
  std::string name;
  std::string detail;
  int64_t kind = 0;
  Range range;
  // The protocol requires this to lie within `range`: typically the name, inside the range of the
  // whole declaration.
  Range selection_range;
  // A vector may be declared with its own enclosing type as element while that type is still
  // incomplete. Comparing two symbols walks both trees down to the leaves.
  std::vector<DocumentSymbol> children;
  bool operator==(const DocumentSymbol&) const = default;
};
#define PHPQ_LSP_DOCUMENT_SYMBOL_FIELDS(X)                                          \
  X(name, "name", kAlways)                                                          \
  X(detail, "detail", kWhenSet) X(kind, "kind", kAlways) X(range, "range", kAlways) \
      X(selection_range, "selectionRange", kAlways) X(children, "children", kWhenSet)

// Signature help: one parameter's label as it stands in the signature's.
struct ParameterInformation {
  // For the editor to highlight the parameter, this text has to occur in the signature's label.
  std::string label;
  bool operator==(const ParameterInformation&) const = default;
};
#define PHPQ_LSP_PARAMETER_INFORMATION_FIELDS(X) X(label, "label", kAlways)

struct SignatureInformation {
  std::string label;
  std::optional<MarkupContent> documentation;
  std::vector<ParameterInformation> parameters;
  // Optional because 0 is a real index, the first parameter. When set, it takes precedence over
  // the value in SignatureHelp for this signature.
  std::optional<int64_t> active_parameter;
  bool operator==(const SignatureInformation&) const = default;
};
#define PHPQ_LSP_SIGNATURE_INFORMATION_FIELDS(X)                  \
  X(label, "label", kAlways)                                      \
  X(documentation, "documentation", kWhenSet) X(parameters, "parameters", kWhenSet) \
      X(active_parameter, "activeParameter", kWhenSet)

// Every member always written; no signature is sent as null instead.
struct SignatureHelp {
  std::vector<SignatureInformation> signatures;
  int64_t active_signature = 0;
  int64_t active_parameter = 0;
  bool operator==(const SignatureHelp&) const = default;
};
// Both indexes count from 0 and are written even then, so the first signature and first parameter
// are named outright.
#define PHPQ_LSP_SIGNATURE_HELP_FIELDS(X)                                         \
  X(signatures, "signatures", kAlways)                                            \
  X(active_signature, "activeSignature", kAlways) X(active_parameter, "activeParameter", kAlways)

struct DidOpenTextDocumentParams {
  TextDocumentItem text_document;
  bool operator==(const DidOpenTextDocumentParams&) const = default;
};
#define PHPQ_LSP_DID_OPEN_TEXT_DOCUMENT_PARAMS_FIELDS(X) X(text_document, "textDocument", kAlways)

// "contentChanges" is null when the list is absent.
struct DidChangeTextDocumentParams {
  VersionedTextDocumentIdentifier text_document;
  // Changes apply in list order, each to the text the one before it left. After an insertion of
  // two characters at 0:0, the next change must count columns with those two included.
  std::optional<std::vector<TextDocumentContentChangeEvent>> content_changes;
  bool operator==(const DidChangeTextDocumentParams&) const = default;
};
#define PHPQ_LSP_DID_CHANGE_TEXT_DOCUMENT_PARAMS_FIELDS(X) \
  X(text_document, "textDocument", kAlways) X(content_changes, "contentChanges", kAlways)

struct CompletionContext {
  // Protocol values: 1 for typing or an explicit request, 2 for a trigger character, 3 for a
  // repeat after an incomplete list. `trigger_character` goes with 2.
  int64_t trigger_kind = 0;
  std::string trigger_character;
  bool operator==(const CompletionContext&) const = default;
};
#define PHPQ_LSP_COMPLETION_CONTEXT_FIELDS(X) \
  X(trigger_kind, "triggerKind", kAlways) X(trigger_character, "triggerCharacter", kWhenSet)

// The position params with the completion context, written first.
struct CompletionParams {
  TextDocumentIdentifier text_document;
  Position position;
  CompletionContext context;
  bool operator==(const CompletionParams&) const = default;
};
// "context" leads the list although it is the last member, and the list decides the JSON order.
#define PHPQ_LSP_COMPLETION_PARAMS_FIELDS(X) \
  X(context, "context", kAlways)             \
  X(text_document, "textDocument", kAlways) X(position, "position", kAlways)

struct CompletionItemLabelDetails {
  std::string detail;
  std::string description;
  bool operator==(const CompletionItemLabelDetails&) const = default;
};
#define PHPQ_LSP_COMPLETION_ITEM_LABEL_DETAILS_FIELDS(X) \
  X(detail, "detail", kWhenSet) X(description, "description", kWhenSet)

// Arguments are generic values; numbers read as doubles.
struct Command {
  std::string title;
  std::string command;
  // Left out when empty. Each element may be any JSON value, so a handler has to check its kind
  // before using it.
  std::vector<boost::json::value> arguments;
  bool operator==(const Command&) const = default;
};
#define PHPQ_LSP_COMMAND_FIELDS(X) \
  X(title, "title", kAlways) X(command, "command", kAlways) X(arguments, "arguments", kWhenSet)

struct CompletionItem {
  std::string label;
  int64_t kind = 0;
  std::string detail;
  std::optional<CompletionItemLabelDetails> label_details;
  std::optional<MarkupContent> documentation;
  std::vector<int64_t> tags;
  bool preselect = false;
  std::string sort_text;
  std::string filter_text;
  // When this, `sort_text` or `filter_text` is left out, the client uses the label in its place.
  std::string insert_text;
  // 1 is plain text and 2 a snippet with placeholders. 0 is left out, and the client then takes
  // plain text.
  int64_t insert_text_format = 0;
  // Takes precedence over `insert_text` when both are set.
  std::optional<TextEdit> text_edit;
  // Edits elsewhere in the document, such as an added import. They must not overlap each other or
  // `text_edit`.
  std::vector<TextEdit> additional_text_edits;
  std::optional<Command> command;
  RawJson data;
  bool operator==(const CompletionItem&) const = default;
};
// Only "label" and "kind" are written for a bare item, which keeps long completion lists small.
#define PHPQ_LSP_COMPLETION_ITEM_FIELDS(X)                                                   \
  X(label, "label", kAlways)                                                                 \
  X(kind, "kind", kAlways) X(detail, "detail", kWhenSet)                                     \
      X(label_details, "labelDetails", kWhenSet) X(documentation, "documentation", kWhenSet) \
          X(tags, "tags", kWhenSet) X(preselect, "preselect", kWhenSet)                      \
              X(sort_text, "sortText", kWhenSet) X(filter_text, "filterText", kWhenSet)      \
                  X(insert_text, "insertText", kWhenSet)                                     \
                      X(insert_text_format, "insertTextFormat", kWhenSet)                    \
                          X(text_edit, "textEdit", kWhenSet)                                 \
                              X(additional_text_edits, "additionalTextEdits", kWhenSet)      \
                                  X(command, "command", kWhenSet) X(data, "data", kWhenSet)

// Hand-written codec: "items" is null when absent; reading null as "items"
// gives a present empty list, reading null as the whole list resets it.
struct CompletionList {
  // True tells the client to ask again as the user types on instead of filtering the items it has.
  bool is_incomplete = false;
  std::optional<std::vector<CompletionItem>> items;
  bool operator==(const CompletionList&) const = default;
};

struct CodeLens {
  Range range;
  // A lens without a command is unresolved: the client sends it back with its `data` to get one
  // before showing it as clickable.
  std::optional<Command> command;
  RawJson data;
  bool operator==(const CodeLens&) const = default;
};
#define PHPQ_LSP_CODE_LENS_FIELDS(X) \
  X(range, "range", kAlways) X(command, "command", kWhenSet) X(data, "data", kWhenSet)

struct CodeAction {
  std::string title;
  std::string kind;
  std::vector<Diagnostic> diagnostics;
  // When an action has both an edit and a command, the client applies the edit first and then runs
  // the command.
  std::optional<WorkspaceEdit> edit;
  std::optional<Command> command;
  bool operator==(const CodeAction&) const = default;
};
#define PHPQ_LSP_CODE_ACTION_FIELDS(X)                                                        \
  X(title, "title", kAlways)                                                                  \
  X(kind, "kind", kWhenSet) X(diagnostics, "diagnostics", kWhenSet) X(edit, "edit", kWhenSet) \
      X(command, "command", kWhenSet)

struct ResponseError {
  int64_t code = 0;
  std::string message;
  bool operator==(const ResponseError&) const = default;
};
#define PHPQ_LSP_RESPONSE_ERROR_FIELDS(X) X(code, "code", kAlways) X(message, "message", kAlways)

// The JSON-RPC envelope. The id is kept as the peer wrote it (null: absent, a
// notification); params and result stay undecoded.
struct Message {
  std::string jsonrpc;
  // Raw text keeps the ids 1 and "1" apart, so a reply can echo the one the peer is waiting for.
  std::optional<RawJson> id;
  std::string method;
  RawJson params;
  RawJson result;
  std::optional<ResponseError> error;
  bool operator==(const Message&) const = default;
};
// One struct covers each kind of message, told apart by what is present. `method` with `id` is a
// request, `method` alone a notification, and `id` without `method` a response holding `result` or
// `error`.
#define PHPQ_LSP_MESSAGE_FIELDS(X)                                                  \
  X(jsonrpc, "jsonrpc", kAlways)                                                    \
  X(id, "id", kWhenSet) X(method, "method", kWhenSet) X(params, "params", kWhenSet) \
      X(result, "result", kWhenSet) X(error, "error", kWhenSet)

// Every record with a record reader.
#define PHPQ_LSP_RECORDS(X)                                                                        \
  X(Position)                                                                                      \
  X(Range) X(Location) X(TextDocumentIdentifier) X(VersionedTextDocumentIdentifier)                \
      X(OptionalVersionedTextDocumentIdentifier) X(TextDocumentItem) X(TextDocumentPositionParams) \
          X(TextDocumentContentChangeEvent) X(TextEdit) X(AnnotatedTextEdit) X(ChangeAnnotation)   \
              X(DocumentChange) X(WorkspaceEdit) X(DiagnosticCode) X(Diagnostic)                   \
                  X(PublishDiagnosticsParams) X(MarkupContent) X(HoverResult) X(InlayHintParams)   \
                      X(InlayHint) X(DocumentSymbol) X(DidOpenTextDocumentParams)                  \
                          X(DidChangeTextDocumentParams) X(CompletionContext) X(CompletionParams)  \
                              X(CompletionItemLabelDetails) X(Command) X(CompletionItem)           \
                                  X(CompletionList) X(CodeLens) X(CodeAction) X(ResponseError)     \
                                      X(Message)

// Declares the codecs of the listed records, including the hand-written ones for DiagnosticCode
// and CompletionList. The three signature types are declared one by one because the list does not
// name them, so it adds no entries for them to the name table either.
PHPQ_LSP_RECORDS(PHPQ_LSP_DECLARE_CODEC)
PHPQ_LSP_DECLARE_CODEC(ParameterInformation)
PHPQ_LSP_DECLARE_CODEC(SignatureInformation)
PHPQ_LSP_DECLARE_CODEC(SignatureHelp)

}  // namespace phpq::lsp
// clang-format on
