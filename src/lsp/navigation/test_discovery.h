#pragma once

// The tests of all open projects for the editor's test view, and the
// updates of one file's tests after it was analysed again. Which classes
// and calls are tests is the workspace's test discovery; this decides which
// files are examined and what the editor is sent.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ast/node.h"
#include "lsp/projects/projects.h"
#include "workspace/test_discovery.h"

namespace phpq::lsp::navigation {

// The notification that carries one file's tests (params a TestFile).
inline constexpr std::string_view kTestsChangedMethod = "phpQuenrix/testsChanged";

// True below a Composer dependency folder, whichever slashes the path has.
bool IsExcludedTestPath(std::string_view path);

// Appends the test files of one project: first the files of classes
// derived from the test case, then those calling a test-defining function.
// `seen` (shared by the projects of one request) keeps a file reported
// once; `scratch` is emptied and reused.
void DiscoverProjectTests(projects::Project& project, std::vector<workspace::FileTests>& out,
                          std::unordered_set<std::string>& seen, std::set<std::string>& scratch);

// Every open project's test files, in the registry's order, each file once.
std::vector<workspace::FileTests> DiscoverAllTests(projects::Projects& projects);
// The JSON array the discovery request answers.
std::string TestFilesJson(const std::vector<workspace::FileTests>& files);
std::string TestFileJson(const workspace::FileTests& file);

// The tests of one parsed file of the project: its class-based tests, else
// its function-style ones; none for an excluded path.
std::optional<workspace::FileTests> FileTestsOf(projects::Project& project, const std::string& path,
                                                const std::string& uri, const ast::Node* root);

// Remembers which files were last sent with tests, so that a file whose
// tests are all gone is sent once with an empty list and the test view
// drops them; a file that never held tests is sent nothing.
class TestUpdates {
 public:
  // What to send for the file's tests as found now; nothing to send
  // gives none.
  std::optional<workspace::FileTests> Next(std::string_view path, std::string_view uri,
                                           std::optional<workspace::FileTests> found);

 private:
  std::mutex mu_;
  std::unordered_set<std::string> holding_;  // clean paths
};

}  // namespace phpq::lsp::navigation
