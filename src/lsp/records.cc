/*
 * Turns the field lists of records.h and params.h into the functions that read records from JSON
 * and write them back. One macro line per record generates most codecs. Two are written by hand
 * because a field list does not fit them: a diagnostic code is a bare JSON value rather than an
 * object, and a completion list treats null in its own way. Readers fill a record in place and
 * leave JSON errors in the shared reader of the ReadCtx, where the caller finds them.
 */
#include "lsp/records.h"

#include <charconv>
#include <string>

#include "lsp/params.h"

namespace phpq::lsp {

// The macro gets only the type name, its field list and a flag, so it cannot notice a struct
// member that is missing from the list. Such a member would be neither read nor written, while the
// defaulted operator== would still compare it.
PHPQ_LSP_DEFINE_CODEC(Position, PHPQ_LSP_POSITION_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(Range, PHPQ_LSP_RANGE_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(Location, PHPQ_LSP_LOCATION_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(TextDocumentIdentifier, PHPQ_LSP_TEXT_DOCUMENT_IDENTIFIER_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(VersionedTextDocumentIdentifier,
                      PHPQ_LSP_VERSIONED_TEXT_DOCUMENT_IDENTIFIER_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(OptionalVersionedTextDocumentIdentifier,
                      PHPQ_LSP_OPTIONAL_VERSIONED_TEXT_DOCUMENT_IDENTIFIER_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(TextDocumentItem, PHPQ_LSP_TEXT_DOCUMENT_ITEM_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(TextDocumentPositionParams, PHPQ_LSP_TEXT_DOCUMENT_POSITION_PARAMS_FIELDS,
                      false)
PHPQ_LSP_DEFINE_CODEC(TextDocumentContentChangeEvent,
                      PHPQ_LSP_TEXT_DOCUMENT_CONTENT_CHANGE_EVENT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(TextEdit, PHPQ_LSP_TEXT_EDIT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(AnnotatedTextEdit, PHPQ_LSP_ANNOTATED_TEXT_EDIT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(ChangeAnnotation, PHPQ_LSP_CHANGE_ANNOTATION_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(DocumentChange, PHPQ_LSP_DOCUMENT_CHANGE_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(WorkspaceEdit, PHPQ_LSP_WORKSPACE_EDIT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(Diagnostic, PHPQ_LSP_DIAGNOSTIC_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(PublishDiagnosticsParams, PHPQ_LSP_PUBLISH_DIAGNOSTICS_PARAMS_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(MarkupContent, PHPQ_LSP_MARKUP_CONTENT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(HoverResult, PHPQ_LSP_HOVER_RESULT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(InlayHintParams, PHPQ_LSP_INLAY_HINT_PARAMS_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(InlayHint, PHPQ_LSP_INLAY_HINT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(DocumentSymbol, PHPQ_LSP_DOCUMENT_SYMBOL_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(ParameterInformation, PHPQ_LSP_PARAMETER_INFORMATION_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(SignatureInformation, PHPQ_LSP_SIGNATURE_INFORMATION_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(SignatureHelp, PHPQ_LSP_SIGNATURE_HELP_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(DidOpenTextDocumentParams, PHPQ_LSP_DID_OPEN_TEXT_DOCUMENT_PARAMS_FIELDS,
                      false)
PHPQ_LSP_DEFINE_CODEC(DidChangeTextDocumentParams, PHPQ_LSP_DID_CHANGE_TEXT_DOCUMENT_PARAMS_FIELDS,
                      false)
PHPQ_LSP_DEFINE_CODEC(CompletionContext, PHPQ_LSP_COMPLETION_CONTEXT_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(CompletionParams, PHPQ_LSP_COMPLETION_PARAMS_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(CompletionItemLabelDetails, PHPQ_LSP_COMPLETION_ITEM_LABEL_DETAILS_FIELDS,
                      false)
PHPQ_LSP_DEFINE_CODEC(Command, PHPQ_LSP_COMMAND_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(CompletionItem, PHPQ_LSP_COMPLETION_ITEM_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(CodeLens, PHPQ_LSP_CODE_LENS_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(CodeAction, PHPQ_LSP_CODE_ACTION_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(ResponseError, PHPQ_LSP_RESPONSE_ERROR_FIELDS, false)
PHPQ_LSP_DEFINE_CODEC(Message, PHPQ_LSP_MESSAGE_FIELDS, false)

// Signature help reads its params with the position params' reader.
PHPQ_LSP_DEFINE_CODEC(SignatureHelpParams, PHPQ_LSP_SIGNATURE_HELP_PARAMS_FIELDS, false)

PHPQ_LSP_DEFINE_CODEC(DocumentParams, PHPQ_LSP_DOCUMENT_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(ReferenceContext, PHPQ_LSP_REFERENCE_CONTEXT_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(ReferenceParams, PHPQ_LSP_REFERENCE_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(CodeActionContext, PHPQ_LSP_CODE_ACTION_CONTEXT_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(CodeActionParams, PHPQ_LSP_CODE_ACTION_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(FormattingOptions, PHPQ_LSP_FORMATTING_OPTIONS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(DocumentFormattingParams, PHPQ_LSP_DOCUMENT_FORMATTING_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(DocumentRangeFormattingParams,
                      PHPQ_LSP_DOCUMENT_RANGE_FORMATTING_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(DocumentOnTypeFormattingParams,
                      PHPQ_LSP_DOCUMENT_ON_TYPE_FORMATTING_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(ExecuteCommandParams, PHPQ_LSP_EXECUTE_COMMAND_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WorkspaceFolder, PHPQ_LSP_WORKSPACE_FOLDER_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WorkspaceFoldersChangeEvent, PHPQ_LSP_WORKSPACE_FOLDERS_CHANGE_EVENT_FIELDS,
                      true)
PHPQ_LSP_DEFINE_CODEC(DidChangeWorkspaceFoldersParams,
                      PHPQ_LSP_DID_CHANGE_WORKSPACE_FOLDERS_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(CompletionItemClientCapabilities,
                      PHPQ_LSP_COMPLETION_ITEM_CLIENT_CAPABILITIES_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(CompletionClientCapabilities, PHPQ_LSP_COMPLETION_CLIENT_CAPABILITIES_FIELDS,
                      true)
PHPQ_LSP_DEFINE_CODEC(TextDocumentClientCapabilities,
                      PHPQ_LSP_TEXT_DOCUMENT_CLIENT_CAPABILITIES_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(CodeLensWorkspaceClientCapabilities,
                      PHPQ_LSP_CODE_LENS_WORKSPACE_CLIENT_CAPABILITIES_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(SemanticTokensWorkspaceClientCapabilities,
                      PHPQ_LSP_SEMANTIC_TOKENS_WORKSPACE_CLIENT_CAPABILITIES_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(WorkspaceClientCapabilities, PHPQ_LSP_WORKSPACE_CLIENT_CAPABILITIES_FIELDS,
                      true)
PHPQ_LSP_DEFINE_CODEC(ClientCapabilities, PHPQ_LSP_CLIENT_CAPABILITIES_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(InitializeParams, PHPQ_LSP_INITIALIZE_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(RenameParams, PHPQ_LSP_RENAME_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(FileEvent, PHPQ_LSP_FILE_EVENT_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(DidChangeWatchedFilesParams, PHPQ_LSP_DID_CHANGE_WATCHED_FILES_PARAMS_FIELDS,
                      true)
PHPQ_LSP_DEFINE_CODEC(DidSaveTextDocumentParams, PHPQ_LSP_DID_SAVE_TEXT_DOCUMENT_PARAMS_FIELDS,
                      true)
PHPQ_LSP_DEFINE_CODEC(CodeLensReferencesParams, PHPQ_LSP_CODE_LENS_REFERENCES_PARAMS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(CancelParams, PHPQ_LSP_CANCEL_PARAMS_FIELDS, true)

// A code's text never fails to read: strings are unescaped, numbers take
// their shortest decimal form, anything else is the empty code.
void ReadField(ReadCtx& c, DiagnosticCode& v) {
  if (c.r.ReadNull()) {
    v.text.clear();
    return;
  }
  // Takes the text of the whole value whatever its kind, so a boolean, array or object is passed
  // over too and reading goes on at the next key.
  const std::string_view raw = c.r.RawValue();
  // Malformed JSON still stops here: the error stays in the reader and `v` keeps its old text.
  // Only the kind of value is forgiven, not broken syntax.
  if (!c.r.ok()) return;
  // Cleared before the kinds are told apart, so each return below that sets nothing leaves the
  // empty code.
  v.text.clear();
  if (raw.empty() || raw == "null") return;
  if (raw.front() == '"') {
    // The slice still has its quotes and escapes, so a second reader decodes it: "a\/b" gives a/b.
    // A failure stays in `inner` and does not fail the record that holds the code.
    json::Reader inner(raw);
    std::string text;
    if (inner.ReadString(&text)) v.text = std::move(text);
    return;
  }
  double number = 0;
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  // The number must parse and use up the slice. For true, { or [ nothing parses, and a number too
  // large for a double reports a range error; both leave the code empty.
  if (ec != std::errc() || end != raw.data() + raw.size()) return;
  // Formatting through the JSON writer makes equal numbers give equal text: 1.50 and 1.5 both
  // become 1.5.
  json::Writer w;
  w.Double(number);
  v.text = w.Take();
}

// A code that came in as the number 1.5 goes out as the string "1.5", so a round trip may change
// the kind of the value but not its text.
void WriteField(json::Writer& w, const DiagnosticCode& v) { w.String(v.text); }

// Both keys are written whatever their values, in the key order the generated codecs also follow.
// A default list gives {"isIncomplete":false,"items":null}.
void WriteField(json::Writer& w, const CompletionList& v) {
  w.BeginObject();
  w.Key("isIncomplete");
  w.Bool(v.is_incomplete);
  w.Key("items");
  WriteField(w, v.items);
  w.EndObject();
}

void ReadField(ReadCtx& c, CompletionList& v) {
  // Null for the whole list leaves `items` absent, so it is written back as null. This differs
  // from null under "items" below, which is written back as [].
  if (c.r.ReadNull()) {
    v = CompletionList{};
    return;
  }
  // The callback returns true for a key it has consumed and false for one it does not know, which
  // leaves that key's value to ReadObject. Only keys present in the JSON touch `v`, so a missing
  // "items" leaves the member as it was.
  ReadObject(c, false, [&](std::string_view k, bool) {
    if (k == "isIncomplete") {
      if (c.r.ReadNull()) {
        v.is_incomplete = false;
      } else {
        ReadField(c, v.is_incomplete);
      }
      return true;
    }
    if (k == "items") {
      if (c.r.ReadNull()) {
        // emplace() also drops items the record already held, so {"items":null} ends as a present,
        // empty list even when `v` is reused.
        v.items.emplace();
      } else {
        // The optional has to hold a vector before it is dereferenced on the next line. With
        // "items":[] that vector stays present, so the list is written as [] and not as null.
        if (!v.items) v.items.emplace();
        ReadField(c, *v.items);
      }
      return true;
    }
    return false;
  });
}

const std::vector<Diagnostic>& EmptyDiagnostics() {
  // The vector is never deleted, so the reference stays valid even for code that runs during
  // static destruction at exit. The local static is set up once, also when several threads make
  // the first call.
  static const std::vector<Diagnostic>* const empty = new std::vector<Diagnostic>();
  return *empty;
}

}  // namespace phpq::lsp
