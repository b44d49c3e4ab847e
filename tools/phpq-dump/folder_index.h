#pragma once

// Indexes the PHP files of a folder into a SymbolIndex on a fixed pool of
// threads. Each file is parsed once, its tree dropped as soon as its
// declarations and reference edges are out, so no more than one tree per
// thread is held at a time. The few edges whose target only the finished
// index settles (an unqualified function or constant name inside a
// namespace) are filed as if that name were the namespace's, and pointed
// at the global one once every declaration is in if it is not.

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
  // Wall time of the pass over the files, and the time the threads spent
  // in the index's batch calls (waiting for and holding its write locks).
  double pass_ms = 0;
  double filing_ms = 0;
  // Files with edges pointed at a global function or constant at the end.
  size_t retargeted = 0;
};

// threads <= 0: one per core. version 0: the newest language level.
FolderIndexStats IndexFiles(const std::vector<std::string>& files, symbols::SymbolIndex& index,
                            int version, int threads);

// CPU time of the process so far, its peak resident size, and its resident
// size now (0 where /proc/self/statm cannot be read).
double ProcessCpuMs();
double PeakRssMb();
double RssMb();

}  // namespace phpq::tools
