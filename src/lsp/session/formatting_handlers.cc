/*
 * Answers five formatting requests with text edits. The three protocol requests decode their
 * params, let Prepare gather the project, the stored text and the settings, and then call the
 * formatter. The two HTML requests share HandleHtml, which takes the text from the request, needs
 * no project and applies the request's own configuration blocks to the settings. Each request gets
 * one reply: an error, a cancellation or a list of edits, which may be empty. One Formatting
 * object, shared by the handlers, holds the sources the settings are built from.
 */
#include "lsp/session/formatting_handlers.h"

#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>

#include "base/paths.h"
#include "format/formatconfig/document_settings.h"
#include "format/formatconfig/formatting_config.h"
#include "format/formatconfig/formatting_store.h"
#include "lexer/php_version.h"
#include "lsp/document_paths.h"
#include "lsp/formatting/formatting.h"
#include "lsp/marshal.h"
#include "lsp/params.h"
#include "lsp/rpc_conn.h"
#include "workspace/workspace.h"

namespace phpq::lsp::session {
namespace {

namespace json = boost::json;
namespace fmt = ::phpq::lsp::formatting;

// The version of PHP assumed when nothing else names one.
constexpr std::string_view kFallbackPhpVersion = "8.5";

// What the settings builder asks of the projects.
class ProjectsForFormatting final : public format::FormatProjects {
 public:
  explicit ProjectsForFormatting(projects::Projects& projects) : projects_(projects) {}
  // Nullopt means no project was found for the path, which the settings builder can tell apart
  // from a project whose option is off.
  std::optional<bool> ProjectShortOpenTags(std::string_view path) override {
    const projects::ProjectPtr project = projects_.PreferredProjectFor(path);
    if (!project) return std::nullopt;
    return project->ParserOption();
  }
  std::string ProjectRootFor(std::string_view path) override {
    return projects_.ProjectRootFor(path);
  }

 private:
  projects::Projects& projects_;
};

// The settings sources of every request; lives as long as the handlers.
struct Formatting {
  // Both arguments are kept by reference and sources wraps the same projects, so projects and
  // store must outlive this object and the handlers sharing it.
  Formatting(projects::Projects& p, format::FormattingStore& s)
      : projects(p), store(s), sources(p) {}
  projects::Projects& projects;
  format::FormattingStore& store;
  ProjectsForFormatting sources;

  // The context lives for this call only and borrows the store, the shared EditorConfig cache and
  // sources. Tab size and the choice of spaces come from the request, so they can differ between
  // two calls for the same path.
  format::DocumentFormatSettings Settings(std::string_view path, const FormattingOptions& o) {
    format::FormatContext context{&store, &format::SharedEditorConfigCache(), &sources};
    return format::BuildFormatSettings(context, path, o.tab_size, o.insert_spaces);
  }
  // The project's language level, else the configured version of the
  // file's root, else the newest.
  int PhpVersionForPath(std::string_view path) {
    // A project found for the path decides alone; the configured version is not looked at then.
    if (const projects::ProjectPtr project = projects.ProjectFor(path)) {
      return project->LexerPHPVersion();
    }
    std::string version =
        projects.project_settings().PhpVersionForRoot(projects.ProjectRootFor(path));
    // An empty string means nothing is configured for the root, so "8.5" goes to LanguageLevel. A
    // configured "8.1" would go there unchanged.
    if (version.empty()) version = std::string(kFallbackPhpVersion);
    return lexer::LanguageLevel(version);
  }
};

// An empty vector goes out as [], a valid result meaning there is nothing to change; the handlers
// use it when they have nothing to format. In each edit the end position is exclusive: a range
// from 2:0 to 2:4 with an empty newText deletes the first four characters of the line numbered 2,
// counted from zero.
void SendEdits(Server& server, const Message& message, const std::vector<fmt::Edit>& edits) {
  json::array list;
  for (const fmt::Edit& e : edits) {
    list.push_back(json::object{
        {"range",
         json::object{
             {"start", json::object{{"line", e.start.line}, {"character", e.start.character}}},
             {"end", json::object{{"line", e.end.line}, {"character", e.end.character}}}}},
        {"newText", e.new_text}});
  }
  (void)server.conn().SendResultJson(message.id, json::serialize(list));
}

// Sends the one reply of a request whose formatter has run.
void Answer(Server& server, const RequestContext& ctx, const Message& message,
            const fmt::Answer& answer) {
  // The stop token is tested beside the answer's own flag because a stop can be requested after
  // the formatter has returned. Edits for a cancelled request are dropped, and so is the warning.
  if (answer.cancelled || ctx.stop.stop_requested()) {
    server.SendRequestCancelled(message.id);
    return;
  }
  // A notification has no id and does not count as the reply, so the edits must still follow, even
  // when the list is empty.
  if (!answer.warning.empty()) {
    (void)server.conn().SendNotificationJson(
        std::string(kShowMessageMethod),
        json::serialize(json::object{{"type", kWarningMessageType}, {"message", answer.warning}}));
  }
  SendEdits(server, message, answer.edits);
}

// This is the reply to the request; a caller must return afterwards without sending another.
void BadParams(Server& server, const Message& message, const std::string& why) {
  (void)server.conn().SendError(message.id, kInvalidParams, why);
}

// The text of the document, the project holding it and its settings: what
// the three protocol requests share. None when the project or the text is
// missing (the answer is then an empty list).
struct Prepared {
  // Not null once Prepare has succeeded; DocumentOf dereferences it without a test.
  std::shared_ptr<const std::string> text;
  std::string path;
  // Holds the settings and layout that DocumentOf hands out as raw pointers, so it may be reset
  // only after the formatter has returned.
  format::DocumentFormatSettings settings;
  int version = 0;
};
// Sends no reply itself: on nullopt the caller still has to answer.
std::optional<Prepared> Prepare(Formatting& f, Server& server, std::string_view uri,
                                const FormattingOptions& options) {
  Prepared p;
  p.path = UriToPath(uri);
  // The project comes first, so a file outside the projects is not formatted even when its text
  // could be read.
  const projects::ProjectPtr project = f.projects.ProjectFor(p.path);
  if (!project) return std::nullopt;
  auto text = server.documents().ReadDocumentText(p.path);
  // The read can give nothing at all or a null pointer, and both end here. The test is for missing
  // text, not for empty text.
  if (!text || !*text) return std::nullopt;
  p.text = *text;
  p.version = project->LexerPHPVersion();
  p.settings = f.Settings(p.path, options);
  return p;
}

// Settings, layout and stop token go in as raw pointers, so both p and ctx must stay alive and
// unchanged while the document is in use.
fmt::Document DocumentOf(const Prepared& p, const RequestContext& ctx) {
  return {*p.text,  p.path, p.version, p.settings.settings.get(), p.settings.layout.get(),
          &ctx.stop};
}

// Line and character pass over unchanged; no conversion to a byte offset happens here.
fmt::Place PlaceOf(const Position& p) { return {p.line, p.character}; }

// On failure the error reply has already been sent, so a caller that gets nullopt just returns.
template <class Params>
std::optional<Params> Decode(Server& server, const Message& message) {
  Params params;
  if (auto err = DecodeParams(&message, &params)) {
    BadParams(server, message, err->message);
    return std::nullopt;
  }
  return params;
}

void HandleFormatting(Formatting& f, Server& server, const RequestContext& ctx,
                      const Message& message) {
  auto params = Decode<DocumentFormattingParams>(server, message);
  if (!params) return;
  std::optional<Prepared> p = Prepare(f, server, params->text_document.uri, params->options);
  if (!p) return SendEdits(server, message, {});
  // The answer is used after the settings are reset, so it must hold its edits itself and not
  // point into them.
  const fmt::Answer answer = fmt::FormatDocument(DocumentOf(*p, ctx));
  p->settings = {};  // the record goes back before the answer
  Answer(server, ctx, message, answer);
}

void HandleRangeFormatting(Formatting& f, Server& server, const RequestContext& ctx,
                           const Message& message) {
  auto params = Decode<DocumentRangeFormattingParams>(server, message);
  if (!params) return;
  std::optional<Prepared> p = Prepare(f, server, params->text_document.uri, params->options);
  if (!p) return SendEdits(server, message, {});
  // The range is passed as the editor sent it, without clamping to the document here.
  const fmt::Answer answer = fmt::FormatRange(DocumentOf(*p, ctx), PlaceOf(params->range.start),
                                              PlaceOf(params->range.end));
  p->settings = {};
  Answer(server, ctx, message, answer);
}

void HandleOnTypeFormatting(Formatting& f, Server& server, const RequestContext& ctx,
                            const Message& message) {
  auto params = Decode<DocumentOnTypeFormattingParams>(server, message);
  if (!params) return;
  std::optional<Prepared> p = Prepare(f, server, params->text_document.uri, params->options);
  if (!p) return SendEdits(server, message, {});
  // Only the document goes in; the rest of the decoded params, beyond the document and the
  // options, plays no part in the call.
  const fmt::Answer answer = fmt::FormatOnType(DocumentOf(*p, ctx));
  p->settings = {};
  Answer(server, ctx, message, answer);
}

// The HTML requests' params, read by hand: the text travels with them, and
// the html, js and css blocks are the configuration's own.
struct HtmlParams {
  std::string uri;
  std::string text;
  // Options the request leaves out keep the defaults of FormattingOptions.
  FormattingOptions options;
  // Filled only when ReadHtmlParams is called with with_range.
  std::optional<Range> range;
  fmt::HtmlRequestBlocks blocks;
};

// Returns the error text, or nullopt on success, which is the reverse of Decode. After an error,
// out may be partly filled and should not be used.
std::optional<std::string> ReadHtmlParams(const Message& message, bool with_range,
                                          HtmlParams* out) {
  // With an error code passed in, malformed JSON comes back as a message for the editor instead of
  // an exception.
  boost::system::error_code ec;
  json::value v = json::parse(message.params.bytes, ec);
  if (ec) return "params: " + ec.message();
  const json::object* o = v.if_object();
  if (o == nullptr) return std::string("params: expected an object");
  // Lets null through, so a missing key and a value of the wrong type both come out as null and
  // need one test.
  auto str = [](const json::value* x) -> const json::string* {
    return x != nullptr ? x->if_string() : nullptr;
  };
  const json::value* doc = o->if_contains("textDocument");
  const json::string* uri =
      doc != nullptr && doc->is_object() ? str(doc->as_object().if_contains("uri")) : nullptr;
  if (uri == nullptr) return std::string("params.textDocument.uri: expected a string");
  out->uri = std::string(*uri);
  const json::string* text = str(o->if_contains("text"));
  if (text == nullptr) return std::string("params.text: expected a string");
  out->text = std::string(*text);
  // A missing or null languageId leaves the field as it is, while any other value that is not a
  // string, such as 5, fails the request.
  if (const json::value* lang = o->if_contains("languageId"); lang && !lang->is_null()) {
    if (!lang->is_string()) return std::string("params.languageId: expected a string");
    out->blocks.language_id = std::string(lang->as_string());
  }
  // Options are read leniently: a missing or mistyped one is skipped without an error. With
  // {"tabSize": 2, "insertSpaces": "yes"} the tab size becomes 2 and insert_spaces keeps its
  // default.
  if (const json::value* opts = o->if_contains("options"); opts && opts->is_object()) {
    const json::object& oo = opts->as_object();
    if (const json::value* t = oo.if_contains("tabSize"); t && t->is_number()) {
      out->options.tab_size = t->to_number<int64_t>();
    }
    if (const json::value* s = oo.if_contains("insertSpaces"); s && s->is_bool()) {
      out->options.insert_spaces = s->get_bool();
    }
  }
  if (with_range) {
    const json::value* r = o->if_contains("range");
    Range range;
    // The range is turned back into text so that the protocol's own decoder can check it.
    // UnmarshalJSON gives a true value on failure, so a missing and an undecodable range end in
    // the same error.
    if (r == nullptr || UnmarshalJSON(json::serialize(*r), &range)) {
      return std::string("params.range: expected a range");
    }
    out->range = range;
  }
  // Only these three keys reach the configuration decoder, which keeps the document's uri, text
  // and options out of it. An absent key is left out and not added as null.
  json::object blocks;
  for (const char* key : {"html", "js", "css"}) {
    if (const json::value* b = o->if_contains(key)) blocks[key] = *b;
  }
  auto config = format::DecodeFormattingConfig(blocks);
  if (!config) return "params." + config.error().message;
  out->blocks.html = config->html;
  out->blocks.js = config->js;
  out->blocks.css = config->css;
  return std::nullopt;
}

// Prepare is not used: the text comes from the request, and the path serves only to find settings
// and a PHP version. A file without a project can therefore be formatted.
void HandleHtml(Formatting& f, Server& server, const RequestContext& ctx, const Message& message,
                bool ranged) {
  HtmlParams params;
  if (auto err = ReadHtmlParams(message, ranged, &params)) return BadParams(server, message, *err);
  const std::string path = UriToPath(params.uri);
  format::DocumentFormatSettings settings = f.Settings(path, params.options);
  // The request's blocks are applied to the same settings object the formatter reads, so this must
  // come before the formatting. A false result ends the request with no edits.
  if (!fmt::ApplyHtmlRequest(*settings.settings, params.blocks)) {
    return SendEdits(server, message, {});
  }
  // The document borrows from settings and ctx, so both must last until the formatter returns.
  const fmt::Document doc{
      params.text,           path,     f.PhpVersionForPath(path), settings.settings.get(),
      settings.layout.get(), &ctx.stop};
  // The range can be dereferenced untested, because ReadHtmlParams fails a ranged request that has
  // none.
  const fmt::Answer answer =
      ranged ? fmt::FormatHtmlRange(doc, PlaceOf(params.range->start), PlaceOf(params.range->end))
             : fmt::FormatHtml(doc);
  // From here on the raw pointers in doc must not be used.
  settings = {};
  Answer(server, ctx, message, answer);
}

}  // namespace

void RegisterFormattingHandlers(Server& server, projects::Projects& projects,
                                format::FormattingStore& store) {
  // Each handler copies this pointer, so the object lives until the last of the handlers is gone.
  auto f = std::make_shared<Formatting>(projects, store);
  server.SetHandler("textDocument/formatting",
                    [f](Server& s, const RequestContext& ctx, const Message& m) {
                      HandleFormatting(*f, s, ctx, m);
                    });
  server.SetHandler("textDocument/rangeFormatting",
                    [f](Server& s, const RequestContext& ctx, const Message& m) {
                      HandleRangeFormatting(*f, s, ctx, m);
                    });
  server.SetHandler("textDocument/onTypeFormatting",
                    [f](Server& s, const RequestContext& ctx, const Message& m) {
                      HandleOnTypeFormatting(*f, s, ctx, m);
                    });
  // The two HTML methods differ only in the last argument, which makes the range required and
  // picks the formatter.
  server.SetHandler("phpQuenrix/htmlFormatting",
                    [f](Server& s, const RequestContext& ctx, const Message& m) {
                      HandleHtml(*f, s, ctx, m, false);
                    });
  server.SetHandler("phpQuenrix/htmlRangeFormatting",
                    [f](Server& s, const RequestContext& ctx, const Message& m) {
                      HandleHtml(*f, s, ctx, m, true);
                    });
}

}  // namespace phpq::lsp::session
