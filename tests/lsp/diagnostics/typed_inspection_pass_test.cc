// The type-aware step: when a file's type graph is built and when it is
// reused, through a builder that counts its builds; and the fix hints.
#include "lsp/diagnostics/typed_inspection_pass.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "infer/infer_context.h"
#include "lsp/diagnostics/fix_hints.h"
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

  TypeGraphRequest Request(const parsecache::ParsedFilePtr& parsed, DocumentStore* documents) {
    TypeGraphRequest r;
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

TEST_F(TypedPassTest, AFileOfTwoWorkspacesIsBuiltEveryTimeAndKeptNowhere) {
  DocumentStore documents;
  const auto parsed = test::ParseForTest(kText);
  ws_->TypeGraphs().Remove(path_);
  for (bool open : {false, true}) {
    if (open) documents.StoreOpenText(path_, kText);
    TypeGraphRequest r = Request(parsed, &documents);
    r.others = {Other()};
    builds_ = 0;
    FileTypeGraph(r, Counting());
    FileTypeGraph(r, Counting());
    EXPECT_EQ(builds_, 2) << open;
    EXPECT_EQ(KeptOpenTypeGraph(documents, path_), nullptr);
    EXPECT_EQ(ws_->TypeGraphs().Get(path_), nullptr);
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
