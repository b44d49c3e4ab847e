#pragma once

// The Composer state a project's vendor index was built from (a digest of
// the lock file and three modification times), the state file that records
// it in the project's cache directory, and the load-or-build of the vendor
// index over that cache.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "symbols/symbol_index.h"
#include "workspace/symbols_file.h"

namespace phpq::workspace {

inline constexpr std::string_view kComposerStateFile = "composer_state.json";
inline constexpr std::string_view kVendorSymbolsFile = "vendor_symbols.bin";
inline constexpr int64_t kComposerStateFormat = 7;

// Times are nanoseconds since 1970; 0 for a file that cannot be examined.
struct ComposerStateInputs {
  std::string lock_hash;  // empty when the lock file cannot be read
  int64_t lock_mtime = 0;
  int64_t installed_mtime = 0;
  int64_t autoload_mtime = 0;
};

// 64 lower-case hex digits of the SHA-256 of the lock file.
std::string LockHash(std::string_view root);
int64_t LockMtime(std::string_view root);
// A file in Composer's metadata directory.
int64_t ComposerFileMtime(std::string_view root, std::string_view name);
int64_t FileMtime(std::string_view path);
ComposerStateInputs MeasureComposerState(std::string_view root);

// Compact JSON with the current format and generator version.
std::optional<base::Error> WriteComposerState(const std::string& path,
                                              const ComposerStateInputs& inputs);
// Whether the state file was written by this build for these inputs.
bool IsStateFileFresh(const std::string& path, const ComposerStateInputs& inputs);
bool IsComposerStateFresh(std::string_view root);

// An outside index with its usage counters, as loaded or built.
struct OutsideIndex {
  std::shared_ptr<symbols::SymbolIndex> index;  // null: none
  CountsPtr counters;
  bool from_cache = false;
  size_t files = 0;
  std::string lock_hash;
};

// The vendor index of the project, from the cache while the Composer state
// is unchanged and `force` is off, else built and cached. A project without
// composer.json has none, and no error.
base::Result<OutsideIndex> LoadVendorIndex(std::string_view root, bool force);
inline base::Result<OutsideIndex> LoadVendorIndexCached(std::string_view root) {
  return LoadVendorIndex(root, false);
}
inline base::Result<OutsideIndex> RebuildVendorIndex(std::string_view root) {
  return LoadVendorIndex(root, true);
}

// Removes the symbols file, the state file and the meta rules cache.
std::optional<base::Error> InvalidateComposerCache(std::string_view root);

// Leftovers of interrupted writes of the two cache files.
void RemoveStaleComposerFiles(const std::string& cache_dir);

}  // namespace phpq::workspace
