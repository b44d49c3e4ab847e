/*
 * Answers completion, prepare-rename, rename and references requests when their document is a
 * template. Each handler asks TemplatePathOf first and returns false for other documents, so the
 * caller can go on with its own answer. For a template it decodes the full parameters, reads the
 * text from the server's documents, turns the line and character into an offset in that text and
 * leaves the real work to the formatting functions. A true return means the request is settled, so
 * the caller must not answer it again.
 */
#include "lsp/session/template_handlers.h"

#include "base/paths.h"
#include "lsp/document_paths.h"
#include "lsp/formatting/formatting_texts.h"
#include "lsp/formatting/front_texts.h"
#include "lsp/formatting/template_completion.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/formatting/template_rename.h"
#include "lsp/marshal.h"
#include "lsp/params.h"
#include "lsp/rpc_conn.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::session {
namespace {

// The request's document path when it is a template; empty otherwise.
std::string TemplatePathOf(Server& server, const Message& message, bool language_only) {
  // Parameters that do not decode give an empty path and send no error, so to the handlers they
  // look like a document that is no template, and the caller deals with the message.
  DocumentParams params;
  if (DecodeParams(&message, &params)) return {};
  const std::string path = UriToPath(params.text_document.uri);
  const std::string language = server.documents().LanguageIdOf(path);
  // Completion passes true and goes by the language id alone. The other handlers pass false, which
  // lets the path count as well.
  if (language_only ? language == formatting::kTessaryLanguageId
                    : formatting::IsTemplateDocument(language, path)) {
    return path;
  }
  return {};
}

// Sends the error reply itself on failure. The handlers that use it therefore return true after a
// false result, because returning false would invite the caller to answer the same id a second
// time.
template <class Params>
bool Decode(Server& server, const Message& message, Params* params) {
  if (auto err = DecodeParams(&message, params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return false;
  }
  return true;
}

// A failed read and a read that holds no text both become nullopt. A text that is present but
// empty still counts as a value, and the result is a copy owned by the caller.
std::optional<std::string> ReadText(Server& server, const std::string& path) {
  auto text = server.documents().ReadDocumentText(path);
  if (!text || !*text) return std::nullopt;
  return std::string(**text);
}

}  // namespace

bool AnswerTemplateCompletion(Server& server, projects::Projects& projects,
                              const RequestContext& ctx, const Message& message) {
  const std::string path = TemplatePathOf(server, message, true);
  if (path.empty()) return false;
  TextDocumentPositionParams params;
  if (!Decode(server, message, &params)) return true;
  CompletionList list;
  // Set before the read, so a document whose text is missing gets an empty list instead of an
  // unset one.
  list.items.emplace();
  if (const std::optional<std::string> text = ReadText(server, path)) {
    // Kept in a local until the call is done, since the request carries only the raw pointer.
    const projects::ProjectPtr project = projects.ProjectFor(path);
    formatting::TemplateCompletionRequest request;
    request.workspace = project.get();
    request.path = path;
    request.text = *text;
    // The offset belongs to exactly this copy of the text, so both must come from the same read.
    request.offset = OffsetAt(*text, params.position.line, params.position.character);
    request.position = params.position;
    request.label_details = server.client().label_details_support;
    list.items = formatting::TemplateCompletion(request);
  }
  // Tested after the work and right before the send, so a request cancelled meanwhile does not get
  // a result as well.
  if (server.ReplyIfCancelled(ctx, message.id)) return true;
  (void)server.conn().SendResult(message.id, list);
  return true;
}

bool AnswerTemplatePrepareRename(Server& server, projects::Projects& projects,
                                 const Message& message) {
  const std::string path = TemplatePathOf(server, message, false);
  if (path.empty()) return false;
  TextDocumentPositionParams params;
  if (!Decode(server, message, &params)) return true;
  const std::optional<std::string> text = ReadText(server, path);
  // Missing text is answered with null, while a readable template without a name at the position
  // gets the kRenameRefused error below.
  if (!text) {
    (void)server.conn().SendResultJson(message.id, "null");
    return true;
  }
  const projects::ProjectPtr project = projects.ProjectFor(path);
  const std::optional<formatting::TemplatePrepareResult> result = formatting::PrepareTemplateRename(
      project.get(), base::AbsoluteCleanPath(path), *text,
      OffsetAt(*text, params.position.line, params.position.character));
  if (!result) {
    (void)server.conn().SendError(message.id, kRenameRefused,
                                  std::string(formatting::kTemplateRenameRefusal));
    return true;
  }
  // Of the reply shapes the protocol allows, this is the one with a range and a placeholder, the
  // text the editor first shows in its rename box.
  boost::json::object range{
      {"start", {{"line", result->range.start.line}, {"character", result->range.start.character}}},
      {"end", {{"line", result->range.end.line}, {"character", result->range.end.character}}}};
  (void)server.conn().SendResult(
      message.id, boost::json::value(boost::json::object{{"range", std::move(range)},
                                                         {"placeholder", result->placeholder}}));
  return true;
}

bool AnswerTemplateRename(Server& server, projects::Projects& projects, const Message& message) {
  const std::string path = TemplatePathOf(server, message, false);
  if (path.empty()) return false;
  RenameParams params;
  if (!Decode(server, message, &params)) return true;
  // Stays empty when the text is missing and when TemplateRename gives no edit. Both cases end in
  // the same null reply, not in an error.
  std::optional<WorkspaceEdit> edit;
  if (const std::optional<std::string> text = ReadText(server, path)) {
    const projects::ProjectPtr project = projects.ProjectFor(path);
    // The callback reads other files the same way as the current one and gives nullopt for a file
    // without text. It borrows the server by reference, so it is meant for use during this call
    // only.
    edit = formatting::TemplateRename(
        project.get(), base::AbsoluteCleanPath(path), *text,
        OffsetAt(*text, params.position.line, params.position.character), params.new_name,
        [&server](const std::string& file) { return ReadText(server, file); });
  }
  if (!edit) {
    (void)server.conn().SendResultJson(message.id, "null");
    return true;
  }
  (void)server.conn().SendResult(message.id, *edit);
  return true;
}

bool AnswerTemplateReferences(Server& server, projects::Projects& projects,
                              const Message& message) {
  const std::string path = TemplatePathOf(server, message, false);
  if (path.empty()) return false;
  ReferenceParams params;
  // Unlike the handlers above, this one sends no error here: every early return is false and
  // leaves the reply to the caller.
  if (DecodeParams(&message, &params)) return false;
  const std::optional<std::string> text = ReadText(server, path);
  if (!text) return false;
  const projects::ProjectPtr project = projects.ProjectFor(path);
  const std::optional<std::vector<Location>> found = formatting::TemplateReferences(
      project.get(), base::AbsoluteCleanPath(path), *text,
      OffsetAt(*text, params.position.line, params.position.character),
      params.context.include_declaration,
      [&server](const std::string& file) { return ReadText(server, file); });
  // No value hands the request back, but an empty vector is an answer and goes out as an empty
  // array.
  if (!found) return false;
  boost::json::array list;
  for (const Location& l : *found) {
    const auto at = [](const Position& p) {
      return boost::json::object{{"line", p.line}, {"character", p.character}};
    };
    list.push_back(boost::json::object{
        {"uri", l.uri},
        {"range", boost::json::object{{"start", at(l.range.start)}, {"end", at(l.range.end)}}}});
  }
  (void)server.conn().SendResult(message.id, boost::json::value(std::move(list)));
  return true;
}

}  // namespace phpq::lsp::session
