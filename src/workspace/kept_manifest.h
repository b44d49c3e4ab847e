#pragma once

// The cache manifest as one read found it, with the identity its file had
// then: a later reader takes it while the file is unchanged instead of
// reading and parsing it again.

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "typecache/cache_files.h"
#include "typecache/manifest.h"

namespace phpq::workspace {

struct KeptManifest {
  // What identifies one version of a file: saves replace it whole.
  struct Stamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  typecache::CacheManifest manifest;
  // None when the file could not be examined: never taken then.
  std::optional<Stamp> stamp;

  // Reads the manifest; the stamp is taken first, so a file replaced during
  // the read never passes for the version read.
  static base::Result<KeptManifest> Read(const typecache::CacheFiles& files);
  // Whether the manifest file is still the version read.
  bool Current(const typecache::CacheFiles& files) const;
};

}  // namespace phpq::workspace
