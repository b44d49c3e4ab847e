#pragma once

// The index of the PHP files of a project's installed Composer packages:
// the files their autoload rules and Composer's generated autoload files
// name, inside the vendor directory only. The three parallel passes also
// build the include-path index.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "metafiles/meta_sources.h"
#include "metafiles/meta_texts.h"
#include "symbols/symbol_index.h"

namespace phpq::workspace {

// Composer's own names; the meta-file reader looks for packages there too.
inline constexpr std::string_view kComposerManifest = metafiles::kComposerFile;
inline constexpr std::string_view kComposerLock = "composer.lock";
inline constexpr std::string_view kVendorDirName = metafiles::kVendorDir;
inline constexpr std::string_view kComposerMetaDir = metafiles::kComposerDir;
inline constexpr std::string_view kInstalledPackagesFile = metafiles::kInstalledFile;
// The two generated autoload files that name single files; the first one's
// time is the autoload time of the Composer state.
inline constexpr std::string_view kFirstAutoloadFile = "autoload_classmap.php";
inline constexpr std::string_view kSecondAutoloadFile = "autoload_files.php";
// Composer's own classes and generated files in its metadata directory.
inline constexpr std::string_view kComposerDirPattern = "*.php";
// From Composer's metadata directory to where packages are installed.
inline constexpr std::string_view kInstallPrefix = "..";
inline constexpr std::string_view kPhpSuffix = ".php";
// Files whose edges are filed under one acquisition of the edge lock.
inline constexpr size_t kEdgeBatch = 64;

struct VendorBuild {
  std::shared_ptr<symbols::SymbolIndex> index;
  std::vector<std::string> files;  // whose declarations were taken, in order
};

base::Result<VendorBuild> BuildVendorIndex(std::string_view root);

// The packages of the installed-packages file; none when it is missing or
// does not decode. Only a file that exists but cannot be read fails.
base::Result<std::vector<metafiles::InstalledPackage>> ReadInstalledPackages(std::string_view root);

// The package directory relative to Composer's metadata directory.
std::string PackageInstallPath(const metafiles::InstalledPackage& package);
std::string ResolvePackagePath(std::string_view package_dir, std::string_view entry);

// The files a generated autoload file names as "$vendorDir . '/x.php'", under
// the vendor directory, in the order of its text.
std::vector<std::string> AutoloadFileEntries(std::string_view vendor_dir,
                                             std::string_view file_name);

// Canonical paths of directories and files a build already took.
using SeenPaths = std::unordered_set<std::string>;

// Parses the PHP files of a directory (or a single file) on a worker pool and
// adds their declarations to the index. With `seen`, files whose canonical
// path it holds are left out and the others are added to it. Returns the
// files taken, read or not; a listing error is returned as it is.
base::Result<std::vector<std::string>> IndexVendorDirectory(const std::string& dir,
                                                            symbols::SymbolIndex& index,
                                                            SeenPaths* seen = nullptr);

// One file's declarations, unless the index holds the file already.
void IndexVendorFile(const std::string& path, symbols::SymbolIndex& index);

// The reference edges of the files, filed in batches of kEdgeBatch files;
// returns the number of batches.
size_t AddVendorEdges(const std::vector<std::string>& files, symbols::SymbolIndex& index);

}  // namespace phpq::workspace
