// The type-aware step: when a file's type graph is built and when it is
// reused, through a builder that counts its builds; and the fix hints.
#include "lsp/diagnostics/typed_inspection_pass.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "infer/infer_context.h"
#include "lsp/diagnostics/fix_hints.h"
#include "lsp/lookups/symbol_views.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr const char* kText = "<?php\nclass A { function f(): int { return 1; } }\n$a = new A();\n";

class TypedPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("typedpass-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    std::ofstream(root_ + "/a.php") << kText;
    auto created = workspace::Workspace::CreateWithoutCache(root_, "8.3");
    ASSERT_TRUE(created.has_value());
    ws_ = *created;
    ws_->MarkVendorReady();
    ASSERT_FALSE(ws_->EnsureIndexed({}).has_value());
    path_ = root_ + "/a.php";
  }
  void TearDown() override {
    fs::remove_all(root_);
    fs::remove_all(root_ + "-other");
  }

  // A second workspace beside the first, declaring a class of its own.
  std::shared_ptr<workspace::Workspace> Other() {
    const std::string other = root_ + "-other";
    fs::create_directories(other);
    std::ofstream(other + "/b.php")
        << "<?php\nclass OnlyInOther { function g(): int { return 1; } }\n";
    auto created = workspace::Workspace::CreateWithoutCache(other, "8.3");
    EXPECT_TRUE(created.has_value());
    if (!created.has_value()) return nullptr;
    (*created)->MarkVendorReady();
    EXPECT_FALSE((*created)->EnsureIndexed({}).has_value());
    return *created;
  }

  TypeGraphRequest Request(const parsecache::ParsedFilePtr& parsed, DocumentStore* documents,
                           std::vector<std::shared_ptr<workspace::Workspace>> others = {}) {
    TypeGraphRequest r;
    r.others = std::move(others);
    r.workspace = ws_.get();
    r.path = path_;
    r.root = parsed->root;
    r.parsed = parsed;
    r.documents = documents;
    return r;
  }

  TypeGraphBuilder Counting() {
    return [this](std::string_view path, const ast::Node* root, const infer::SymbolSource* source,
                  bool open) {
      ++builds_;
      last_open_ = open;
      return infer::BuildTypeGraph(path, root, source, /*lean=*/false);
    };
  }

  std::string root_;
  std::string path_;
  std::shared_ptr<workspace::Workspace> ws_;
  int builds_ = 0;
  bool last_open_ = false;
};

TEST_F(TypedPassTest, AnOpenDocumentBuildsOncePerVersionAndParse) {
  DocumentStore documents;
  documents.StoreOpenText(path_, kText);
  const auto parsed = test::ParseForTest(kText);
  const auto first = FileTypeGraph(Request(parsed, &documents), Counting());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(last_open_);
  EXPECT_EQ(FileTypeGraph(Request(parsed, &documents), Counting()), first);
  EXPECT_EQ(builds_, 1);
  // A new parse of the same version: its tree is another one.
  const auto again = test::ParseForTest(kText);
  EXPECT_NE(FileTypeGraph(Request(again, &documents), Counting()), first);
  EXPECT_EQ(builds_, 2);
  EXPECT_NE(FileTypeGraph(Request(parsed, &documents), Counting()), nullptr);
  EXPECT_EQ(builds_, 3);
  // A new version of the same parse.
  documents.StoreOpenText(path_, kText);
  FileTypeGraph(Request(parsed, &documents), Counting());
  FileTypeGraph(Request(parsed, &documents), Counting());
  EXPECT_EQ(builds_, 4);
  // Closing drops the entry.
  documents.CloseDocument(path_);
  EXPECT_EQ(KeptOpenTypeGraph(documents, path_), nullptr);
  // So does clearing the projects' roots.
  documents.StoreOpenText(path_, kText);
  FileTypeGraph(Request(parsed, &documents), Counting());
  ASSERT_NE(KeptOpenTypeGraph(documents, path_), nullptr);
  documents.ClearProjectRoots();
  EXPECT_EQ(KeptOpenTypeGraph(documents, path_), nullptr);
}

// A graph over two workspaces reads both: it is kept with the stamps of
// both, in neither workspace's store, and built again when either changes.
TEST_F(TypedPassTest, AFileOfTwoWorkspacesIsKeptUntilOneOfThemChanges) {
  const auto other = Other();
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    DocumentStore documents;
    if (open) documents.StoreOpenText(path_, kText);
    const auto parsed = test::ParseForTest(kText);
    ws_->TypeGraphs().Remove(path_);
    const TypeGraphRequest r = Request(parsed, &documents, {other});
    builds_ = 0;
    const auto first = FileTypeGraph(r, Counting());
    EXPECT_EQ(last_open_, open);
    EXPECT_EQ(FileTypeGraph(r, Counting()), first);
    EXPECT_EQ(builds_, 1);
    EXPECT_EQ(ws_->TypeGraphs().Get(path_), nullptr);
    EXPECT_EQ(other->TypeGraphs().Get(path_), nullptr);
    // Either workspace changing: built again, then kept again.
    other->ReindexFromDisk(other->ProjectRoot() + "/b.php");
    FileTypeGraph(r, Counting());
    FileTypeGraph(r, Counting());
    EXPECT_EQ(builds_, 2);
    ws_->InvalidateLookups();
    FileTypeGraph(r, Counting());
    EXPECT_EQ(builds_, 3);
    // A new parse of the same text: an open document's graph is of its
    // parse; a closed file's fits any parse of the text it was built from.
    const auto again = test::ParseForTest(kText);
    FileTypeGraph(Request(again, &documents, {other}), Counting());
    EXPECT_EQ(builds_, open ? 4 : 3);
    // Another text is built again.
    const auto edited = test::ParseForTest(std::string(kText) + "$b = 1;\n");
    const int before = builds_;
    FileTypeGraph(Request(edited, &documents, {other}), Counting());
    EXPECT_EQ(builds_, before + 1);
    // Alone again, the file does not take the graph built over both.
    FileTypeGraph(Request(edited, &documents), Counting());
    EXPECT_EQ(builds_, before + 2);
  }
}

TEST_F(TypedPassTest, AFileOfTwoWorkspacesSeesTheSymbolsOfBoth) {
  const std::string text = "<?php\n$o = new OnlyInOther();\n$n = $o->g();\n";
  std::ofstream(path_) << text;
  ws_->ReindexFromDisk(path_);
  const auto parsed = test::ParseForTest(text);
  const auto codes = [&](std::vector<std::shared_ptr<workspace::Workspace>> others) {
    TypeGraphRequest r = Request(parsed, nullptr);
    r.others = std::move(others);
    std::vector<DocumentDiagnostic> out;
    RunTypeAwareInspections(r, text, nullptr, &out);
    std::set<std::string> found;
    for (const DocumentDiagnostic& d : out) found.insert(d.code);
    return found;
  };
  EXPECT_TRUE(codes({}).contains("UndefinedClass"));
  const auto other = Other();
  EXPECT_FALSE(codes({other}).contains("UndefinedClass"));
  // The workspace itself among the others spans one workspace: the cache.
  ws_->TypeGraphs().Remove(path_);
  TypeGraphRequest self = Request(parsed, nullptr);
  self.others = {ws_};
  const auto graph = FileTypeGraph(self);
  EXPECT_EQ(ws_->TypeGraphs().Get(path_), graph);
}

// The inspections read declared types through the view's name resolution:
// the file's own imports and namespace, from its own workspace.
TEST_F(TypedPassTest, TheCombinedViewReadsNamesAsTheFileDoes) {
  const std::string text = "<?php\nnamespace App;\nuse Lib\\Thing as Alias;\nfunction f() {}\n";
  std::ofstream(path_) << text;
  ws_->ReindexFromDisk(path_);
  const auto other = Other();
  const auto view = lookups::MultiWorkspaceSource::Make(ws_, {other});
  ASSERT_TRUE(view.has_value());
  ASSERT_TRUE(view->CanResolveNamesAt());
  const auto at = static_cast<int32_t>(text.find("function"));
  const auto resolved = [&](std::string_view name) {
    std::string r = view->ResolveNameAt(path_, at, name);
    return r.starts_with('\\') ? r.substr(1) : r;
  };
  EXPECT_EQ(resolved("Alias"), "Lib\\Thing");
  EXPECT_EQ(resolved("Local"), "App\\Local");
  EXPECT_EQ(view->ResolveNameAt("", at, "Alias"), "");
  // Without a primary there is no file of its own to read.
  const auto headless = lookups::MultiWorkspaceSource::Make(nullptr, {other});
  ASSERT_TRUE(headless.has_value());
  EXPECT_FALSE(headless->CanResolveNamesAt());
}

// A change's measurement takes each build as its inference phase; a graph
// reused adds nothing.
TEST_F(TypedPassTest, GraphBuildsAreTimedAsTheInferencePhase) {
  DocumentStore documents;
  documents.StoreOpenText(path_, kText);
  const auto parsed = test::ParseForTest(kText);
  const auto timing = DidChangeTiming::Start(true, nullptr, "file://" + path_, 1);
  TypeGraphRequest r = Request(parsed, &documents);
  r.timing = timing.get();
  const TypeGraphBuilder counting = Counting();
  const TypeGraphBuilder slow = [&](std::string_view path, const ast::Node* root,
                                    const infer::SymbolSource* source, bool open) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return counting(path, root, source, open);
  };
  const std::string before = timing->Text(std::chrono::nanoseconds(0));
  EXPECT_NE(before.find(" infer=0.000ms"), std::string::npos) << before;
  FileTypeGraph(r, slow);
  const std::string built = timing->Text(std::chrono::nanoseconds(0));
  EXPECT_EQ(built.find(" infer=0.000ms"), std::string::npos) << built;
  EXPECT_NE(built.find(" analyse=0.000ms"), std::string::npos) << built;
  FileTypeGraph(r, slow);
  EXPECT_EQ(builds_, 1);
  EXPECT_EQ(timing->Text(std::chrono::nanoseconds(0)), built);
}

TEST_F(TypedPassTest, AClosedFileUsesTheWorkspaceCache) {
  const auto parsed = test::ParseForTest(kText);
  ws_->TypeGraphs().Remove(path_);
  const auto built = FileTypeGraph(Request(parsed, nullptr), Counting());
  EXPECT_FALSE(last_open_);
  EXPECT_EQ(ws_->TypeGraphs().Get(path_), built);
  EXPECT_EQ(FileTypeGraph(Request(parsed, nullptr), Counting()), built);
  EXPECT_EQ(builds_, 1);
  // Nothing without a workspace or a tree.
  TypeGraphRequest none = Request(parsed, nullptr);
  none.workspace = nullptr;
  EXPECT_EQ(FileTypeGraph(none, Counting()), nullptr);
  EXPECT_EQ(builds_, 1);
}

TEST_F(TypedPassTest, CodeFixHintsFollowTheSwitchAndTheDisabledCodes) {
  const std::string text = "<?php\n$a = array();\n$r = isset($v) ? $v : 'd';\n";
  const auto parsed = test::ParseForTest(text);
  const auto codes = [&](bool enabled, std::set<std::string> disabled) {
    std::vector<DocumentDiagnostic> out;
    CodeFixHints(parsed->root, *ws_, text, enabled, disabled, &out);
    std::vector<std::string> list;
    for (const auto& d : out) {
      EXPECT_EQ(d.severity, 4);
      EXPECT_EQ(d.source, kDiagnosticSource);
      EXPECT_TRUE(d.tags.empty());
      list.push_back(d.code);
    }
    return list;
  };
  EXPECT_EQ(codes(true, {}), (std::vector<std::string>{"CF001", "CF002"}));
  EXPECT_EQ(codes(true, {"CF001"}), (std::vector<std::string>{"CF002"}));
  EXPECT_TRUE(codes(false, {}).empty());
  std::vector<DocumentDiagnostic> out;
  CodeFixHints(nullptr, *ws_, text, true, {}, &out);
  DocFixHints(parsed->root, ws_.get(), text, true, &out);
  EXPECT_TRUE(out.empty());
}

TEST_F(TypedPassTest, InspectionsKeepTheirSeverityAndEndWithDeprecations) {
  const std::string text =
      "<?php\n/** @deprecated */\nfunction old() {}\nfunction g() { return $nope; }\n";
  std::ofstream(path_) << text;
  ws_->ReindexFromDisk(path_);
  const auto parsed = test::ParseForTest(text);
  std::vector<DocumentDiagnostic> out;
  RunTypeAwareInspections(Request(parsed, nullptr), text, nullptr, &out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back().code, "DeprecatedDeclaration");
  EXPECT_EQ(out.front().code, "UndefinedVariable");
  EXPECT_EQ(out.front().severity, 2);
  out.clear();
  TypeGraphRequest none = Request(parsed, nullptr);
  none.workspace = nullptr;
  RunTypeAwareInspections(none, text, nullptr, &out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
