// Packages a project installs from a directory elsewhere on the disk (a
// Composer path repository, linked or copied into vendor): a change to a file
// of the original directory must reach each project's copy of it.
#pragma once

#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "metafiles/meta_sources.h"

namespace phpq::workspace {

struct MirroredFile {
  std::string root;  // the project that installs the package
  std::string path;  // the file as that project sees it, below its vendor directory
};

class PackageMirrors {
 public:
  // Replaces what is recorded for `root` by those of its installed packages
  // whose directory resolves outside its vendor directory.
  void Record(std::string_view root, const std::vector<metafiles::InstalledPackage>& packages);
  void Forget(std::string_view root);
  // The copies of `path` in the projects recorded; none when it lies in no
  // such package. A deleted file is found by its directory.
  std::vector<MirroredFile> MirrorsOf(std::string_view path) const;

 private:
  struct Entry {
    std::string root;
    std::string source;     // canonical directory of the package's files
    std::string installed;  // the package directory below the project's vendor directory
  };
  mutable std::shared_mutex mu_;
  std::vector<Entry> entries_;
};

}  // namespace phpq::workspace
