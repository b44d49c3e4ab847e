#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "discovery/php_files.h"

namespace phpq::discovery {

// A project's PHP files in walk order with the modification times
// (nanoseconds) of its files and directories.
struct ScanResult {
  std::vector<std::string> files;
  std::map<std::string, int64_t> fileMTimes;  // no entry when the stat failed
  std::map<std::string, int64_t> dirMTimes;
};

// The project's PHP files: the package directory is left out except for the
// linked packages inside it; nested projects are left out unless the root
// is a PHP project itself. A root that cannot be examined or listed fails;
// a directory below it that cannot be listed is skipped with a log line.
base::Result<ScanResult> ScanProject(const std::string& root);

// Drops the hidden directories that lead to no listed file.
void PruneDirMTimes(std::map<std::string, int64_t>* dir_mtimes,
                    const std::vector<std::string>& files);

}  // namespace phpq::discovery
