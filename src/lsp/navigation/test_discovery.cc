/*
 * Collects the PHPUnit and Pest tests of the open projects and turns them into JSON for the
 * editor. DiscoverAllTests runs DiscoverProjectTests on each registered project with one shared
 * `seen` set, so a file that belongs to two projects is reported once. FileTestsOf does the same
 * job for a single parsed file, and TestUpdates decides whether a result for one file needs
 * sending. TestUpdates is the only part that keeps state between calls, under its own mutex.
 */
#include "lsp/navigation/test_discovery.h"

#include <boost/json/serialize.hpp>
#include <utility>

#include "base/paths.h"
#include "lsp/assist/front_tables.h"
#include "lsp/document_paths.h"

namespace phpq::lsp::navigation {
namespace {

// A test file's parse through the project's cache; null when it cannot be
// read or parsed.
parsecache::ParsedFilePtr ParseTestFile(projects::Project& project, const std::string& path) {
  auto parsed = project.FileCache().GetParse(path, project.LexerPHPVersion());
  // Both the result and the pointer inside it can be empty, so both are checked before the
  // dereference.
  if (!parsed || !*parsed) return nullptr;
  return *parsed;
}

// The test-defining function names as the index files call targets.
const std::unordered_set<std::string>& TestFunctionKeys() {
  static const std::unordered_set<std::string> keys = [] {
    std::unordered_set<std::string> out;
    for (std::string_view name : assist::TestFunctionNames()) out.emplace(name);
    return out;
  }();
  return keys;
}

}  // namespace

bool IsExcludedTestPath(std::string_view path) {
  if (path.empty()) return false;
  // Path and folder name are both wrapped in slashes so that only a whole segment matches. A
  // folder whose name merely begins with kVendorDirectory stays included, while a path that ends
  // in that folder is excluded.
  std::string enclosed = "/";
  enclosed.reserve(path.size() + 2);
  for (char c : path) enclosed += c == '\\' ? '/' : c;
  enclosed += '/';
  std::string segment = "/";
  segment += kVendorDirectory;
  segment += '/';
  return enclosed.find(segment) != std::string::npos;
}

void DiscoverProjectTests(projects::Project& project, std::vector<workspace::FileTests>& out,
                          std::unordered_set<std::string>& seen, std::set<std::string>& scratch) {
  symbols::SymbolIndex& index = project.Symbols();
  for (const symbols::SymbolPtr& cls : index.AllSubtypes(workspace::kPhpUnitTestCase)) {
    if (cls == nullptr || cls->file.empty() || IsExcludedTestPath(cls->file)) continue;
    const std::string file(cls->file);
    // The file is marked before it is parsed, so several test classes in one file cost one parse,
    // and the second pass below skips it too.
    if (!seen.insert(file).second) continue;
    const parsecache::ParsedFilePtr parsed = ParseTestFile(project, file);
    if (parsed == nullptr) continue;
    auto tests = workspace::DiscoverPhpUnitTests(PathToUri(file), index,
                                                 project.SymbolsForFile(file), parsed->root);
    if (tests) out.push_back(std::move(*tests));
  }
  // The set still holds the previous project's files, which would otherwise be examined again
  // under this project.
  scratch.clear();
  index.FilesCallingFunctions(TestFunctionKeys(), scratch);
  for (const std::string& file : scratch) {
    if (IsExcludedTestPath(file) || !seen.insert(file).second) continue;
    const parsecache::ParsedFilePtr parsed = ParseTestFile(project, file);
    if (parsed == nullptr) continue;
    if (auto tests = workspace::DiscoverPestTests(PathToUri(file), parsed->root)) {
      out.push_back(std::move(*tests));
    }
  }
  // A full discovery must not keep the trees of every test file.
  project.FileCache().PruneClosed();
}

std::vector<workspace::FileTests> DiscoverAllTests(projects::Projects& projects) {
  std::vector<workspace::FileTests> out;
  std::unordered_set<std::string> seen;
  std::set<std::string> scratch;
  projects.registry().ForEach([&](const projects::ProjectPtr& project) {
    if (project) DiscoverProjectTests(*project, out, seen, scratch);
  });
  return out;
}

std::string TestFileJson(const workspace::FileTests& file) {
  return boost::json::serialize(workspace::ToJson(file));
}

std::string TestFilesJson(const std::vector<workspace::FileTests>& files) {
  std::string json = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) json += ',';
    json += TestFileJson(files[i]);
  }
  json += ']';
  return json;
}

std::optional<workspace::FileTests> FileTestsOf(projects::Project& project, const std::string& path,
                                                const std::string& uri, const ast::Node* root) {
  if (IsExcludedTestPath(path)) return std::nullopt;
  // The symbol lookup uses the cleaned path, while the result carries the caller's `uri`
  // unchanged.
  const std::string file = base::AbsoluteCleanPath(path);
  if (auto tests = workspace::DiscoverPhpUnitTests(uri, project.Symbols(),
                                                   project.SymbolsForFile(file), root)) {
    return tests;
  }
  return workspace::DiscoverPestTests(uri, root);
}

std::optional<workspace::FileTests> TestUpdates::Next(std::string_view path, std::string_view uri,
                                                      std::optional<workspace::FileTests> found) {
  const std::string key = base::AbsoluteCleanPath(path);
  std::lock_guard lock(mu_);
  if (found && !found->tests.empty()) {
    holding_.insert(key);
    return found;
  }
  // erase returns 0 when the file was not held, so the empty list goes out only on the change from
  // some tests to none. Successive results of two tests, none and none send the two tests, then an
  // empty list, then nothing.
  if (holding_.erase(key) == 0) return std::nullopt;
  return workspace::FileTests{std::string(uri), {}};
}

}  // namespace phpq::lsp::navigation
