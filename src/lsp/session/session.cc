#include "lsp/session/session.h"

#include "lsp/handlers.h"
#include "lsp/log.h"
#include "lsp/marshal.h"
#include "lsp/projects/project_rules.h"
#include "lsp/session/document_handlers.h"
#include "lsp/session/navigation_handlers.h"
#include "lsp/startup.h"
#include "typecache/stale_caches.h"

namespace phpq::lsp {
namespace {

// The initialization options the projects read; the core reads its own.
struct DiagnosticsOptions {
  std::optional<bool> enable_vendor;
  std::optional<bool> enable_vendor_for_open_files;
};
#define PHPQ_LSP_SESSION_DIAGNOSTICS_FIELDS(X) \
  X(enable_vendor, "enableVendor", kWhenSet)   \
  X(enable_vendor_for_open_files, "enableVendorForOpenFiles", kWhenSet)
struct ProjectOptions {
  int64_t cache_max_age_days = 0;
  DiagnosticsOptions diagnostics;
};
#define PHPQ_LSP_SESSION_PROJECT_FIELDS(X)           \
  X(cache_max_age_days, "cacheMaxAgeDays", kWhenSet) \
  X(diagnostics, "diagnostics", kWhenSet)

PHPQ_LSP_DECLARE_CODEC(DiagnosticsOptions)
PHPQ_LSP_DECLARE_CODEC(ProjectOptions)
PHPQ_LSP_DEFINE_CODEC(DiagnosticsOptions, PHPQ_LSP_SESSION_DIAGNOSTICS_FIELDS, true)
PHPQ_LSP_DEFINE_CODEC(ProjectOptions, PHPQ_LSP_SESSION_PROJECT_FIELDS, true)

// Caches older than this many days go, unless the editor says otherwise.
constexpr int kDefaultCacheMaxAgeDays = 30;

}  // namespace

namespace session {

void ServerEvents::SendIndexingState(const projects::IndexingState& state) {
  (void)server_.conn().SendNotificationJson(std::string(projects::kIndexingStateMethod),
                                            projects::IndexingStateJson(state));
}

void Initialize(Server& server, projects::Projects& projects, const RequestContext&,
                const Message& message) {
  const std::optional<InitializeParams> params = AcceptInitialize(server, message);
  if (!params) return;
  ProjectOptions options;
  if (!params->initialization_options.empty()) {
    (void)UnmarshalJSON(params->initialization_options.bytes, &options);
  }
  projects.SetExtensionPath(server.client().extension_path);
  projects.SetVendorDiagnostics(options.diagnostics.enable_vendor.value_or(false),
                                options.diagnostics.enable_vendor_for_open_files.value_or(false));

  const int days = options.cache_max_age_days > 0 ? static_cast<int>(options.cache_max_age_days)
                                                  : kDefaultCacheMaxAgeDays;
  projects.RunBackground([days] {
    if (auto failed = typecache::CleanStaleCaches(days)) {
      Log().warn("pruning old caches: {}", failed->message);
    }
  });

  const std::vector<std::string> folders = server.WorkspaceFolders();
  projects.SetWorkspaceFolders(folders);
  std::vector<projects::ProjectPtr> kept;
  if (!folders.empty()) {
    for (const std::string& root : projects::ExpandProjectRoots(folders)) {
      auto opened = projects.registry().GetOrCreate(
          root, projects.project_settings().PhpVersionForRoot(root));
      if (opened.workspace) {
        kept.push_back(std::move(opened.workspace));
      } else if (opened.error) {
        Log().warn("opening the project {}: {}", root, opened.error->message);
      }
    }
  }
  SendInitializeResult(server, message);
  if (kept.empty()) return;
  auto reporter = projects.NewIndexingProgress(projects::kModeWorkspace,
                                               static_cast<int64_t>(kept.size()), ReleaseMemory);
  for (const projects::ProjectPtr& project : kept) projects.StartProject(project, reporter);
}

void RegisterSessionHandlers(Server& server, projects::Projects& projects) {
  InstallDocumentPublisher(server, projects);
  server.SetHandler("initialize",
                    [&projects](Server& s, const RequestContext& ctx, const Message& message) {
                      Initialize(s, projects, ctx, message);
                    });
  RegisterNavigationHandlers(server, projects);
}

}  // namespace session
}  // namespace phpq::lsp
