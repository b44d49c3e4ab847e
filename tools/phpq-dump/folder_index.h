#pragma once

// Indexes the PHP files of a folder into a SymbolIndex on a fixed pool of
// threads: all declarations first, then, parsing each file again, its
// reference edges, so no more than one tree per thread is held at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "symbols/symbol_index.h"

namespace phpq::tools {

// Every regular *.php file below dir, sorted; links are not followed.
std::vector<std::string> PhpFilesBelow(const std::string& dir);

struct FolderIndexStats {
  size_t files = 0;
  size_t bytes = 0;
  int threads = 0;
  size_t unreadable = 0;
  // Edges filed, by RefKind value.
  std::array<size_t, 256> edges_by_kind{};
  double wall_ms = 0;
  // Wall time of the declarations pass, and the time the threads spent in
  // the index's batch calls (waiting for and holding its write lock).
  double symbols_ms = 0;
  double filing_ms = 0;
  // Resident size before, between and after the two passes.
  double rss_start_mb = 0;
  double rss_after_symbols_mb = 0;
  double rss_end_mb = 0;
};

// threads <= 0: one per core. version 0: the newest language level.
FolderIndexStats IndexFiles(const std::vector<std::string>& files, symbols::SymbolIndex& index,
                            int version, int threads);

// CPU time of the process so far and its peak resident size.
double ProcessCpuMs();
double PeakRssMb();
double CurrentRssMb();

}  // namespace phpq::tools
