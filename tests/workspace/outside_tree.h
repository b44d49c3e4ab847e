/*
 * Builds a scratch directory for a test, lets the test write files and set their times by relative
 * path, and removes the directory at the end. The constructor also points the process-wide cache
 * variable into the tree, so the tree must exist before the code under test reads that variable.
 */
#pragma once

// Scratch directory trees for the outside-index tests, and a cache
// directory of their own through PHPQUENRIX_CACHE_DIR.

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "binser/type_names.h"

namespace phpq::workspace::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "phpq-outside-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // canonical needs an existing directory, so it runs after mkdtemp. It resolves links, such as
    // a symlinked temp directory, so paths built from root_ match resolved ones.
    root_ = std::filesystem::canonical(root_).string();
    cache_ = root_ + "/.cache-dir";
    ::setenv("PHPQUENRIX_CACHE_DIR", cache_.c_str(), 1);
    binser::RegisterTypeNames();
  }
  ~TempTree() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  const std::string& cache() const { return cache_; }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }

  std::string Write(const std::string& rel, const std::string& text) const {
    const std::string path = Path(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  // Sets the file's modification time to `seconds` since 1970.
  void SetTime(const std::string& rel, long seconds) const {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, Path(rel).c_str(), times, 0);
  }

 private:
  std::string root_;
  std::string cache_;
};

}  // namespace phpq::workspace::testing
