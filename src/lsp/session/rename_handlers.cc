/*
 * Answers the two rename requests. A request is offered to the template handlers first; if they do
 * not take it, the params are decoded and the rename library works out a RenameAnswer for the
 * position. Answer then sends the library's error, or the JSON that RenameResultJson builds from
 * the answer's kind. Nothing is kept between requests: each handler builds its lookup environment
 * afresh from the projects, the server's documents and the request's stop token.
 */
#include "lsp/session/rename_handlers.h"

#include "lsp/codec.h"
#include "lsp/diagnostics/rename_texts.h"
#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/rpc_conn.h"
#include "lsp/session/template_handlers.h"

namespace phpq::lsp {
namespace {

struct PrepareRenameResult {
  Range range;
  std::string placeholder;
};
#define PHPQ_LSP_PREPARE_RENAME_RESULT_FIELDS(X) \
  X(range, "range", kAlways) X(placeholder, "placeholder", kAlways)

PHPQ_LSP_DECLARE_CODEC(PrepareRenameResult)
PHPQ_LSP_DEFINE_CODEC(PrepareRenameResult, PHPQ_LSP_PREPARE_RENAME_RESULT_FIELDS, true)

}  // namespace
}  // namespace phpq::lsp

namespace phpq::lsp::session {
namespace {

using diagnostics::RenameAnswer;

Range RangeOf(int64_t line, int64_t start, int64_t end) {
  Range r;
  r.start.line = line;
  r.start.character = start;
  r.end.line = line;
  r.end.character = end;
  return r;
}

// Fills one of two shapes, never both. Without moves, `changes` maps each URI to its edits; with
// moves, `document_changes` is used, because only that ordered list can carry file renames.
WorkspaceEdit EditOf(const RenameAnswer& answer) {
  WorkspaceEdit edit;
  if (answer.moves.empty()) {
    for (const auto& [path, edits] : answer.edits) {
      // The list is optional and must be engaged before use. Paths that give the same URI add to
      // one list instead of replacing each other's edits.
      auto& list = edit.changes[PathToUri(path)];
      if (!list) list.emplace();
      for (const auto& e : edits)
        list->push_back({RangeOf(e.line, e.start_character, e.end_character), e.new_text});
    }
    return edit;
  }
  // Every text edit first, each at the file's old URI, then the moves.
  const std::string edits_id(diagnostics::kClassEditsAnnotation);
  const std::string file_id(diagnostics::kClassFileAnnotation);
  for (const auto& [path, edits] : answer.edits) {
    DocumentChange change;
    // No version is given, so the client has none to check the edits against.
    change.text_document = OptionalVersionedTextDocumentIdentifier{PathToUri(path), std::nullopt};
    for (const auto& e : edits)
      change.edits.push_back(
          {RangeOf(e.line, e.start_character, e.end_character), e.new_text, edits_id});
    edit.document_changes.push_back(std::move(change));
  }
  // Clients apply the entries in order; a move placed earlier would leave later text edits naming
  // a URI that is already gone.
  for (const auto& move : answer.moves) {
    DocumentChange change;
    change.kind = std::string(diagnostics::kFileRenameKind);
    change.old_uri = PathToUri(move.old_path);
    change.new_uri = PathToUri(move.new_path);
    change.annotation_id = file_id;
    edit.document_changes.push_back(std::move(change));
  }
  // The keys must equal the ids set on the edits and moves above. The flag asks the client for
  // confirmation: not for the text edits, but for the file renames.
  edit.change_annotations[edits_id] = {std::string(diagnostics::kClassEditsLabel), false,
                                       std::string(diagnostics::kClassEditsDescription)};
  edit.change_annotations[file_id] = {std::string(diagnostics::kClassFileLabel), true,
                                      std::string(diagnostics::kClassFileDescription)};
  return edit;
}

void Answer(Server& server, const Message& message, const RenameAnswer& answer) {
  if (answer.kind == RenameAnswer::Kind::kError) {
    (void)server.conn().SendError(message.id, answer.code, answer.message);
    return;
  }
  (void)server.conn().SendResultJson(message.id, RenameResultJson(answer));
}

void HandlePrepareRename(Server& server, projects::Projects& projects, const RequestContext& ctx,
                         const Message& message) {
  // True ends the handling here, since a second reply to the same id would break the protocol.
  if (AnswerTemplatePrepareRename(server, projects, message)) return;
  TextDocumentPositionParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  Answer(server, message,
         diagnostics::PrepareRenameAt(env, UriToPath(params.text_document.uri),
                                      params.position.line, params.position.character));
}

void HandleRename(Server& server, projects::Projects& projects, const RequestContext& ctx,
                  const Message& message) {
  if (AnswerTemplateRename(server, projects, message)) return;
  RenameParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  Answer(server, message,
         diagnostics::RenameAt(env, UriToPath(params.text_document.uri), params.position.line,
                               params.position.character, params.new_name));
}

}  // namespace

std::string RenameResultJson(const RenameAnswer& answer) {
  // Null is the starting value, so an answer that is neither a prepare nor an edit keeps it. A
  // failed marshal also ends as null on return, so the caller gets JSON in every case.
  base::Result<std::string> json = std::string("null");
  if (answer.kind == RenameAnswer::Kind::kPrepare) {
    json = MarshalJSON(PrepareRenameResult{
        RangeOf(answer.line, answer.start_character, answer.end_character), answer.placeholder});
  } else if (answer.kind == RenameAnswer::Kind::kEdit) {
    json = MarshalJSON(EditOf(answer));
  }
  return json ? *json : std::string("null");
}

// The handlers keep a reference to `projects`, which must outlive their registration in the
// server.
void RegisterRenameHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler("textDocument/prepareRename",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandlePrepareRename(s, projects, ctx, message);
                    });
  server.SetHandler("textDocument/rename",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleRename(s, projects, ctx, message);
                    });
}

}  // namespace phpq::lsp::session
