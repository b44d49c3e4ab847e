// TODO discovery over workspaces whose marker stores the tests fill: the
// discoverTodos answer, the two notifications and the lenses.

#include "lsp/projects/todo_discovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "lsp/document_paths.h"
#include "lsp/projects/projects.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::projects {
namespace {

namespace fs = std::filesystem;

// Keeps each notification as its method, a space and its parameters in one string. Indexing states
// are dropped, so the number of entries is the number of notifications.
class RecordingEvents final : public ProjectEvents {
 public:
  void SendIndexingState(const IndexingState&) override {}
  void SendNotification(std::string_view method, std::string params) override {
    std::lock_guard lock(mu);
    sent.push_back(std::string(method) + " " + params);
  }
  std::vector<std::string> Sent() {
    std::lock_guard lock(mu);
    return sent;
  }
  std::mutex mu;
  std::vector<std::string> sent;
};

workspace::TodoItem Marker(std::string key, int line, int start, int end) {
  workspace::TodoItem m;
  m.key = std::move(key);
  m.marker = "TODO";
  m.message = "fix";
  m.position = {line, line, start, end};
  return m;
}

class TodoDiscoveryTest : public ::testing::Test {
 protected:
  TodoDiscoveryTest()
      : root_((fs::temp_directory_path() / ("todos-" + std::to_string(::getpid()))).string()) {
    // A directory left behind under the same process id would bring its old files and cache into
    // this test, so it is removed first. The cache path is set here too, before any test opens a
    // workspace.
    fs::remove_all(root_);
    fs::create_directories(root_ + "/a");
    fs::create_directories(root_ + "/b");
    ::setenv("PHPQUENRIX_CACHE_DIR", (root_ + "/cache").c_str(), 1);
  }
  // Background work may still use files and the cache under root_, so it is stopped, awaited and
  // its projects closed before the directory goes.
  ~TodoDiscoveryTest() override {
    projects_.Stop();
    projects_.Join();
    projects_.CloseAll();
    fs::remove_all(root_);
  }
  // The workspace is opened but not started, so its marker store holds just what the test puts
  // there.
  ProjectPtr Open(const std::string& dir) {
    return projects_.registry().GetOrCreate(root_ + "/" + dir, "8.2").workspace;
  }
  // The temporary stream is closed at the end of its statement, so the text is on disk when the
  // path is returned.
  std::string Write(const std::string& rel, const std::string& text) {
    const std::string path = root_ + "/" + rel;
    std::ofstream(path) << text;
    return path;
  }
  std::string Json(const std::vector<FileTodos>& files) { return FileTodosListJson(files); }

  std::string root_;
  DocumentStore documents_;
  RecordingEvents events_;
  // Stands last because it is built from documents_ and events_, which must exist before it and
  // outlive it.
  Projects projects_{documents_, &events_};
};

TEST_F(TodoDiscoveryTest, EachFileOnceFirstWorkspaceAndFirstPathWin) {
  const ProjectPtr a = Open("a");
  const ProjectPtr b = Open("b");
  const std::string shared = Write("a/S.php", "<?php // TODO fix\n");
  a->SetTodoMarkers(shared, {Marker("k1", 1, 9, 13)});
  b->SetTodoMarkers(shared, {Marker("k2", 1, 9, 13)});
  // Case variants: upper case sorts first and wins, though its list is empty.
  a->SetTodoMarkers(root_ + "/a/C.php", {});
  a->SetTodoMarkers(root_ + "/a/c.php", {Marker("k3", 1, 9, 13)});
  const std::vector<FileTodos> found = projects_.todos().DiscoverTodos();
  // Four lists were stored and one entry comes out. b's list for S.php loses as a whole and is not
  // merged in, c.php loses to C.php, and C.php has no items to show.
  ASSERT_EQ(found.size(), 1u) << Json(found);
  EXPECT_EQ(found[0].uri, PathToUri(shared));
  ASSERT_EQ(found[0].todos.size(), 1u);
  // The marker's own key is prefixed with the document URI, which keeps equal keys of different
  // files apart.
  EXPECT_EQ(found[0].todos[0].key, PathToUri(shared) + "#k1");
  EXPECT_EQ(found[0].todos[0].range.start.character, 9);
  EXPECT_EQ(found[0].todos[0].range.end.character, 13);
}

TEST_F(TodoDiscoveryTest, NoWorkspaceOrNoItemsIsAnEmptyArray) {
  EXPECT_EQ(Json(projects_.todos().DiscoverTodos()), "[]");
  EXPECT_EQ(FileTodosJson({"file:///x.php", {}}), R"({"uri":"file:///x.php","todos":[]})");
}

TEST_F(TodoDiscoveryTest, MarkerRangesCountUtf16AndAreNeverEmpty) {
  // "😀" is four bytes, two UTF-16 units.
  const std::string text = "<?php\n// \xF0\x9F\x98\x80 TODO x\n";
  const Range wide = MarkerRange(base::Position{2, 2, 14, 18}, text);
  EXPECT_EQ(wide.start.line, 1);
  EXPECT_EQ(wide.start.character, 6);
  EXPECT_EQ(wide.end.character, 10);
  // A marker of no width is stretched by one character, here from 6 to 7, so that the editor has
  // something to show.
  const Range point = MarkerRange(base::Position{2, 2, 14, 14}, text);
  EXPECT_EQ(point.end.line, 1);
  EXPECT_EQ(point.end.character, point.start.character + 1);
  // Without a position there is nothing to stretch, and the end stays at character 0.
  const Range none = MarkerRange(std::nullopt, text);
  EXPECT_EQ(none.end.character, 0);
}

TEST_F(TodoDiscoveryTest, WhichPathsTakePart) {
  struct Case {
    const char* path;
    bool skipped;
  };
  // The extension decides, in either case of letters, and it is taken from the file name alone:
  // the dots in /p.d and /p.php belong to directories, so Makefile and README below them are still
  // skipped.
  const Case cases[] = {
      {"/p/A.php", false},         {"/p/A.PHP", false},           {"/p/view.phtml", false},
      {"/p/Makefile", true},       {"/p.d/Makefile", true},       {"/p.php/README", true},
      {"/p/vendor/x/A.php", true}, {"/p/stubs/core/A.php", true}, {"/p/A.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SkipTodoPath(c.path, "/p/stubs"), c.skipped) << c.path;
}

TEST_F(TodoDiscoveryTest, OpenDocumentInDiscoveryButNotInTheWorkspaceNotification) {
  const ProjectPtr a = Open("a");
  const std::string open = Write("a/Open.php", "<?php // TODO one\n");
  const std::string closed = Write("a/Closed.php", "<?php // TODO two\n");
  a->SetTodoMarkers(open, {Marker("o", 1, 9, 13)});
  a->SetTodoMarkers(closed, {Marker("c", 1, 9, 13)});
  // This makes the file an open document, which is the one difference between the two files.
  // Discovery lists both; the workspace notification leaves the open one out.
  documents_.StoreOpenText(open, "<?php // TODO one\n");
  EXPECT_EQ(projects_.todos().DiscoverTodos().size(), 2u);
  projects_.todos().SendWorkspaceTodos(a, std::nullopt);
  const std::vector<std::string> sent = events_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with(std::string(kWorkspaceTodosMethod) + " [")) << sent[0];
  EXPECT_NE(sent[0].find(PathToUri(closed)), std::string::npos);
  EXPECT_EQ(sent[0].find(PathToUri(open)), std::string::npos);
}

TEST_F(TodoDiscoveryTest, OneNotificationWhenRestoredOrLoadedTwoOtherwise) {
  const ProjectPtr a = Open("a");
  a->SetTodoMarkers(Write("a/T.php", "<?php // TODO\n"), {Marker("t", 1, 9, 13)});
  // An index marked as up to date has nothing more to come, so a single notification is enough.
  a->SetIndexUpToDate(true);
  projects_.todos().PublishWorkspaceTodos(a, kTodoPublishWait, std::nullopt);
  EXPECT_EQ(events_.Sent().size(), 1u);
  // Not restored, the load still running: once now, once when it finishes.
  a->SetIndexUpToDate(false);
  projects_.todos().PublishWorkspaceTodos(a, kTodoPublishWait, std::nullopt);
  EXPECT_EQ(events_.Sent().size(), 2u);
  // This is the event the second publication waits for. Join comes after it, because the
  // background task can then run to its end: 2 + 1 makes 3.
  a->MarkIndexDone();
  // The second one runs on a background task, which Join waits for.
  projects_.Join();
  EXPECT_EQ(events_.Sent().size(), 3u);
  // The load over before the publication: once.
  projects_.todos().PublishWorkspaceTodos(a, kTodoPublishWait, std::nullopt);
  projects_.Join();
  EXPECT_EQ(events_.Sent().size(), 4u);
}

TEST_F(TodoDiscoveryTest, AStaleGuardSendsNothing) {
  const ProjectPtr a = Open("a");
  a->SetTodoMarkers(Write("a/T.php", "<?php // TODO\n"), {Marker("t", 1, 9, 13)});
  // The guard does not match the workspace's current load, so nothing is sent although a marker is
  // stored. Results of a load that has been replaced are kept from the editor this way.
  projects_.todos().SendWorkspaceTodos(a, WorkspaceLoadGuard{"nowhere", 7});
  EXPECT_TRUE(events_.Sent().empty());
}

TEST_F(TodoDiscoveryTest, RefreshStoresAndSendsAndADeletedFileLosesItsMarkers) {
  const ProjectPtr a = Open("a");
  const std::string path = Write("a/R.php", "<?php\n// TODO: later\nfunction f() {}\n");
  // One call does three things that the test checks: it scans the file, stores the markers in the
  // workspace and notifies the editor.
  projects_.todos().RefreshFileTodosFromDisk(a, path, PathToUri(path));
  // The second value tells whether a list was ever stored, which an empty list alone could not
  // show.
  auto [markers, known] = a->TodoMarkersOf(path);
  ASSERT_TRUE(known);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(projects_.todos().CachedTodoLenses(a, path).size(), 1u);
  // Gone from disk and not open: the stored list empties, so the next
  // discovery does not list it again.
  fs::remove(path);
  projects_.todos().RefreshFileTodosFromDisk(a, path, PathToUri(path));
  EXPECT_TRUE(a->TodoMarkersOf(path).first.empty());
  EXPECT_TRUE(projects_.todos().DiscoverTodos().empty());
  const std::vector<std::string> sent = events_.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].starts_with(std::string(kFileTodosMethod) + " {")) << sent[0];
  // The empty list is sent explicitly, since the editor would otherwise go on showing the markers
  // of the deleted file.
  EXPECT_EQ(sent[1],
            std::string(kFileTodosMethod) + " {\"uri\":\"" + PathToUri(path) + "\",\"todos\":[]}");
}

TEST_F(TodoDiscoveryTest, LensesOpenInTodos) {
  const ProjectPtr a = Open("a");
  const std::string path = Write("a/L.php", "<?php\n// TODO: lens\n");
  // The lenses come from this parse and not from a stored list, so the text here has to agree with
  // the file written above.
  auto parsed = parsecache::ParseText(std::string("<?php\n// TODO: lens\n"));
  const std::vector<CodeLens> lenses =
      projects_.todos().FreshTodoLenses(a, path, PathToUri(path), parsed);
  ASSERT_EQ(lenses.size(), 1u);
  ASSERT_TRUE(lenses[0].command.has_value());
  EXPECT_EQ(lenses[0].command->title, kOpenInTodosTitle);
  EXPECT_EQ(lenses[0].command->command, kRevealTodoCommand);
  EXPECT_EQ(lenses[0].range.start.line, 1);
  // The data is kept as raw JSON bytes, so the member is looked for as text.
  EXPECT_NE(lenses[0].data.bytes.find("\"uri\":\"" + PathToUri(path) + "\""), std::string::npos);
  // Nothing stored by the fresh scan.
  EXPECT_FALSE(a->TodoMarkersOf(path).second);
}

}  // namespace
}  // namespace phpq::lsp::projects
