#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace phpq::typecache {

// Names of what other parts keep directly in the cache directory.
inline constexpr char kStubCachePrefix[] = "stubs-";           // built-in stubs store
inline constexpr char kCountersCachePrefix[] = "counters-";    // usage counters
inline constexpr char kIncludePathCachePrefix[] = "incpath-";  // include-path indexes
inline constexpr char kCleanupStampFile[] = "cleanup.stamp";

// The stem of a flat stub-cache file name ("-manifest.json", ".snapshot").
std::optional<std::string> MatchSnapshotFileName(std::string_view name);
// The stem of a flat counters-cache file name ("-manifest.json",
// "-counters.cache", ".cache").
std::optional<std::string> MatchCountersFileName(std::string_view name);

}  // namespace phpq::typecache
