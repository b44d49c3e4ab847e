/*
 * Serves two requests of the server's own, one listing the tests of all projects and one returning
 * the edit that organises a document's imports, and notifies the editor when the tests of a file
 * change. Both notification routes pass through updates.Next, which decides whether there is
 * something to tell, and then through Send. RefreshFileTests fetches the parse from the project's
 * file cache and hands it to PublishFileTests, which callers with a parse at hand use directly.
 */
#include "lsp/session/workspace_tool_handlers.h"

#include "base/paths.h"
#include "lsp/document_paths.h"
#include "lsp/log.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/navigation/organize_imports_request.h"
#include "lsp/params.h"
#include "lsp/rpc_conn.h"

namespace phpq::lsp::session {
namespace {

constexpr std::string_view kDiscoverTestsMethod = "phpQuenrix/discoverTests";
constexpr std::string_view kOrganizeImportsMethod = "phpQuenrix/organizeImports";

void HandleDiscoverTests(Server& server, projects::Projects& projects, const Message& message) {
  const std::string json = navigation::TestFilesJson(navigation::DiscoverAllTests(projects));
  (void)server.conn().SendResultJson(message.id, json);
}

void HandleOrganizeImports(Server& server, projects::Projects& projects, const RequestContext& ctx,
                           const Message& message) {
  DocumentParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  // The environment only points to the projects and documents, and it carries the stop state of
  // this request into the lookups.
  const lookups::LookupEnv env{&projects, &server.documents(), ctx.stop};
  const WorkspaceEdit edit =
      navigation::OrganizeDocumentImports(env, UriToPath(params.text_document.uri));
  (void)server.conn().SendResult(message.id, edit);
}

void Send(Server& server, const std::optional<workspace::FileTests>& tests) {
  // No value means there is nothing to report. A value whose list is empty is still sent, since it
  // tells the editor to drop the tests it shows.
  if (!tests) return;
  // A notification has no id to answer with an error, so a failed send is only logged.
  if (auto failed = server.conn().SendNotificationJson(std::string(navigation::kTestsChangedMethod),
                                                       navigation::TestFileJson(*tests))) {
    Log().warn("sending the tests of {}: {}", tests->uri, failed->message);
  }
}

}  // namespace

void PublishFileTests(Server& server, navigation::TestUpdates& updates, projects::Project* project,
                      const std::string& path, const std::string& uri,
                      const parsecache::ParsedFile& parsed) {
  // Returns before updates.Next, so updates never hears of an excluded path or of a file without a
  // project.
  if (project == nullptr || navigation::IsExcludedTestPath(path)) return;
  Send(server, updates.Next(path, uri, navigation::FileTestsOf(*project, path, uri, parsed.root)));
}

void RefreshFileTests(Server& server, navigation::TestUpdates& updates, projects::Project* project,
                      const std::string& path, const std::string& uri) {
  if (project == nullptr || navigation::IsExcludedTestPath(path)) return;
  // The cache, the deletion and the publishing below all use this one spelling of the path.
  const std::string file = base::AbsoluteCleanPath(path);
  auto parsed = project->FileCache().GetParse(file, project->LexerPHPVersion());
  if (!parsed) {
    // A deleted file holds no tests; any other failure changes nothing.
    if (parsed.error().NotFound()) Send(server, updates.Next(file, uri, std::nullopt));
    return;
  }
  // A lookup can succeed and still hold no parse. Nothing is sent then, and the tests reported
  // earlier stand.
  if (!*parsed) return;
  PublishFileTests(server, updates, project, file, uri, **parsed);
}

// The handlers keep a reference to projects, so it must outlive their registration. The server
// reaches them as an argument on each call.
void RegisterWorkspaceToolHandlers(Server& server, projects::Projects& projects) {
  server.SetHandler(std::string(kDiscoverTestsMethod),
                    [&projects](Server& s, const RequestContext&, const Message& message) {
                      HandleDiscoverTests(s, projects, message);
                    });
  server.SetHandler(std::string(kOrganizeImportsMethod),
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      HandleOrganizeImports(s, projects, ctx, message);
                    });
}

}  // namespace phpq::lsp::session
