#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace phpq::typecache {

// The environment variable that names the cache directory.
inline constexpr char kCacheDirEnv[] = "PHPQUENRIX_CACHE_DIR";
// The subdirectory of the user's cache directory used when it is unset.
inline constexpr char kCacheSubdir[] = "phpquenrix";

// The cache directory, created (0700) with its missing parents: the
// variable's value trimmed and cleaned, else the subdirectory of
// XDG_CACHE_HOME or of ~/.cache.
base::Result<std::string> CacheDir();

// Absolute, links resolved, cleaned; each step keeps the previous result
// when it fails.
std::string CanonicalRoot(std::string_view path);

// 16 lower-case hex digits of the first 8 bytes of the SHA-256 of `root`.
std::string ProjectCacheName(std::string_view canonical_root);

// Whether `name` has the form ProjectCacheName gives.
bool IsProjectCacheName(std::string_view name);

// CacheDir joined with the name of the project's canonical root, created
// (0700).
base::Result<std::string> ProjectCacheDir(std::string_view project_root);

}  // namespace phpq::typecache
