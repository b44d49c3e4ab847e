#pragma once

// TODO markers as the editor sees them: the answer to
// "phpQuenrix/discoverTodos", the workspace notification after a load, the
// file notification after each new parse, close or change on disk, and the
// "Open in TODOs" lenses on marker lines. The markers themselves are the
// scanner's (ScanTodos) and live in each workspace's marker store.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_store.h"
#include "lsp/projects/project_refresh.h"
#include "lsp/records.h"
#include "parsecache/parse_text.h"
#include "workspace/todo_scanner.h"
#include "workspace/workspace.h"

namespace phpq::lsp::projects {

class Projects;
using ProjectPtr = std::shared_ptr<workspace::Workspace>;

inline constexpr std::string_view kDiscoverTodosMethod = "phpQuenrix/discoverTodos";
inline constexpr std::string_view kWorkspaceTodosMethod = "phpQuenrix/workspaceTodos";
inline constexpr std::string_view kFileTodosMethod = "phpQuenrix/fileTodos";
inline constexpr std::string_view kRevealTodoCommand = "phpQuenrix.revealTodo";
inline constexpr std::string_view kOpenInTodosTitle = "Open in TODOs";
// Beside the PHP extension, the one more that takes part.
inline constexpr std::string_view kTodoTemplateExtension = ".phtml";
inline constexpr std::chrono::seconds kTodoPublishWait{30};

struct TodoEntry {
  std::string key;
  std::string marker;
  std::string message;
  std::string priority;  // left out when empty
  std::string context;   // left out when empty
  Range range;
};

struct FileTodos {
  std::string uri;
  std::vector<TodoEntry> todos;
};

// URI + "#" + the marker's key.
std::string TodoEntryKey(std::string_view uri, std::string_view marker_key);
// The path takes no part: another extension (the last element's text from
// its last ".", lower-cased; none without a "."), a dependency directory,
// or the built-in stubs below `stub_dir`.
bool SkipTodoPath(std::string_view path, std::string_view stub_dir);
// Lines from 0, UTF-16 characters of `text`; never empty (one character
// after the start at least); all zeros without a position.
Range MarkerRange(const std::optional<base::Position>& position, std::string_view text);
// A marker without a position (all zeros) is left out.
std::vector<TodoEntry> BuildTodoEntries(std::string_view uri,
                                        const std::vector<workspace::TodoItem>& markers,
                                        std::string_view text);
std::string FileTodosJson(const FileTodos& file);
std::string FileTodosListJson(const std::vector<FileTodos>& files);
// One lens per item: "Open in TODOs", the reveal command with the item's
// key, URI and range, the same as "data".
std::vector<CodeLens> TodoLenses(std::string_view uri, const std::vector<TodoEntry>& items);

// The operations over the server's projects; the notifications go through
// the projects' events.
class TodoDiscovery {
 public:
  TodoDiscovery(Projects& projects, DocumentStore& documents);
  ~TodoDiscovery();
  TodoDiscovery(const TodoDiscovery&) = delete;
  TodoDiscovery& operator=(const TodoDiscovery&) = delete;

  // The discoverTodos answer: every file with items once (the workspace
  // visited first, by root in byte order, and in it the path first in
  // byte order wins a path that differs only in case), sorted by
  // lower-cased URI.
  std::vector<FileTodos> DiscoverTodos();
  // The items of the closed files of one workspace; nothing is sent when
  // the guard is no longer current or the list is empty.
  void SendWorkspaceTodos(const ProjectPtr& project,
                          const std::optional<WorkspaceLoadGuard>& guard);
  // Sends now, and once more when the load finishes within `wait` unless
  // the workspace restored unchanged or its load had finished already. No
  // thread waits for it.
  void PublishWorkspaceTodos(const ProjectPtr& project, std::chrono::milliseconds wait,
                             std::optional<WorkspaceLoadGuard> guard);
  // After a new parse: the file's markers stored and sent.
  void RefreshFileTodos(const ProjectPtr& project, const std::string& path, const std::string& uri,
                        const parsecache::ParsedFilePtr& parsed);
  // After a close or a change on disk: the file read and parsed again. A
  // file gone (and not open) gets an empty stored list; a read or parse
  // error keeps the stored one; both send an empty notification.
  void RefreshFileTodosFromDisk(const ProjectPtr& project, const std::string& path,
                                const std::string& uri);
  std::vector<CodeLens> CachedTodoLenses(const ProjectPtr& project, const std::string& path);
  std::vector<CodeLens> FreshTodoLenses(const ProjectPtr& project, const std::string& path,
                                        const std::string& uri,
                                        const parsecache::ParsedFilePtr& parsed);

  // No publication starts after Stop.
  void Stop();

 private:
  struct Alive {
    std::mutex mu;
    bool stopped = false;
  };
  bool Skip(std::string_view path) const;
  std::string ReadText(const std::string& path) const;
  std::optional<FileTodos> ScanFileTodos(const ProjectPtr& project, const std::string& path,
                                         const std::string& uri,
                                         const parsecache::ParsedFilePtr& parsed, bool store);
  bool IsOpen(const std::string& path) const;
  bool Current(const std::optional<WorkspaceLoadGuard>& guard) const;
  void SendFile(const FileTodos& file);

  Projects& projects_;
  DocumentStore& documents_;
  const std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace phpq::lsp::projects
