#pragma once

// The index of the declarations under the configured include paths
// (directories or single files outside the project), cached in the cache
// directory per distinct list of paths and valid while the PHP files under
// them keep their modification times.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "typecache/manifest.h"
#include "workspace/composer_state.h"
#include "workspace/vendor_index.h"

namespace phpq::workspace {

inline constexpr int64_t kIncludePathFormat = 8;
inline constexpr char kIncludePathManifestFile[] = "manifest.json";
inline constexpr char kIncludePathDataFile[] = "symbols.bin";

// Trimmed, blanks dropped, made canonical, each kept at its first place.
std::vector<std::string> NormalizeIncludePaths(const std::vector<std::string>& paths);
// 12 lower-case hex digits: the first 6 bytes of the SHA-256 of the paths
// joined with NUL bytes. The order counts.
std::string IncludePathCacheKey(const std::vector<std::string>& normalized);

struct IncludePathFiles {
  std::string dir;
  std::string manifest;
  std::string data;
};
IncludePathFiles IncludePathCachePaths(const std::string& cache_dir, const std::string& key);

// Canonical path to modification time of every PHP file under the paths.
typecache::FileTimes IncludePathMTimes(const std::vector<std::string>& normalized);
bool IncludePathManifestValid(const std::string& manifest_path,
                              const std::vector<std::string>& normalized,
                              const typecache::FileTimes& times);
std::optional<base::Error> WriteIncludePathManifest(const std::string& path,
                                                    const std::vector<std::string>& normalized,
                                                    const typecache::FileTimes& times);

struct IncludePathIndex {
  OutsideIndex outside;            // no index for an empty list
  std::vector<std::string> paths;  // normalised
};

// From the cache when valid, else built (and cached when a cache directory
// can be had).
IncludePathIndex LoadIncludePathIndex(const std::vector<std::string>& paths);
VendorBuild BuildIncludePathIndex(const std::vector<std::string>& normalized);

// Deletes every include-path cache of the cache directory.
std::optional<base::Error> PurgeIncludePathCaches();

}  // namespace phpq::workspace
