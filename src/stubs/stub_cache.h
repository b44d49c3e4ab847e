#pragma once

// The stubs store on disk, per PHP version text: a JSON manifest and a
// binser data file in the cache directory.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "binser/record.h"
#include "binser/wire.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"

namespace phpq::stubs {

inline constexpr int64_t kStubsManifestFormat = 32;

// What the manifest holds. Besides the version it records the stub
// directory and the generator's digest of its files, so that a program
// rebuilt with another PHP, or pointed at other stubs, rebuilds its cache
// instead of serving the old declarations.
struct StubsManifest {
  std::string version;            // as requested, not sanitized
  std::string generator_version;  // left out when empty
  int64_t format = kStubsManifestFormat;
  std::string stub_dir;     // cleaned
  std::string stub_digest;  // empty for stubs without a digest
};

// The data file. The edges of the stub files are kept too, so references
// from the stubs are the same after a restart as after a build.
struct StubsData {
  std::vector<symbols::SymbolPtr> symbols;
  std::map<std::string, symbols::UsageCounts> counters;
  std::map<std::string, std::vector<symbols::RefEdge>> edges;  // by file
};
#define PHPQ_STUBS_DATA_FIELDS(X) \
  X(symbols, "symbols")           \
  X(counters, "counters")         \
  X(edges, "edges")

struct StubCachePaths {
  std::string manifest;
  std::string data;
};
// "stubs-<sanitized version>-manifest.json" and "stubs-<sanitized
// version>.snapshot" in `cache_dir`; the stale-cache removal knows the
// pattern.
StubCachePaths StubCachePathsIn(std::string_view cache_dir, std::string_view version);

// Whether the manifest at `path` reads and matches: the version byte for
// byte, the format, the stub directory and its digest. generator_version is
// not compared.
bool IsStubManifestValid(std::string_view path, const StubsManifest& expected);
// Writes the manifest (compact JSON, 0644) with the current version stamp.
binser::Status WriteStubManifest(std::string_view path, const StubsManifest& manifest);

// Writes the record atomically, level 2, strict.
binser::Status WriteStubData(const StubsData& data, std::string_view path);
// The record; none for a missing file, and none for a damaged one, which is
// logged and removed. Only a file that exists but cannot be opened fails.
base::Result<std::optional<StubsData>> ReadStubData(std::string_view path);

}  // namespace phpq::stubs

namespace phpq::binser {
PHPQ_BINSER_RECORD(stubs::StubsData, "StubsData", PHPQ_STUBS_DATA_FIELDS);
}  // namespace phpq::binser
