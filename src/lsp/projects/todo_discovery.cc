#include "lsp/projects/todo_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <boost/json/parse.hpp>
#include <set>

#include "base/paths.h"
#include "base/sched/timers.h"
#include "base/text.h"
#include "json/writer.h"
#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"
#include "symbols/collect_file_symbols.h"

namespace phpq::lsp::projects {
namespace {

void WriteRange(json::Writer& w, const Range& r) {
  w.BeginObject();
  w.Key("start");
  w.BeginObject();
  w.Key("line");
  w.Int(r.start.line);
  w.Key("character");
  w.Int(r.start.character);
  w.EndObject();
  w.Key("end");
  w.BeginObject();
  w.Key("line");
  w.Int(r.end.line);
  w.Key("character");
  w.Int(r.end.character);
  w.EndObject();
  w.EndObject();
}

// `priority` and `context` are left out when empty; the other members are written even when they
// are.
void WriteFile(json::Writer& w, const FileTodos& file) {
  w.BeginObject();
  w.Key("uri");
  w.String(file.uri);
  w.Key("todos");
  w.BeginArray();
  for (const TodoEntry& e : file.todos) {
    w.BeginObject();
    w.Key("key");
    w.String(e.key);
    w.Key("marker");
    w.String(e.marker);
    w.Key("message");
    w.String(e.message);
    if (!e.priority.empty()) {
      w.Key("priority");
      w.String(e.priority);
    }
    if (!e.context.empty()) {
      w.Key("context");
      w.String(e.context);
    }
    w.Key("range");
    WriteRange(w, e.range);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// The key and range are those of the entry itself, so a lens refers to the same item that a file
// notification lists.
std::string RevealArgsJson(std::string_view uri, const TodoEntry& e) {
  json::Writer w;
  w.BeginObject();
  w.Key("key");
  w.String(e.key);
  w.Key("uri");
  w.String(uri);
  w.Key("range");
  WriteRange(w, e.range);
  w.EndObject();
  return w.Take();
}

// A default-constructed position stands for "no position".
bool HasPosition(const base::Position& p) { return p != base::Position{}; }

// Any stat failure counts as absent, and a directory counts as present.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string TodoEntryKey(std::string_view uri, std::string_view marker_key) {
  std::string out(uri);
  out += '#';
  out += marker_key;
  return out;
}

bool SkipTodoPath(std::string_view path, std::string_view stub_dir) {
  const size_t slash = path.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = last.find_last_of('.');
  // The extension keeps its dot and is lowercased, so "/a/B.PHP" gives ".php"; a name without a
  // dot gives an empty string and is skipped.
  const std::string ext =
      dot == std::string_view::npos ? std::string() : base::AsciiLowerText(last.substr(dot));
  if (ext != ".php" && ext != kTodoTemplateExtension) return true;
  if (IsVendorPath(path)) return true;
  if (!stub_dir.empty()) {
    const std::string dir = base::AsciiLowerText(base::CleanPath(stub_dir));
    const std::string lower = base::AsciiLowerText(base::CleanPath(path));
    // The added slash keeps siblings apart: with the stubs in "/x/stubs", "/x/stubs/a.php" is
    // skipped and "/x/stubs-old/a.php" is not.
    if (lower == dir || lower.starts_with(dir + "/")) return true;
  }
  return false;
}

// Converts a parser position, with lines counted from 1, to an editor range, with lines counted
// from 0 and columns in UTF-16 units. `text` must be the text the position was taken from, or the
// columns come out wrong.
Range MarkerRange(const std::optional<base::Position>& position, std::string_view text) {
  Range r;
  if (!position) return r;
  r.start.line = position->StartLine - 1;
  r.end.line = position->EndLine - 1;
  r.start.character = Utf16Column(text, position->StartPos);
  r.end.character = Utf16Column(text, position->EndPos);
  if (r.end.line < r.start.line ||
      (r.end.line == r.start.line && r.end.character <= r.start.character)) {
    r.end.line = r.start.line;
    r.end.character = r.start.character + 1;
  }
  return r;
}

// Keeps the order of the markers but drops those without a position, so a non-empty list can give
// an empty result. Callers therefore test the entries again.
std::vector<TodoEntry> BuildTodoEntries(std::string_view uri,
                                        const std::vector<workspace::TodoItem>& markers,
                                        std::string_view text) {
  std::vector<TodoEntry> out;
  out.reserve(markers.size());
  for (const workspace::TodoItem& m : markers) {
    if (!HasPosition(m.position)) continue;
    out.push_back({TodoEntryKey(uri, m.key), m.marker, m.message, m.priority, m.context,
                   MarkerRange(m.position, text)});
  }
  return out;
}

std::string FileTodosJson(const FileTodos& file) {
  json::Writer w;
  WriteFile(w, file);
  return w.Take();
}

std::string FileTodosListJson(const std::vector<FileTodos>& files) {
  json::Writer w;
  w.BeginArray();
  for (const FileTodos& f : files) WriteFile(w, f);
  w.EndArray();
  return w.Take();
}

std::vector<CodeLens> TodoLenses(std::string_view uri, const std::vector<TodoEntry>& items) {
  std::vector<CodeLens> out;
  out.reserve(items.size());
  for (const TodoEntry& e : items) {
    CodeLens lens;
    lens.range = e.range;
    const std::string args = RevealArgsJson(uri, e);
    boost::system::error_code ec;
    // The arguments are written once as JSON and parsed back into the value the command needs; the
    // same bytes become the lens data. If the parse fails, the lens still goes out with its title
    // and command but carries neither.
    boost::json::value parsed = boost::json::parse(args, ec);
    Command command;
    command.title = std::string(kOpenInTodosTitle);
    command.command = std::string(kRevealTodoCommand);
    if (!ec) command.arguments.push_back(std::move(parsed));
    lens.command = std::move(command);
    if (!ec) lens.data.bytes = args;
    out.push_back(std::move(lens));
  }
  return out;
}

// TodoDiscovery.

TodoDiscovery::TodoDiscovery(Projects& projects, DocumentStore& documents)
    : projects_(projects), documents_(documents) {}

TodoDiscovery::~TodoDiscovery() { Stop(); }

// Takes the same mutex that the index continuation holds while it checks `stopped` and queues its
// work. Once this returns, no continuation starts anything through this object.
void TodoDiscovery::Stop() {
  std::lock_guard lock(alive_->mu);
  alive_->stopped = true;
}

bool TodoDiscovery::Skip(std::string_view path) const {
  return SkipTodoPath(path, projects_.StubDirectory());
}

// A failed read gives an empty string, so callers can't tell it from an empty file.
std::string TodoDiscovery::ReadText(const std::string& path) const {
  auto text = documents_.ReadDocumentText(path);
  if (!text || !*text) return {};
  return **text;
}

// A document that is open with empty text counts as not open.
bool TodoDiscovery::IsOpen(const std::string& path) const {
  const std::optional<std::string> text = documents_.OpenTextCopy(path);
  return text && !text->empty();
}

// Without a guard the work is never superseded; with one, the refresher decides by root key and
// token.
bool TodoDiscovery::Current(const std::optional<WorkspaceLoadGuard>& guard) const {
  return !guard || projects_.refresher().IsRefreshCurrent(guard->root_key, guard->token);
}

void TodoDiscovery::SendFile(const FileTodos& file) {
  projects_.SendNotificationJson(kFileTodosMethod, FileTodosJson(file));
}

// Merges the lists of all registered projects, with each file listed once. Paths are compared
// without case, and the project that comes first by root supplies the file's markers.
std::vector<FileTodos> TodoDiscovery::DiscoverTodos() {
  std::vector<ProjectPtr> projects;
  projects_.registry().ForEach([&](const ProjectPtr& p) { projects.push_back(p); });
  // By root, so that which workspace wins a shared file is reproducible.
  std::ranges::sort(projects, {}, [](const ProjectPtr& p) { return p->ProjectRoot(); });
  std::vector<std::pair<std::string, FileTodos>> out;
  std::set<std::string> seen;
  for (const ProjectPtr& project : projects) {
    std::vector<std::pair<std::string, workspace::Workspace::TodoList>> files;
    for (auto& [path, list] : project->TodoMarkersSnapshot()) {
      files.emplace_back(base::CleanPath(path), list);
    }
    // Fixes the winner among paths that differ only in case: "/a/Foo.php" sorts before
    // "/a/foo.php", so the second is dropped.
    std::ranges::sort(files, {}, &decltype(files)::value_type::first);
    for (const auto& [path, list] : files) {
      if (Skip(path)) continue;
      // Claimed before the markers are looked at: an empty list claims too.
      if (!seen.insert(base::AsciiLowerText(path)).second) continue;
      if (!list || list->empty()) continue;
      const std::string uri = PathToUri(path);
      std::vector<TodoEntry> items = BuildTodoEntries(uri, *list, ReadText(path));
      if (items.empty()) continue;
      out.emplace_back(base::AsciiLowerText(uri), FileTodos{uri, std::move(items)});
    }
  }
  // Orders the result by lowercased URI across projects, so "a.php" comes before "B.php", which
  // plain byte order would reverse.
  std::ranges::stable_sort(out, {}, &decltype(out)::value_type::first);
  std::vector<FileTodos> result;
  result.reserve(out.size());
  for (auto& [key, file] : out) result.push_back(std::move(file));
  return result;
}

void TodoDiscovery::SendWorkspaceTodos(const ProjectPtr& project,
                                       const std::optional<WorkspaceLoadGuard>& guard) {
  if (!project) return;
  const auto snapshot = project->TodoMarkersSnapshot();
  if (snapshot.empty()) return;
  std::vector<std::pair<std::string, workspace::Workspace::TodoList>> files;
  for (const auto& [path, list] : snapshot) {
    std::string cleaned = base::CleanPath(path);
    if (!Skip(cleaned)) files.emplace_back(std::move(cleaned), list);
  }
  std::ranges::sort(files, {}, &decltype(files)::value_type::first);
  std::vector<FileTodos> out;
  for (const auto& [path, list] : files) {
    // Open documents get file notifications of their own.
    if (IsOpen(path) || !list || list->empty()) continue;
    const std::string uri = PathToUri(path);
    std::vector<TodoEntry> items = BuildTodoEntries(uri, *list, ReadText(path));
    if (!items.empty()) out.push_back({uri, std::move(items)});
  }
  // Checked after the files were read, since a newer load may have replaced this one meanwhile. An
  // empty result sends nothing.
  if (!Current(guard) || out.empty()) return;
  projects_.SendNotificationJson(kWorkspaceTodosMethod, FileTodosListJson(out));
}

// Sends what is known now, then at most once more if the index finishes within `wait`.
void TodoDiscovery::PublishWorkspaceTodos(const ProjectPtr& project, std::chrono::milliseconds wait,
                                          std::optional<WorkspaceLoadGuard> guard) {
  if (!project || projects_.stop_token().stop_requested() || !Current(guard)) return;
  // A load that had finished before this send changes no marker after it:
  // a second notification would repeat the first.
  const bool finished = project->IndexDone()->Fired();
  SendWorkspaceTodos(project, guard);
  if (project->IsIndexUpToDate() || finished) return;
  // Once more when the load finishes: a continuation of the signal, and a
  // timer that ends the wait.
  struct Once {
    // Set by whichever comes first, the timer or the signal; the other then does nothing.
    std::atomic<bool> over{false};
    std::atomic<base::Timers::Id> timer{0};
  };
  auto once = std::make_shared<Once>();
  const std::shared_ptr<base::Timers> timers = base::ProcessTimers();
  once->timer = timers->After(wait, [once] { once->over.store(true); });
  // Held weakly so that the pending continuation does not keep a closed project alive.
  std::weak_ptr<workspace::Workspace> weak = project;
  project->IndexDone()->Then([this, alive = alive_, once, timers, weak,
                              guard = std::move(guard)](base::Signal::WaitResult result) mutable {
    // True here means the timer has already ended the wait. Otherwise the exchange claims the
    // send, and the timer is no longer needed.
    if (once->over.exchange(true)) return;
    timers->Cancel(once->timer.load());
    if (result != base::Signal::WaitResult::kFired) return;
    // `alive` is the continuation's own reference, so the mutex can be locked even when this
    // object is gone. `this` and `projects_` may be touched only after `stopped` was found false
    // under the lock.
    std::lock_guard lock(alive->mu);
    if (alive->stopped) return;
    projects_.RunBackground([this, weak, guard = std::move(guard)] {
      const ProjectPtr p = weak.lock();
      if (p && !projects_.stop_token().stop_requested()) SendWorkspaceTodos(p, guard);
    });
  });
}

// Gives nullopt both for an unusable parse and for a file with nothing to show. With `store`, the
// project's list is replaced even by an empty one, but an unusable parse leaves it untouched.
std::optional<FileTodos> TodoDiscovery::ScanFileTodos(const ProjectPtr& project,
                                                      const std::string& path,
                                                      const std::string& uri,
                                                      const parsecache::ParsedFilePtr& parsed,
                                                      bool store) {
  if (!parsed || !parsed->root || !parsed->text) return std::nullopt;
  const std::vector<symbols::SymbolPtr> decls =
      symbols::CollectSharedFileSymbols(path, parsed->root);
  std::vector<workspace::TodoItem> markers =
      workspace::ScanTodos(parsed->root, *parsed->text, decls);
  std::vector<TodoEntry> items =
      markers.empty() ? std::vector<TodoEntry>{} : BuildTodoEntries(uri, markers, *parsed->text);
  // Must follow the building of the entries, because the markers are moved away here.
  if (store && project) project->SetTodoMarkers(path, std::move(markers));
  if (items.empty()) return std::nullopt;
  return FileTodos{uri, std::move(items)};
}

void TodoDiscovery::RefreshFileTodos(const ProjectPtr& project, const std::string& path,
                                     const std::string& uri,
                                     const parsecache::ParsedFilePtr& parsed) {
  if (!project || Skip(path)) return;
  const std::string file = base::AbsoluteCleanPath(path);
  if (std::optional<FileTodos> found = ScanFileTodos(project, file, uri, parsed, true)) {
    SendFile(*found);
    return;
  }
  // Needed because the scan stores nothing when the parse was unusable.
  project->SetTodoMarkers(file, {});
  SendFile({uri, {}});
}

void TodoDiscovery::RefreshFileTodosFromDisk(const ProjectPtr& project, const std::string& path,
                                             const std::string& uri) {
  if (!project || Skip(path)) return;
  const std::string file = base::AbsoluteCleanPath(path);
  // A file missing from disk but open in the editor still has text to scan, so it is not treated
  // as gone.
  if (!Exists(file) && !IsOpen(file)) {
    // Gone: its markers go too, or the next discovery lists them again.
    project->SetTodoMarkers(file, {});
    SendFile({uri, {}});
    return;
  }
  auto text = documents_.ReadDocumentText(file);
  if (!text || !*text) {
    SendFile({uri, {}});
    return;
  }
  parsecache::ParseOptions options;
  // Parses under the project's own PHP version, as the same source can be tokenised differently
  // under another.
  options.version = project->LexerPHPVersion();
  const parsecache::ParsedFilePtr parsed = parsecache::ParseText(*text, options);
  if (!parsed) {
    SendFile({uri, {}});
    return;
  }
  RefreshFileTodos(project, file, uri, parsed);
}

// Uses the stored markers without parsing; a file the project has no list for gets no lenses.
std::vector<CodeLens> TodoDiscovery::CachedTodoLenses(const ProjectPtr& project,
                                                      const std::string& path) {
  if (!project || Skip(path)) return {};
  const std::string file = base::AbsoluteCleanPath(path);
  auto [markers, known] = project->TodoMarkersOf(file);
  if (!known || markers.empty()) return {};
  const std::string uri = PathToUri(file);
  std::vector<TodoEntry> items = BuildTodoEntries(uri, markers, ReadText(file));
  if (items.empty()) return {};
  return TodoLenses(uri, items);
}

// Scans the given parse without storing, so asking for lenses leaves the project's lists as they
// were.
std::vector<CodeLens> TodoDiscovery::FreshTodoLenses(const ProjectPtr& project,
                                                     const std::string& path,
                                                     const std::string& uri,
                                                     const parsecache::ParsedFilePtr& parsed) {
  if (!project || Skip(path) || !parsed || !parsed->root) return {};
  std::optional<FileTodos> found =
      ScanFileTodos(project, base::AbsoluteCleanPath(path), uri, parsed, false);
  if (!found) return {};
  return TodoLenses(uri, found->todos);
}

}  // namespace phpq::lsp::projects
