#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "binser/record.h"
#include "binser/wire.h"
#include "metafiles/meta_rules.h"

namespace phpq::metacache {

// The merged meta rules of a project, kept in its cache directory while
// Composer's state and the root meta file are unchanged.
struct MetaCachePayload {
  metafiles::MetaRulesPtr rules;
  std::vector<std::string> source_paths;  // the meta files that gave rules
};
#define PHPQ_META_CACHE_PAYLOAD_FIELDS(X) \
  X(rules, "rules")                       \
  X(source_paths, "source_paths")

inline constexpr std::string_view kDataFile = "meta_rules.bin";
inline constexpr std::string_view kManifestFile = "meta_rules.json";
inline constexpr int64_t kManifestFormat = 3;

// What the rules were made from: a digest of the Composer lock state and the
// modification times of the lock file, the installed-packages file, the
// autoload data and the root meta file (0: none).
struct MetaCacheInputs {
  std::string lock_hash;
  int64_t lock_mtime = 0;
  int64_t installed_mtime = 0;
  int64_t autoload_mtime = 0;
  int64_t root_meta_mtime = 0;
};

using LogFn = std::function<void(std::string_view line)>;

// Writes the data file, then its manifest. The binser type names must be
// registered (binser::RegisterTypeNames) before any save or load.
binser::Status SaveMetaCache(std::string_view dir, const MetaCachePayload& payload,
                             const MetaCacheInputs& inputs);

// The payload when the manifest fits the inputs; nothing when it does not,
// or when the data file is missing or damaged (a damaged one is deleted and
// logged). Only a data file that exists but cannot be opened fails.
base::Result<std::optional<MetaCachePayload>> LoadMetaCache(std::string_view dir,
                                                            const MetaCacheInputs& inputs,
                                                            const LogFn& log);

// Deletes the data file, then the manifest; missing files are no failure.
binser::Status RemoveMetaCache(std::string_view dir);

// Whether the manifest at `path` was written for these inputs.
bool MetaCacheValid(std::string_view manifest_path, const MetaCacheInputs& inputs);

}  // namespace phpq::metacache

namespace phpq::binser {
PHPQ_BINSER_RECORD(metacache::MetaCachePayload, "MetaCachePayload", PHPQ_META_CACHE_PAYLOAD_FIELDS);
}  // namespace phpq::binser
