/*
 * Handles what concerns the session as a whole: start-up, changes of folders and configuration,
 * the workspace commands and the registration of the handlers. Initialize stores the settings,
 * opens the projects, replies and only then starts indexing; later notifications adjust the same
 * registry of projects. The functions share the Session, with its server, settings, projects and
 * two refresh hooks. RegisterSessionHandlers fills the hooks that are unset and binds handlers to
 * the session by reference, so the session must outlive them.
 */
#include "lsp/session/session.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <set>

#include "base/paths.h"
#include "lsp/diagnostics/workspace_diagnostics.h"
#include "lsp/document_paths.h"
#include "lsp/env_settings.h"
#include "lsp/handlers.h"
#include "lsp/log.h"
#include "lsp/marshal.h"
#include "lsp/projects/project_refresh.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/todo_discovery.h"
#include "lsp/session/assist_handlers.h"
#include "lsp/session/code_action_handlers.h"
#include "lsp/session/completion_handlers.h"
#include "lsp/session/document_handlers.h"
#include "lsp/session/formatting_handlers.h"
#include "lsp/session/hover_handlers.h"
#include "lsp/session/navigation_handlers.h"
#include "lsp/session/rename_handlers.h"
#include "lsp/session/semantic_tokens_handlers.h"
#include "lsp/session/workspace_tool_handlers.h"
#include "lsp/startup.h"
#include "typecache/stale_caches.h"

namespace phpq::lsp::session {
namespace {

// `path` is `dir` or lies below it, by cleaned paths.
bool InDir(std::string_view path, std::string_view dir) { return projects::SameOrUnder(path, dir); }

// False for an empty set: once the last folder is gone, nothing counts as still covered.
bool InAnyDir(std::string_view path, const std::set<std::string>& dirs) {
  return std::ranges::any_of(dirs, [&](const std::string& dir) { return InDir(path, dir); });
}

std::string FolderPath(const std::string& uri) { return base::CleanPath(UriToPath(uri)); }

// The stored settings handed to the projects and their open workspaces.
void ApplyToProjects(Session& session) {
  const settings::SettingsPtr s = session.state.settings().Current();
  session.projects.SetVendorDiagnostics(s->diagnostics_enable_vendor,
                                        s->diagnostics_enable_vendor_for_open_files);
}

void SetShortOpenTagEverywhere(Session& session, bool on) {
  session.projects.registry().ForEach(
      [on](const projects::ProjectPtr& project) { project->FileCache().SetShortOpenTag(on); });
}

// The projects of the roots, opened (not started).
std::vector<projects::ProjectPtr> OpenProjects(Session& session,
                                               const std::vector<std::string>& folders) {
  projects::Projects& projects = session.projects;
  std::vector<projects::ProjectPtr> kept;
  if (folders.empty()) return kept;
  // One folder can expand to several roots. A root that fails to open is logged and skipped, so
  // the result can be shorter than the list of roots, or empty.
  for (const std::string& root : projects::ExpandProjectRoots(folders)) {
    auto opened =
        projects.registry().GetOrCreate(root, projects.project_settings().PhpVersionForRoot(root));
    if (opened.workspace) {
      kept.push_back(std::move(opened.workspace));
    } else if (opened.error) {
      Log().warn("opening the project {}: {}", root, opened.error->message);
    }
  }
  return kept;
}

// Starts the projects under one indexing session of the workspace.
void StartProjects(Session& session, const std::vector<projects::ProjectPtr>& kept) {
  // Without projects no indexing session is announced. Otherwise its total is the number of
  // projects that did open: three roots with one failure give 2.
  if (kept.empty()) return;
  auto reporter = session.projects.NewIndexingProgress(
      projects::kModeWorkspace, static_cast<int64_t>(kept.size()), ReleaseMemory);
  for (const projects::ProjectPtr& project : kept) session.projects.StartProject(project, reporter);
}

// The editor drops the files' TODO items: one workspace TODO notification
// with an empty list per file.
void SendEmptyTodos(Server& server, const std::set<std::string>& paths) {
  std::vector<projects::FileTodos> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) files.push_back({PathToUri(path), {}});
  (void)server.conn().SendNotificationJson(std::string(projects::kWorkspaceTodosMethod),
                                           projects::FileTodosListJson(files));
}

// Closes what a removed folder held: its projects not inside a folder that
// stays, and what was shown for its documents.
void RemoveFolder(Session& session, const std::string& path) {
  Server& server = session.server;
  projects::Projects& projects = session.projects;
  // The server and the projects both get the shortened list before anything closes, and
  // `remaining` below is taken from that same list.
  std::vector<std::string> folders = server.WorkspaceFolders();
  std::erase(folders, path);
  server.SetWorkspaceFolders(folders);
  projects.SetWorkspaceFolders(folders);
  const std::set<std::string> remaining(folders.begin(), folders.end());

  // Collected first and closed afterwards, so that the registry is not changed while ForEach walks
  // it.
  std::vector<projects::ProjectPtr> closing;
  projects.registry().ForEach([&](const projects::ProjectPtr& project) {
    const std::string root = base::CleanPath(project->ProjectRoot());
    // When /a is removed and /a/b stays, a project at /a/lib closes but one at /a/b/x is kept.
    // When /a/b is removed and /a stays, nothing closes.
    if (InDir(root, path) && !InAnyDir(root, remaining)) closing.push_back(project);
  });
  std::set<std::string> diagnostics, todos;
  for (const projects::ProjectPtr& project : closing) {
    // The snapshots are taken before the project closes; they tell which files have something on
    // screen that must be cleared.
    for (const auto& [file, list] : project->DiagnosticsSnapshot()) diagnostics.insert(file);
    for (const auto& [file, list] : project->TodoMarkersSnapshot()) todos.insert(file);
    if (auto err = projects.registry().Close(project->ProjectRoot())) {
      Log().warn("closing the project {}: {}", project->ProjectRoot(), err->message);
    }
  }
  for (const std::string& key : server.documents().OpenKeys()) {
    const std::string cleaned = base::CleanPath(key);
    // Open documents follow the same rule as projects. They are added even if no snapshot named
    // them, as they may lie under the folder without belonging to a closed project.
    if (!InDir(cleaned, path) || InAnyDir(cleaned, remaining)) continue;
    // The store is asked with its own key, not with the cleaned path used for comparing.
    server.documents().ForgetProjectRoot(key);
    diagnostics.insert(key);
    todos.insert(key);
  }
  // A file that a project still open diagnosed too (an outer project's
  // nested one) shows that project's list again rather than none.
  std::vector<projects::ProjectPtr> staying;
  // Gathered after the closing loop, so the projects just closed do not supply lists again.
  projects.registry().ForEach(
      [&](const projects::ProjectPtr& project) { staying.push_back(project); });
  for (const std::string& file : diagnostics) {
    std::vector<diagnostics::DocumentDiagnostic> shown;
    // The first project that has a stored list wins, even if that list is empty. If none has one,
    // `shown` stays empty, and publishing an empty list removes the file's diagnostics from the
    // editor.
    for (const projects::ProjectPtr& project : staying) {
      auto [stored, has] = project->DiagnosticsOf(file);
      if (!has) continue;
      for (const typecache::CachedDiagnostic& d : stored) {
        shown.push_back(diagnostics::FromCached(d));
      }
      break;
    }
    PublishDiagnostics(server, PathToUri(file), shown);
  }
  // Files that a remaining project still tracks are taken out, as the empty lists sent below would
  // wipe items that are still valid.
  std::erase_if(todos, [&](const std::string& file) {
    return std::ranges::any_of(staying, [&](const projects::ProjectPtr& project) {
      return project->TodoMarkersOf(file).second;
    });
  });
  if (!todos.empty()) SendEmptyTodos(server, todos);
}

void ReindexWorkspace(Session& session, const RequestContext& ctx, const Message& message);

void RestartSessionProfile(Session& session, const Message& message) {
  const RawProfile raw = StartRawProfile();
  const bool activity = session.server.StartSessionProfile();
  json::Writer w;
  w.BeginObject();
  w.Key("supported");
  w.Bool(false);
  w.Key("rawStarted");
  w.Bool(false);
  w.Key("activityStarted");
  w.Bool(activity);
  w.Key("durationMs");
  w.Int(raw.duration_ms);
  // The key is left out when there is no prefix, so a reader of the result must treat it as
  // optional.
  if (!raw.prefix.empty()) {
    w.Key("prefix");
    w.String(raw.prefix);
  }
  w.EndObject();
  (void)session.server.conn().SendResultJson(message.id, w.Take());
}

// The roots a reindex rebuilds: the projects of the folders, and any open
// project outside them; open projects below a root that is rebuilt close.
std::vector<std::string> ReindexRoots(Session& session) {
  std::vector<std::string> roots = projects::ExpandProjectRoots(session.server.WorkspaceFolders());
  std::set<std::string> seen(roots.begin(), roots.end());
  // A copy, because `roots` grows during the walk. Nesting is judged against the folders' roots
  // only, so the outcome does not depend on the order in which projects are visited.
  const std::vector<std::string> workspace_roots = roots;
  std::vector<std::string> closing;
  session.projects.registry().ForEach([&](const projects::ProjectPtr& project) {
    const std::string root = base::CleanPath(project->ProjectRoot());
    if (seen.contains(root)) return;
    // With the folder root /w, an open project at /w/sub is closed, while one at /x is added to
    // the roots.
    const bool nested = std::ranges::any_of(
        workspace_roots, [&](const std::string& r) { return root != r && InDir(root, r); });
    if (nested) {
      closing.push_back(project->ProjectRoot());
    } else {
      seen.insert(root);
      roots.push_back(root);
    }
  });
  for (const std::string& root : closing) {
    if (auto err = session.projects.registry().Close(root)) {
      Log().warn("closing the project {}: {}", root, err->message);
    }
  }
  // `seen` has kept duplicates out; sorting makes the order of the refreshes independent of the
  // registry's order.
  std::sort(roots.begin(), roots.end());
  return roots;
}

// Roots whose refresh has finished, handed over by the signals'
// continuations; room for every root, so none waits once the request left.
struct FinishedRoots {
  std::mutex mu;
  std::condition_variable_any cv;
  std::deque<std::string> roots;
};

void ReindexWorkspace(Session& session, const RequestContext& ctx, const Message& message) {
  projects::Projects& projects = session.projects;
  const std::vector<std::string> roots = ReindexRoots(session);
  session.state.settings().ResetProjectCaches(roots.size());
  // Each root is opened, given its version and reset by its forced
  // refresh, once a first pass still running has ended: two passes of a
  // project never overlap.
  auto reporter = projects.NewIndexingProgress(projects::kModeReindex,
                                               static_cast<int64_t>(roots.size()), ReleaseMemory);
  // Shared ownership is needed: after a cancelled request this function returns while refreshes
  // may still run, and their continuations then write here.
  auto finished = std::make_shared<FinishedRoots>();
  for (const std::string& root : roots) {
    std::shared_ptr<base::Signal> signal =
        session.full_refresh ? session.full_refresh(root) : nullptr;
    // The wait result is ignored, so a root counts as finished however its signal ended.
    auto forward = [finished, root](base::Signal::WaitResult) {
      {
        // The lock's scope ends before the notify, so the woken thread does not run into a mutex
        // that is still held.
        std::lock_guard lock(finished->mu);
        finished->roots.push_back(root);
      }
      finished->cv.notify_all();
    };
    if (signal) {
      signal->Then(std::move(forward));
    } else {
      // Without a signal there is nothing to wait for, but the root must still be queued: the loop
      // below expects one entry per root and would otherwise wait until cancelled.
      forward(base::Signal::WaitResult::kFired);
    }
  }
  // Takes exactly one entry per root, in the order they finish rather than the order they were
  // started. With no roots the loop is skipped and the reply goes out at once.
  for (size_t received = 0; received < roots.size(); ++received) {
    std::string root;
    {
      std::unique_lock lock(finished->mu);
      // The wait returns the predicate's value, so false means that a stop was requested and the
      // queue is empty. A root already queued is still taken after a stop.
      if (!finished->cv.wait(lock, ctx.stop, [&] { return !finished->roots.empty(); })) {
        // Released before the reply is sent, so that continuations of other roots are not held up
        // by it.
        lock.unlock();
        // If this call has not replied, the next one does, so a stopped request still gets its
        // answer. The refreshes already started are not stopped here.
        if (!session.server.ReplyIfCancelled(ctx, message.id)) {
          session.server.SendRequestCancelled(message.id);
        }
        return;
      }
      root = std::move(finished->roots.front());
      finished->roots.pop_front();
    }
    if (reporter) reporter->Step(root);
  }
  (void)session.server.conn().SendResult(message.id, std::nullopt);
}

}  // namespace

void ServerEvents::SendIndexingState(const projects::IndexingState& state) {
  (void)server_.conn().SendNotificationJson(std::string(projects::kIndexingStateMethod),
                                            projects::IndexingStateJson(state));
}

void ServerEvents::SendNotification(std::string_view method, std::string params) {
  (void)server_.conn().SendNotificationJson(std::string(method), std::move(params));
}

// This and the next two methods ask their source on each call and keep no copy of the answer here.
std::string StoredProjectSettings::PhpVersionForRoot(std::string_view root) {
  return store_.PhpVersionFor(root);
}

std::shared_ptr<symbols::SymbolIndex> StoredProjectSettings::BuiltinsFor(std::string_view version) {
  return builtins_.BuiltinsFor(version);
}

std::vector<std::string> StoredProjectSettings::IncludePathsFor(std::string_view root) {
  return store_.IncludePathsFor(root);
}

void Initialize(Session& session, const RequestContext&, const Message& message) {
  Server& server = session.server;
  projects::Projects& projects = session.projects;
  const std::optional<InitializeParams> params =
      AcceptInitialize(server, message, [&](const InitializeParams& p) {
        // The options must be stored first, because the lines below read the resulting settings
        // back and pass them on to the projects.
        ApplyInitializationOptions(
            session.state, p.initialization_options.bytes,
            p.capabilities.text_document.completion.completion_item.label_details_support);
        const settings::SettingsPtr s = session.state.settings().Current();
        projects.SetExtensionPath(s->extension_path);
        // Only this implementation takes a stub directory; any other is left as it is. The
        // directory is read after the extension path has been set.
        if (auto* stored = dynamic_cast<StoredProjectSettings*>(&projects.project_settings())) {
          stored->SetStubDirectory(projects.StubDirectory());
        }
        ApplyToProjects(session);
        SetShortOpenTagEverywhere(session, s->short_open_tag);
      });
  // No params means the request was not accepted: no project is opened and no result is sent from
  // here.
  if (!params) return;

  // Copied into a plain integer, so the background task depends on neither the session nor the
  // settings object.
  const int days = static_cast<int>(session.state.settings().Current()->cache_max_age_days);
  projects.RunBackground([days] {
    if (auto failed = typecache::CleanStaleCaches(days)) {
      Log().warn("pruning old caches: {}", failed->message);
    }
  });

  const std::vector<std::string> folders = server.WorkspaceFolders();
  projects.SetWorkspaceFolders(folders);
  const std::vector<projects::ProjectPtr> kept = OpenProjects(session, folders);
  // The reply must precede StartProjects: indexing sends its own notifications, and the protocol
  // bars a server from sending most messages before the initialize result.
  SendInitializeResult(server, message);
  StartProjects(session, kept);
}

void DidChangeWorkspaceFolders(Session& session, const RequestContext&, const Message& message) {
  DidChangeWorkspaceFoldersParams params;
  // A notification has no id to answer, so params that do not decode are dropped without a reply.
  if (DecodeParams(&message, &params)) return;
  // Removals run before additions, so a folder named in both lists is closed and then opened anew.
  for (const WorkspaceFolder& folder : params.event.removed) {
    const std::string path = FolderPath(folder.uri);
    if (!path.empty()) RemoveFolder(session, path);
  }
  std::vector<std::string> added;
  for (const WorkspaceFolder& folder : params.event.added) {
    const std::string path = FolderPath(folder.uri);
    // The list is read again for each folder, which also catches repeats within one event: with /a
    // present, adding /a, /b and /b opens /b once.
    std::vector<std::string> folders = session.server.WorkspaceFolders();
    if (path.empty() || std::ranges::find(folders, path) != folders.end()) continue;
    folders.push_back(path);
    session.server.SetWorkspaceFolders(folders);
    session.projects.SetWorkspaceFolders(folders);
    added.push_back(path);
  }
  // Only the new folders are opened; if none was new, both calls do nothing.
  StartProjects(session, OpenProjects(session, added));
}

void DidChangeConfiguration(Session& session, const RequestContext&, const Message& message) {
  struct Params {
    // Kept as raw JSON, because ApplyConfiguration does the parsing of the settings themselves.
    RawJson settings;
  } params;
  {
    json::Reader r(message.params.bytes);
    ReadCtx c(r);
    ReadObject(c, true, [&](std::string_view key, bool exact) {
      if (!KeyMatches(key, "settings", exact)) return false;
      ReadField(c, params.settings);
      return true;
    });
    if (r.error()) {
      // The precision cuts the logged params to 200 characters, so a large configuration does not
      // flood the log.
      Log().warn("configuration: {} in {:.200}", r.error()->ToError().message,
                 message.params.bytes);
      return;
    }
  }
  // A message without settings leaves the current ones in force.
  if (params.settings.empty()) return;
  auto changes = ApplyConfiguration(session.state, params.settings.bytes);
  if (!changes) {
    Log().warn("{} in {:.200}", changes.error().message, message.params.bytes);
    return;
  }
  projects::Projects& projects = session.projects;
  // These two steps run after every accepted configuration, whatever the change flags say; the
  // flags only decide on the costlier work below.
  ApplyToProjects(session);
  const settings::SettingsPtr s = session.state.settings().Current();
  SetShortOpenTagEverywhere(session, s->short_open_tag);

  // The copied pointers keep the projects alive for the loops and tasks below, even if one is
  // closed meanwhile.
  std::vector<projects::ProjectPtr> open;
  projects.registry().ForEach([&](const projects::ProjectPtr& p) { open.push_back(p); });
  // What loads runs on the projects' tasks: the reader never waits for it.
  if (changes->include_paths_changed) {
    for (const projects::ProjectPtr& project : open) {
      // `project` is captured by value, so each task owns a reference to its project, while
      // `projects` itself must outlive the tasks.
      projects.RunBackground([&projects, project] {
        projects.ApplyProjectSymbols(
            project, projects.project_settings().PhpVersionForRoot(project->ProjectRoot()));
      });
    }
  }
  // A set, so that a project touched by both an extension change and a version change is scheduled
  // once.
  std::set<std::string> refresh;
  if (changes->extensions_changed) {
    for (const projects::ProjectPtr& project : open) refresh.insert(project->ProjectRoot());
  }
  if (changes->version_given) {
    for (const projects::ProjectPtr& project : open) {
      // Only a real difference counts: a project running as 8.1 whose settings still resolve to
      // 8.1 is left alone, while one that now resolves to 8.3 is refreshed.
      if (projects.project_settings().PhpVersionForRoot(project->ProjectRoot()) !=
          project->PHPVersion()) {
        refresh.insert(project->ProjectRoot());
      }
    }
  }
  if (session.schedule_refresh) {
    for (const std::string& root : refresh) session.schedule_refresh(root);
  }
  if (changes->diagnostics_changed || changes->open_files_changed) {
    projects.RunBackground([&projects] {
      // The vendor settings are applied first, so that the refresh of the open documents already
      // works with them.
      projects.ReapplyVendorSettings();
      projects.RefreshOpenDocuments(nullptr, nullptr);
    });
  }
}

void ExecuteCommand(Session& session, const RequestContext& ctx, const Message& message) {
  ExecuteCommandParams params;
  if (auto err = DecodeParams(&message, &params)) {
    (void)session.server.conn().SendError(message.id, kInvalidParams, err->message);
    return;
  }
  // Each branch sends its own reply, so nothing may be sent after the chain; an unknown command is
  // answered as a method that was not found.
  if (params.command == kReindexWorkspaceCommand) {
    ReindexWorkspace(session, ctx, message);
  } else if (params.command == kRestartSessionProfileCommand) {
    RestartSessionProfile(session, message);
  } else {
    (void)session.server.conn().SendError(message.id, kMethodNotFound,
                                          "unknown command: " + params.command);
  }
}

void RegisterSessionHandlers(Session& session) {
  Server& server = session.server;
  // Adapts a function taking the Session to the server's handler signature. The function pointer
  // is captured by value, as `fn` is gone once `bind` returns; the server passed in is ignored in
  // favour of session.server.
  const auto bind = [&session](void (*fn)(Session&, const RequestContext&, const Message&)) {
    return [&session, fn](Server&, const RequestContext& ctx, const Message& message) {
      fn(session, ctx, message);
    };
  };
  projects::Projects& projects = session.projects;
  // A hook that is already set is kept, so a caller with its own must assign it before this call.
  if (!session.full_refresh) {
    session.full_refresh = [&projects](const std::string& root) {
      // The signal returned here is what ReindexWorkspace waits on; the scheduling hook below
      // returns nothing, so configuration changes do not wait for their refreshes.
      return projects.refresher().StartProjectRefresh(root, /*wait=*/true, /*force=*/true);
    };
  }
  if (!session.schedule_refresh) {
    session.schedule_refresh = [&projects](const std::string& root) {
      projects.refresher().ScheduleProjectRefresh(root);
    };
  }
  RegisterDocumentHandlers(server, projects, &session.state.settings());
  server.SetHandler("initialize", bind(Initialize));
  server.SetHandler("workspace/didChangeWorkspaceFolders", bind(DidChangeWorkspaceFolders));
  server.SetHandler("workspace/didChangeConfiguration", bind(DidChangeConfiguration));
  server.SetHandler("workspace/executeCommand", bind(ExecuteCommand));
  server.SetHandler(std::string(projects::kDiscoverTodosMethod),
                    [&projects](Server& s, const RequestContext&, const Message& m) {
                      (void)s.conn().SendResultJson(
                          m.id, projects::FileTodosListJson(projects.todos().DiscoverTodos()));
                    });
  RegisterNavigationHandlers(server, projects);
  RegisterRenameHandlers(server, projects);
  RegisterCodeActionHandlers(server, projects);
  RegisterSemanticTokensHandlers(server, projects);
  RegisterHoverHandlers(server, projects, &session.state.settings());
  RegisterCompletionHandlers(server, projects);
  RegisterAssistHandlers(server, projects);
  RegisterWorkspaceToolHandlers(server, projects);
  RegisterFormattingHandlers(server, projects, session.state.formatting());
}

}  // namespace phpq::lsp::session
