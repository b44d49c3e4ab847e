/*
 * Walks a stub directory and returns the paths of its declaration files; a directory that cannot
 * be opened gives an empty list.
 */
#include "stubs/stub_files.h"

#include <algorithm>
#include <filesystem>

#include "base/paths.h"

namespace phpq::stubs {

namespace fs = std::filesystem;

std::vector<std::string> SelectStubFiles(std::string_view stub_dir) {
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(base::CleanPath(stub_dir),
                                      fs::directory_options::skip_permission_denied, ec);
  if (ec) return files;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      // An unreadable entry: go on with the next one.
      ec.clear();
      continue;
    }
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    std::error_code kind_ec;
    if (entry.is_directory(kind_ec)) {
      // The iterator would enter this directory on its next step; this cancels that for this
      // directory alone.
      if (name == kSkippedStubDir) it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(kind_ec)) continue;
    if (name.ends_with(kStubSuffix) && name != kSkippedStubFile) {
      files.push_back(entry.path().string());
    }
  }
  // The file system lists entries in no fixed order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace phpq::stubs
