// The diagnostics pipeline over a small real project and a fake server:
// the fixed order of the reports, what a broken parse or a pending index
// leaves out, the empty list of excluded files, and who publishes.
#include "lsp/diagnostics/pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "lsp/diagnostics/file_checks.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace fs = std::filesystem;

// Stands in for the editor side of the pipeline: it answers each question from plain fields that a
// test sets beforehand, and records each published list in `sent` for the test to check. Left at
// their defaults, the fields exclude nothing, limit nothing to folders, name no open root and give
// a null inspection config.
class FakeEnv final : public PublishEnv {
 public:
  bool InWorkspaceFolders(std::string_view path) override {
    // No folders set means every path counts as inside, so only tests that fill `folders` exercise
    // that rule.
    if (folders.empty()) return true;
    for (const std::string& f : folders) {
      // The added slash keeps a sibling with the same prefix out: folder "/r/folder" takes
      // "/r/folder/a.php" but not "/r/folder2/a.php". The folder's own path matches by equality.
      if (path == f || std::string_view(path).starts_with(f + "/")) return true;
    }
    return false;
  }
  std::string OpenDocumentRoot(std::string_view) override {
    // Counted before the callback runs, so the first ask passes 1. A test that swaps the callback
    // resets the counter to start at 1 again.
    ++root_asks;
    return open_root ? open_root(root_asks) : "";
  }
  bool IsDiagnosticsExcluded(std::string_view path) override { return excluded.contains(path); }
  std::shared_ptr<const inspect::InspectionSettings> InspectionConfigFor(
      std::string_view) override {
    return config;
  }
  CodeFixSwitch CodeFixSettingsFor(std::string_view) override { return {}; }
  void Send(std::string_view uri, const std::vector<DocumentDiagnostic>& list) override {
    sent.emplace_back(std::string(uri), list);
  }

  std::vector<std::string> folders;
  // The transparent `std::less<>` lets `contains` take the `string_view` path without building a
  // string.
  std::set<std::string, std::less<>> excluded;
  // Asked with the count of asks so far.
  std::function<std::string(int)> open_root;
  int root_asks = 0;
  std::shared_ptr<const inspect::InspectionSettings> config;
  std::vector<std::pair<std::string, std::vector<DocumentDiagnostic>>> sent;
};

// Each report's kind, in list order: "syntax" for a syntax error, else its
// code.
std::vector<std::string> Kinds(const std::vector<DocumentDiagnostic>& list) {
  std::vector<std::string> out;
  for (const DocumentDiagnostic& d : list) out.push_back(d.code.empty() ? "syntax" : d.code);
  return out;
}

constexpr const char* kBroken =
    "<?php\nfunction f() { new Missing(); }\n$x = ;\n?>\n<p><?phpx\n<?php\ninclude $path;\n";

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once apart. Tests within one process share
    // the path, so leftovers are removed before each one.
    root_ = (fs::temp_directory_path() / ("pipeline-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Write(const std::string& rel, const std::string& text) {
    const fs::path path = root_ + "/" + rel;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the path is returned.
    std::ofstream(path) << text;
    return path.string();
  }
  std::shared_ptr<workspace::Workspace> Open(const std::string& root, bool indexed) {
    auto created = workspace::Workspace::CreateWithoutCache(root, "8.3");
    EXPECT_TRUE(created.has_value());
    auto ws = *created;
    ws->MarkVendorReady();
    // An empty result from `EnsureIndexed` counts as success. Passing `indexed` as false skips the
    // call and leaves the index pending, although the vendor part is marked ready either way.
    if (indexed) {
      EXPECT_FALSE(ws->EnsureIndexed({}).has_value());
    }
    return ws;
  }
  // The errors are passed as a pointer into `parsed`, so the parsed file has to outlive the
  // returned document.
  DocumentToDiagnose Doc(const std::string& path, const parsecache::ParsedFilePtr& parsed) {
    return {"file://" + path, path, *parsed->text, parsed->root, &parsed->errors};
  }

  std::string root_;
};

TEST_F(PipelineTest, ReportsInTheFixedOrder) {
  const std::string path = Write("a.php", kBroken);
  auto ws = Open(root_, true);
  const auto parsed = test::ParseForTest(kBroken);
  ASSERT_FALSE(parsed->errors.empty());
  FakeEnv env;
  // A change pass's measurement takes the count and the two stages.
  auto timing = DidChangeTiming::Start(true, nullptr, "file://" + path, 2);
  DocumentToDiagnose measured = Doc(path, parsed);
  measured.timing = timing.get();
  PublishDocumentDiagnostics(env, ws, measured);
  ASSERT_EQ(env.sent.size(), 1u);
  EXPECT_EQ(env.sent[0].first, "file://" + path);
  const std::string timed = timing->Text(std::chrono::nanoseconds(0));
  EXPECT_NE(timed.find(" count=" + std::to_string(env.sent[0].second.size())), std::string::npos)
      << timed;
  // Searches for the zero reading, so the check fails if the analysis stage prints as 0.000ms and
  // doesn't depend on how long it really took.
  EXPECT_EQ(timed.find(" analyse=0.000ms"), std::string::npos) << timed;
  const std::vector<std::string> kinds = Kinds(env.sent[0].second);
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], "syntax");
  const auto tag = std::ranges::find(kinds, kInvalidOpenTagCode);
  const auto include = std::ranges::find(kinds, kDynamicIncludeCode);
  const auto undefined = std::ranges::find(kinds, "UndefinedClass");
  // Checking this one iterator against the end is enough: a missing tag or include would equal
  // `end()`, which can't come before `undefined` in the chain below.
  ASSERT_NE(undefined, kinds.end());
  EXPECT_TRUE(tag < include && include < undefined) << ::testing::PrintToString(kinds);
  for (const DocumentDiagnostic& d : env.sent[0].second) EXPECT_EQ(d.source, kDiagnosticSource);
  // Cached as sent.
  const auto [cached, found] = ws->DiagnosticsOf(path);
  ASSERT_TRUE(found);
  EXPECT_EQ(cached, ToCached(env.sent[0].second));

  // Declarations hidden by the broken parse: the text-level reports alone.
  env.sent.clear();
  DocumentToDiagnose doc = Doc(path, parsed);
  // The text still holds `new Missing()`, so the absence of "UndefinedClass" from the exact list
  // below comes from this flag alone.
  doc.skip_deep = true;
  PublishDocumentDiagnostics(env, ws, doc);
  ASSERT_EQ(env.sent.size(), 1u);
  EXPECT_EQ(Kinds(env.sent[0].second),
            (std::vector<std::string>{"syntax", std::string(kInvalidOpenTagCode),
                                      std::string(kDynamicIncludeCode)}));
}

TEST_F(PipelineTest, ExcludedFilesGetAnEmptyList) {
  const std::string path = Write("a.php", kBroken);
  auto ws = Open(root_, true);
  const auto parsed = test::ParseForTest(kBroken);
  FakeEnv env;
  env.excluded.insert(path);
  PublishDocumentDiagnostics(env, ws, Doc(path, parsed));
  // An empty list is still sent, since under LSP that is what clears reports the client already
  // shows. It is cached too, so the file counts as diagnosed with nothing found.
  ASSERT_EQ(env.sent.size(), 1u);
  EXPECT_TRUE(env.sent[0].second.empty());
  const auto [cached, found] = ws->DiagnosticsOf(path);
  EXPECT_TRUE(found);
  EXPECT_TRUE(cached.empty());
}

TEST_F(PipelineTest, PendingIndexWithPackagesDropsUndefinedSymbolsAndCachesNothing) {
  const std::string text = "<?php\nnew Missing();\nmissing_function();\n";
  const std::string path = Write("a.php", text);
  // The marker file gives the project dependencies. Together with the skipped indexing it makes
  // `IndexPendingWithDependencies` true, which is asserted before anything is published.
  Write(std::string(kComposerMarkerPath), "{}");
  auto ws = Open(root_, false);
  ASSERT_TRUE(IndexPendingWithDependencies(ws.get()));
  const auto parsed = test::ParseForTest(text);
  FakeEnv env;
  PublishDocumentDiagnostics(env, ws, Doc(path, parsed));
  ASSERT_EQ(env.sent.size(), 1u);
  // Other kinds of report may still be in the list; only those that an unfinished index could make
  // wrong must be gone.
  for (const DocumentDiagnostic& d : env.sent[0].second) {
    EXPECT_FALSE(IsUndefinedSymbolReport(d)) << d.message;
  }
  EXPECT_FALSE(ws->DiagnosticsOf(path).second);

  // Once the index is there they are trusted again.
  ASSERT_FALSE(ws->EnsureIndexed({}).has_value());
  ASSERT_FALSE(IndexPendingWithDependencies(ws.get()));
  env.sent.clear();
  // Same document and same parse as before, so the new reports and the cache entry can only come
  // from the finished index.
  PublishDocumentDiagnostics(env, ws, Doc(path, parsed));
  ASSERT_EQ(env.sent.size(), 1u);
  const std::vector<std::string> kinds = Kinds(env.sent[0].second);
  EXPECT_NE(std::ranges::find(kinds, "UndefinedClass"), kinds.end());
  EXPECT_NE(std::ranges::find(kinds, "UndefinedFunction"), kinds.end());
  EXPECT_TRUE(ws->DiagnosticsOf(path).second);
}

TEST(UndefinedSymbolReportTest, ByTheInspectionsTexts) {
  // The text must match in case and the source must be the pipeline's own. An empty class name
  // still counts, while undefined methods and constants do not.
  const struct {
    const char* message;
    std::string_view source;
    bool undefined;
  } cases[] = {
      {"Undefined class 'A'", kDiagnosticSource, true},
      {"Undefined interface 'A'", kDiagnosticSource, true},
      {"Undefined trait 'A'", kDiagnosticSource, true},
      {"Undefined class ''", kDiagnosticSource, true},
      {"Call to undefined function f()", kDiagnosticSource, true},
      {"Undefined method 'm'", kDiagnosticSource, false},
      {"Undefined constant 'C'", kDiagnosticSource, false},
      {"undefined class 'A'", kDiagnosticSource, false},
      {"Undefined class 'A'", "other", false},
  };
  for (const auto& c : cases) {
    DocumentDiagnostic d;
    d.message = c.message;
    d.source = std::string(c.source);
    EXPECT_EQ(IsUndefinedSymbolReport(d), c.undefined) << c.message;
  }
}

TEST_F(PipelineTest, OnlyTheOwningProjectPublishes) {
  const std::string text = "<?php\n$a = 1;\n";
  // The file lies under both project roots, so the path alone can't settle the owner; the root
  // named by `open_root` does.
  const std::string path = Write("inner/a.php", text);
  auto outer = Open(root_, true);
  auto inner = Open(root_ + "/inner", true);
  const auto parsed = test::ParseForTest(text);
  FakeEnv env;
  env.open_root = [&](int) { return root_ + "/inner"; };
  PublishDocumentDiagnostics(env, outer, Doc(path, parsed));
  EXPECT_TRUE(env.sent.empty());
  PublishDocumentDiagnostics(env, inner, Doc(path, parsed));
  ASSERT_EQ(env.sent.size(), 1u);
  EXPECT_TRUE(env.sent[0].second.empty());

  // Moved to the other project while the list was computed: nothing sent,
  // nothing cached.
  env.sent.clear();
  env.root_asks = 0;
  // The first ask names the inner project, so its publish gets under way; each later ask names the
  // outer one, as if the document had moved meanwhile.
  env.open_root = [&](int ask) { return ask == 1 ? root_ + "/inner" : root_; };
  // A fresh file is needed, because the inner project has already published a.php and a cached
  // list for it would hide the result checked below.
  const std::string other = Write("inner/b.php", text);
  PublishDocumentDiagnostics(env, inner, Doc(other, parsed));
  EXPECT_TRUE(env.sent.empty());
  EXPECT_FALSE(inner->DiagnosticsOf(other).second);
}

TEST_F(PipelineTest, RootsOutsideTheFoldersPublishOnlyForFilesInThem) {
  const std::string text = "<?php\n$a = 1;\n";
  const std::string path = Write("folder/a.php", text);
  auto ws = Open(root_, true);
  const auto parsed = test::ParseForTest(text);
  FakeEnv env;
  // The workspace root is the parent of this folder and so lies outside it, which leaves the
  // decision to the path of each file.
  env.folders = {root_ + "/folder"};
  PublishDocumentDiagnostics(env, ws, Doc(path, parsed));
  EXPECT_EQ(env.sent.size(), 1u);
  env.sent.clear();
  const std::string outside = Write("elsewhere/a.php", text);
  PublishDocumentDiagnostics(env, ws, Doc(outside, parsed));
  EXPECT_TRUE(env.sent.empty());
  // Without a workspace every file is published.
  PublishDocumentDiagnostics(env, nullptr, Doc(outside, parsed));
  EXPECT_EQ(env.sent.size(), 1u);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
