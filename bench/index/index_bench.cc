// Indexes every PHP file of the given folders (declarations and reference
// edges) and prints wall and CPU time, peak resident size, MB of source per
// second, resident bytes per byte of source, the heap each Symbol and each
// edge holds, and the number of texts and lookup keys left interned.
//
// The heap per Symbol and per edge is the heap in use (mallinfo2, every
// arena) given back when the index drops its Symbols (records, their texts
// and the index's lists), then its edges; interned texts stay for the life
// of the process and are counted apart.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "containers/key_text.h"
#include "folder_index.h"
#include "symbols/symbol_index.h"
#include "types/intern.h"

namespace {

double HeapInUseMb() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--threads=", 10) == 0) {
      threads = std::atoi(argv[i] + 10);
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (dirs.empty()) dirs = {"/usr/share/wordpress", "/usr/share/php"};
  std::vector<std::string> files;
  for (const std::string& d : dirs) {
    for (std::string& f : phpq::tools::PhpFilesBelow(d)) files.push_back(std::move(f));
  }
  if (files.empty()) {
    std::fprintf(stderr, "index_bench: no PHP files below the folders\n");
    return 2;
  }
  phpq::symbols::SymbolIndex index;
  double cpu_before = phpq::tools::ProcessCpuMs();
  phpq::tools::FolderIndexStats stats = phpq::tools::IndexFiles(files, index, 0, threads);
  double cpu_ms = phpq::tools::ProcessCpuMs() - cpu_before;
  double peak = phpq::tools::PeakRssMb();
  size_t symbols = index.Len(), edges = index.EdgeCount();

  double heap_full = HeapInUseMb();
  for (const std::string& f : files) index.RemoveFileSymbols(f);
  double heap_edges_only = HeapInUseMb();
  index.Clear();
  double heap_empty = HeapInUseMb();

  double mb = static_cast<double>(stats.bytes) / (1024.0 * 1024.0);
  auto per = [](double mb_freed, size_t n) {
    return n == 0 ? 0.0 : mb_freed * 1024.0 * 1024.0 / static_cast<double>(n);
  };
  std::printf(
      "files %zu, source %.1f MB, threads %d\n"
      "wall %.0f ms, cpu %.0f ms, %.1f MB/s\n"
      "pass over the files %.0f ms; threads in batch filing %.0f ms; files retargeted %zu\n"
      "peak rss %.0f MB, %.2f bytes per byte of source\n"
      "heap %.0f MB: symbols %zu, %.0f bytes each; edges %zu, %.0f bytes each\n"
      "interned texts %zu, interned keys %zu\n",
      stats.files, mb, stats.threads, stats.wall_ms, cpu_ms, mb / (stats.wall_ms / 1000.0),
      stats.pass_ms, stats.filing_ms, stats.retargeted, peak, peak / mb, heap_full, symbols,
      per(heap_full - heap_edges_only, symbols), edges, per(heap_edges_only - heap_empty, edges),
      phpq::types::InternedCount(), phpq::containers::InternedKeyCount());
  return 0;
}
