// A pass over many files keeps no tree from its parse stage: the inference
// stage parses each closed file's text again; a pass over a few files keeps
// their trees and parses each once. Either way, what it finds must be what
// an inference over a tree of the file's own finds, with the same parser
// options, and open files are inferred from the parse they already have.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "parsecache/parse_text.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

class IndexPassReparseTest : public ::testing::Test {
 protected:
  IndexPassReparseTest() {
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("phpq-reparse-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(root_);
    Write("a.php",
          "<?php\nnamespace App;\nclass A { public function m(): B { return new B(); } }\n");
    Write("b.php",
          "<?php\nnamespace App;\nclass B extends A {\n"
          "  public function n() { $a = new A(); return $a->m(); }\n}\n");
    Write("inc.php",
          "<?php\nrequire __DIR__ . '/a.php';\n"
          "function i() { $x = new App\\A(); return $x->m()->n(); }\n");
    // Code only with short open tags on; else inline text.
    Write("short.php", "<? function s() { $b = new App\\B(); return $b->n(); }\n");
  }
  ~IndexPassReparseTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }

  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel, std::ios::binary | std::ios::trunc) << text;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::vector<std::pair<int32_t, int32_t>> Vertices(const infer::TypeGraph* graph) {
    std::vector<std::pair<int32_t, int32_t>> out;
    if (graph == nullptr) return out;
    for (const infer::TypeVertex& v : graph->Vertices()) out.emplace_back(v.Start, v.End);
    return out;
  }

  // Indexes `files` files and checks the parses per file and, for the
  // four files, edges and graph against an inference over a tree of their
  // own.
  void CheckInference(size_t files, size_t parses_per_file) {
    auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
    ws->SetParserOption(true);
    ASSERT_FALSE(ws->EnsureIndexed({}));
    ws->ReferencesDone()->Wait();
    EXPECT_EQ(ws->ParseCount(), files * parses_per_file);
    for (const char* rel : {"a.php", "b.php", "inc.php", "short.php"}) {
      SCOPED_TRACE(rel);
      const std::string path = Path(rel);
      const std::vector<RefEdge> edges = ws->Symbols().EdgesOfFile(path);
      const auto vertices = Vertices(ws->TypeGraphs().Get(path).get());
      EXPECT_FALSE(edges.empty());
      EXPECT_FALSE(vertices.empty());
      // The same file inferred over a tree of its own.
      ws->InferFile(path, parsecache::ParseText(
                              Read(path), parsecache::ParseOptions{ws->LexerPHPVersion(), true}));
      EXPECT_EQ(ws->Symbols().EdgesOfFile(path), edges);
      EXPECT_EQ(Vertices(ws->TypeGraphs().Get(path).get()), vertices);
    }
  }

  fs::path root_;
};

TEST_F(IndexPassReparseTest, InferenceOverTheHeldOrTheSecondParseMatchesAParseOfItsOwn) {
  // Fillers beyond the four files make the pass too large to hold trees.
  for (const size_t fillers : {size_t{0}, IndexPass::kHeldTreeFiles}) {
    SCOPED_TRACE(fillers);
    for (size_t i = 0; i < fillers; ++i) {
      const std::string name = "filler" + std::to_string(i);
      Write(name + ".php", "<?php\nfunction " + name + "() { return new App\\A(); }\n");
    }
    CheckInference(4 + fillers, fillers == 0 ? 1 : 2);
  }
}

TEST_F(IndexPassReparseTest, OpenFilesAreInferredFromTheirEditorParse) {
  auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
  const std::string open = Path("inc.php");
  ws->FileCache().MarkOpen(open);
  ws->FileCache().SetText(open, ws->LexerPHPVersion(),
                          "<?php\nfunction i() { return new App\\B(); }\n");
  ws->SetFileOpen(open, true);
  ASSERT_FALSE(ws->EnsureIndexed({}));
  ws->ReferencesDone()->Wait();
  // The editor's text was parsed by the cache, once; the three closed
  // files once each, their trees held by a pass this small.
  EXPECT_EQ(ws->ParseCount(), 4u);
  bool editor_edge = false;
  for (const RefEdge& e : ws->Symbols().EdgesOfFile(open)) {
    if (e.target_fqcn == "App\\B") editor_edge = true;
  }
  EXPECT_TRUE(editor_edge);
  ws->FileCache().MarkClosed(open);
}

// A file's inference asks the outside indexes installed when it starts: an
// index set or replaced since the last inference answers the next one.
TEST_F(IndexPassReparseTest, InferenceAsksTheOutsideIndexesOfItsTime) {
  Write("use.php", "<?php\nfunction u() { $v = $_SERVER; return $v; }\n");
  auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
  ASSERT_FALSE(ws->EnsureIndexed({}));
  ws->ReferencesDone()->Wait();
  const std::string path = Path("use.php");
  const auto type_of_v = [&] {
    ws->InferFile(path, parsecache::ParseText(Read(path)));
    const auto graph = ws->TypeGraphs().Get(path);
    if (graph == nullptr) return std::string("no graph");
    for (const infer::VarBinding& b : graph->VarBindings()) {
      if (b.Name == "v") return b.type.IsAbsent() ? std::string("-") : b.type.TypeString();
    }
    return std::string("no binding");
  };
  const auto vendor = [](const std::string& returns) {
    symbols::Symbol f;
    f.kind = symbols::SymbolKind::kVar;
    f.name = f.fqcn = "$_SERVER";
    f.file = "/v/globals.php";
    f.return_type = returns;
    auto index = std::make_shared<symbols::SymbolIndex>();
    index->ReplaceFileSymbols(f.file, {symbols::Share(std::move(f))});
    return index;
  };
  const std::string unknown = type_of_v();
  ws->SetVendorSymbols(vendor("Vendor\\Made"));
  EXPECT_EQ(type_of_v(), "Vendor\\Made");
  ws->SetVendorSymbols(vendor("Vendor\\Other"));
  EXPECT_EQ(type_of_v(), "Vendor\\Other");
  ws->SetVendorSymbols(nullptr);
  EXPECT_EQ(type_of_v(), unknown);
  EXPECT_NE(unknown, "Vendor\\Other");
}

}  // namespace
}  // namespace phpq::workspace
