// Indexes every PHP file of the given folders (declarations, then reference
// edges) and prints wall and CPU time, peak resident size, MB of source per
// second, resident bytes per byte of source, and the memory each Symbol and
// each edge costs the process, and the number of texts left interned.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "folder_index.h"
#include "symbols/symbol_index.h"
#include "types/intern.h"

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
  size_t symbols = index.Len(), edges = index.EdgeCount();
  double mb = static_cast<double>(stats.bytes) / (1024.0 * 1024.0);
  double peak = phpq::tools::PeakRssMb();
  auto per = [](double from_mb, double to_mb, size_t n) {
    return n == 0 ? 0.0 : (to_mb - from_mb) * 1024.0 * 1024.0 / static_cast<double>(n);
  };
  std::printf(
      "files %zu, source %.1f MB, threads %d\n"
      "wall %.0f ms, cpu %.0f ms, %.1f MB/s\n"
      "declarations pass %.0f ms; threads in batch filing %.0f ms\n"
      "peak rss %.0f MB, %.2f bytes per byte of source\n"
      "symbols %zu, %.0f bytes each; edges %zu, %.0f bytes each\n"
      "interned texts %zu\n",
      stats.files, mb, stats.threads, stats.wall_ms, cpu_ms, mb / (stats.wall_ms / 1000.0),
      stats.symbols_ms, stats.filing_ms, peak, peak / mb, symbols,
      per(stats.rss_start_mb, stats.rss_after_symbols_mb, symbols), edges,
      per(stats.rss_after_symbols_mb, stats.rss_end_mb, edges), phpq::types::InternedCount());
  return 0;
}
