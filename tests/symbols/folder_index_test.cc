// Folder indexing on many threads against the two steps it stands for: every
// file's declarations filed first, then each file's edges collected against
// the finished index.

#include "folder_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parsecache/parse_text.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_index.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

// A project of many small files: namespaces that call global helpers, their
// own functions and undeclared ones, and read global and own constants.
fs::path WriteProject() {
  // A folder of this process's own: suites of several builds may run at once.
  fs::path dir = fs::path(testing::TempDir()) / ("folder_index_test." + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  };
  write("helpers.php",
        "<?php\nconst LIMIT = 1;\nfunction helper() {}\nfunction Shared() {}\n"
        "function strlen2() {}\n");
  for (int i = 0; i < 300; ++i) {
    std::string ns = "App\\M" + std::to_string(i % 7);
    std::string own = i % 3 == 0 ? "function shared() {}\nconst LIMIT = 2;\n" : "";
    write("f" + std::to_string(i) + ".php",
          "<?php\nnamespace " + ns + ";\n" + own + "class C" + std::to_string(i) +
              " extends Base { function m() { helper(); SHARED(); strlen2(); nowhere(); "
              "return LIMIT + limit + \\LIMIT; } }\nhelper(new C" +
              std::to_string(i) + ");\n");
  }
  return dir;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const symbols::SymbolIndex& index) {
  std::vector<std::string> out;
  for (const symbols::SymbolPtr& s : index.All()) {
    out.push_back("S " + std::string(s->file) + " " + std::string(s->fqcn));
  }
  std::sort(out.begin(), out.end());
  for (const auto& [file, edges] : index.SnapshotEdgesByFile()) {
    for (const symbols::RefEdge& e : edges) {
      out.push_back("E " + file + " " + e.target_fqcn + " " + e.target_fqcn_lower + " " +
                    std::string(symbols::String(e.kind)) + " " +
                    std::to_string(e.pos ? e.pos->StartPos : -1));
    }
  }
  for (const auto& [key, counts] : index.SnapshotUsageCounts()) {
    out.push_back("C " + key + " " + std::to_string(counts.Total()));
  }
  return out;
}

TEST(FolderIndexTest, ThreadsGiveTheEdgesOfTheFinishedIndex) {
  const fs::path dir = WriteProject();
  struct RemoveAtEnd {
    fs::path dir;
    ~RemoveAtEnd() { fs::remove_all(dir); }
  } remove_at_end{dir};
  std::vector<std::string> files = PhpFilesBelow(dir.string());
  ASSERT_EQ(files.size(), 301u);

  // The two steps, one file at a time.
  symbols::SymbolIndex expected;
  for (const std::string& f : files) {
    auto parsed = parsecache::ParseText(Read(f));
    expected.IndexFileTree(f, parsed->root);
  }
  for (const std::string& f : files) {
    auto parsed = parsecache::ParseText(Read(f));
    expected.SetFileEdges(f, symbols::CollectReferences(f, parsed->root, &expected, {}));
  }
  std::vector<std::string> want = Lines(expected);

  for (int threads : {1, 8}) {
    symbols::SymbolIndex index;
    FolderIndexStats stats = IndexFiles(files, index, 0, threads);
    EXPECT_EQ(stats.files, files.size());
    EXPECT_GT(stats.retargeted, 0u);
    EXPECT_EQ(Lines(index), want) << threads << " threads";
  }
}

}  // namespace
}  // namespace phpq::tools
