// CollectFileSymbols against PHP's own parser over the installed code
// bases: tests/symbols/oracle/declarations.php prints the declarations of
// the same files from PHP's AST (the ast extension). Left out on both sides,
// by design: doc-comment members, anonymous classes and their members, and
// whatever is declared inside closures.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "parsecache/parse_text.h"
#include "php_corpus.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/decl_texts.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_index.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

namespace fs = std::filesystem;

using Declarations = std::vector<std::string>;  // "kind\tfqcn\tline", lower-cased

std::vector<std::string> CorpusFiles() {
  return test::SortedPhpFiles({"/usr/share/php", "/usr/share/wordpress"});
}

// Filters our side down to what the oracle prints as well. A symbol is dropped when either its own
// name or its owner's begins with the anonymous-class prefix, so both the class and its members
// go.
bool Compared(const Symbol& s) {
  switch (s.kind) {
    case SymbolKind::kClass:
    case SymbolKind::kInterface:
    case SymbolKind::kTrait:
    case SymbolKind::kEnum:
    case SymbolKind::kFunction:
    case SymbolKind::kMethod:
    case SymbolKind::kClassConst:
    case SymbolKind::kEnumCase:
    case SymbolKind::kProperty:
    case SymbolKind::kConst:
      break;
    default:
      return false;
  }
  if (s.is_docblock) return false;
  std::string_view anonymous = decl_texts::kAnonymousClassPrefix;
  return !s.fqcn.starts_with(anonymous) && !s.owner_fqcn.starts_with(anonymous);
}

// Runs the oracle once over the whole list, then collects each file here and compares the two
// lists for it. Duplicates are kept on both sides, so a declaration that one side reports twice
// and the other once counts as a difference.
TEST(DeclarationCorpusTest, DeclarationsAgreeWithPhp) {
  // The status of the pipeline is that of grep, which wants a line that is exactly "ast"; a
  // missing php therefore leads to the skip too.
  if (std::system("php -m 2>/dev/null | grep -qx ast") != 0) {
    GTEST_SKIP() << "php with the ast extension is not installed";
  }
  std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus installed";
  // The process id keeps test runs at the same time from sharing one list file.
  fs::path list = fs::temp_directory_path() / ("phpq_decl_files_" + std::to_string(getpid()));
  {
    // The end of this block closes and so flushes the stream, which must happen before php reads
    // the list.
    std::ofstream out(list);
    for (const auto& f : files) out << f << "\n";
  }
  std::string command = "php " PHPQ_ORACLE_DIR "/declarations.php < " + list.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, Declarations> theirs;
  std::map<std::string, bool> skipped;
  char buf[65536];
  while (fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    size_t tab = line.find('\t');
    // A record is the file, a tab, and then either a skip mark or the declaration:
    // "/a.php\tclass\tfoo\t3" gives the file "/a.php" and the rest "class\tfoo\t3". A line without
    // a tab holds no record.
    if (tab == std::string::npos) continue;
    std::string file = line.substr(0, tab), rest = line.substr(tab + 1);
    if (rest.starts_with("skip\t")) {
      skipped[file] = true;
    } else {
      theirs[file].push_back(types::LowerText(rest));
    }
  }
  // pclose waits for php to finish, so the list is removed only when nothing reads it any more.
  pclose(pipe);
  fs::remove(list);

  size_t compared_files = 0, declarations = 0, differing = 0, crashed_none = 0;
  std::map<std::string, size_t> by_kind;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parsecache::ParseText(std::move(text));
    FileSymbols symbols = CollectFileSymbols(file, parsed->root);  // every file: no crash
    ++crashed_none;
    // Files that the oracle skipped or that our parser found errors in are not compared, but the
    // collector has already run on them by now.
    if (skipped.count(file) || !parsed->errors.empty()) continue;
    Declarations ours;
    for (const Symbol& s : symbols) {
      if (!Compared(s)) continue;
      ours.push_back(types::LowerText(std::string(String(s.kind)) + "\t" + s.fqcn + "\t" +
                                      std::to_string(s.pos ? s.pos->StartLine : 0)));
    }
    // For a file the oracle printed nothing about, operator[] gives an empty list, and ours must
    // then be empty too.
    Declarations want = theirs[file];
    // Both the comparison and set_difference below need the two lists in the same sorted order.
    std::sort(ours.begin(), ours.end());
    std::sort(want.begin(), want.end());
    ++compared_files;
    declarations += want.size();
    for (const std::string& d : want) ++by_kind[d.substr(0, d.find('\t'))];
    if (ours == want) continue;
    ++differing;
    // The first ten differing files are reported with one example and a count for each side; later
    // ones only add to the total that is checked at the end.
    if (differing <= 10) {
      Declarations only_ours, only_theirs;
      std::set_difference(ours.begin(), ours.end(), want.begin(), want.end(),
                          std::back_inserter(only_ours));
      std::set_difference(want.begin(), want.end(), ours.begin(), ours.end(),
                          std::back_inserter(only_theirs));
      ADD_FAILURE() << file << ": ours only " << (only_ours.empty() ? "-" : only_ours[0]) << " ("
                    << only_ours.size() << "), PHP only "
                    << (only_theirs.empty() ? "-" : only_theirs[0]) << " (" << only_theirs.size()
                    << ")";
    }
  }
  std::printf(
      "declarations: %zu files collected, %zu compared, %zu declarations, %zu files differ\n",
      crashed_none, compared_files, declarations, differing);
  for (const auto& [kind, n] : by_kind) std::printf("  %s: %zu\n", kind.c_str(), n);
  EXPECT_EQ(differing, 0u);
  // Without this, a run in which every file was left out would pass with zero differences.
  EXPECT_GT(declarations, 0u);
}

// Every file of the corpus goes into one index, then its edges: nothing
// crashes, and the names the corpus uses resolve to what it declares.
TEST(DeclarationCorpusTest, CorpusIndexesWithItsReferences) {
  std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus installed";
  SymbolIndex index;
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // All files are indexed before the first reference is collected, because CollectReferences is
  // given the index and a file may use names that a later file declares.
  for (const auto& file : files) {
    auto parsed = parsecache::ParseText(read(file));
    index.IndexFileTree(file, parsed->root);
  }
  size_t edges = 0;
  for (const auto& file : files) {
    auto parsed = parsecache::ParseText(read(file));
    std::vector<RefEdge> found = CollectReferences(file, parsed->root, &index, {});
    // The size is read before the move below, after which `found` can no longer be counted.
    edges += found.size();
    index.SetFileEdges(file, std::move(found));
  }
  std::printf("corpus index: %zu files, %zu symbols, %zu edges\n", files.size(), index.Len(),
              edges);
  // Each file's edges are set once, so the index must hold exactly the sum of what was handed
  // over.
  EXPECT_EQ(index.EdgeCount(), edges);
  if (index.Lookup("WP_Query") != nullptr) {
    EXPECT_GT(index.UsageCountsOf("WP_Query").instantiations, 0);
  }
}

}  // namespace
}  // namespace phpq::symbols
