/*
 * Ties a loaded cache manifest to the identity its file had on disk, so that Current can tell with
 * one stat whether the kept copy still matches.
 */
#include "workspace/kept_manifest.h"

#include <sys/stat.h>

namespace phpq::workspace {
namespace {

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::optional<KeptManifest::Stamp> StampOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return KeptManifest::Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                             static_cast<int64_t>(st.st_size), Nanos(st.st_mtim),
                             Nanos(st.st_ctim)};
}

}  // namespace

base::Result<KeptManifest> KeptManifest::Read(const typecache::CacheFiles& files) {
  KeptManifest kept;
  kept.stamp = StampOf(files.ManifestPath());
  auto manifest = files.LoadManifest();
  if (!manifest) return std::unexpected(manifest.error());
  kept.manifest = std::move(*manifest);
  return kept;
}

bool KeptManifest::Current(const typecache::CacheFiles& files) const {
  // Testing stamp first matters: two empty optionals compare equal, so without it a file that
  // could not be examined either time would pass as current.
  return stamp && StampOf(files.ManifestPath()) == stamp;
}

}  // namespace phpq::workspace
