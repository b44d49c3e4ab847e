/*
 * Answers requests for a stub index from the memo, then from the cache files, then by building it.
 * A disk hit or a successful build enters the memo, and a build with a cache directory is also
 * saved for later processes. One shared mutex guards the memo: readers share it, while a load that
 * misses holds it alone until its answer is stored. Failed builds are returned and not remembered.
 */
#include "stubs/stub_store.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "base/paths.h"
#include "stubs/stub_cache.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_locale.h"
#include "stubs/stub_log.h"
#include "typecache/cache_dir.h"
#include "typecache/cache_names.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;

std::shared_mutex memo_mu;
// Allocated once and not destroyed, so it stays usable while other statics are torn down at exit.
// Hold memo_mu around each use.
std::map<std::string, BuiltStubs>& Memo() {
  static auto* memo = new std::map<std::string, BuiltStubs>();
  return *memo;
}

// The caller holds memo_mu, shared or exclusive. An entry without an index counts as a miss.
std::optional<BuiltStubs> FindLocked(const std::string& key) {
  auto it = Memo().find(key);
  if (it == Memo().end() || it->second.index == nullptr) return std::nullopt;
  return it->second;
}

// Empties the edge lists of `data` by moving them into the index, so `data` must not be used for
// its edges afterwards. Symbols and counters are left in place.
BuiltStubs FromData(StubsData& data, std::string_view stub_dir) {
  auto index = std::make_shared<symbols::SymbolIndex>();
  index->AddSymbols(data.symbols);
  std::vector<symbols::FileEdges> edges;
  edges.reserve(data.edges.size());
  for (auto& [file, list] : data.edges) edges.push_back({file, std::move(list)});
  index->SetFileEdgesBatch(std::move(edges));
  AddLocaleClassFromStubDir(*index, stub_dir);
  auto counts = std::make_shared<symbols::CountTable>();
  for (auto& [key, value] : data.counters) counts->emplace(key, value);
  return {std::move(index), std::move(counts)};
}

// Write failures are only logged: the caller still returns the built index and keeps it in the
// memo.
void Save(const BuiltStubs& built, const StubCachePaths& paths, const StubsManifest& manifest) {
  StubsData data;
  auto lease = symbols::LargeSymbolLists().Get();
  built.index->AllTo(*lease);
  data.symbols.assign(lease->begin(), lease->end());
  symbols::LargeSymbolLists().Put(std::move(lease));
  for (const auto& [key, value] : *built.counters) data.counters.emplace(key, value);
  data.edges = built.index->SnapshotEdgesByFile();
  if (binser::Status failed = WriteStubData(data, paths.data)) {
    StubLog("stubs data file for " + manifest.version + " not written: " + failed->message);
  }
  if (binser::Status failed = WriteStubManifest(paths.manifest, manifest)) {
    StubLog("stubs manifest for " + manifest.version + " not written: " + failed->message);
  }
}

}  // namespace

base::Result<BuiltStubs> LoadStubIndex(std::string_view stub_dir, std::string_view version,
                                       StubSource* source) {
  const std::string dir = base::CleanPath(stub_dir);
  // The version is taken byte for byte, so "8.4" and "8.4.0" are separate entries with separate
  // indexes.
  const std::string key = dir + "|" + std::string(version);
  if (source) *source = StubSource::kMemo;
  {
    std::shared_lock lock(memo_mu);
    if (auto found = FindLocked(key)) return *found;
  }
  // One build at a time: concurrent requests wait and then find it here.
  std::unique_lock lock(memo_mu);
  // Another thread may have stored the answer between the release of the shared lock and this one,
  // so the memo is searched again. The lock is then held through disk reads and the build, which
  // makes requests for other keys wait too.
  if (auto found = FindLocked(key)) return *found;

  auto cache_dir = typecache::CacheDir();
  // Without a cache directory the index lives in the memo only.
  if (!cache_dir) {
    auto built = BuildStubIndex(dir, version);
    if (!built) return built;
    if (source) *source = StubSource::kBuilt;
    Memo()[key] = *built;
    return built;
  }
  // The file names depend on the version but not on the stub directory. Two directories used with
  // one version therefore replace each other's files, and the manifest decides whose data is
  // there.
  const StubCachePaths paths = StubCachePathsIn(*cache_dir, version);
  StubsManifest manifest;
  manifest.version = std::string(version);
  manifest.stub_dir = dir;
  manifest.stub_digest = ReadStubDigest(dir);
  if (IsStubManifestValid(paths.manifest, manifest)) {
    auto data = ReadStubData(paths.data);
    // The first test is for a read error, the second for a missing or damaged file. Either way
    // control goes on to the build; only the error still needs logging here.
    if (data && *data) {
      BuiltStubs loaded = FromData(**data, dir);
      if (source) *source = StubSource::kDiskCache;
      Memo()[key] = loaded;
      return loaded;
    }
    if (!data) StubLog("stubs data file " + paths.data + ": " + data.error().message);
  }
  auto built = BuildStubIndex(dir, version);
  if (!built) return built;
  // Does nothing if the index already has a Locale. It stands before Save so that whatever it adds
  // reaches the data file.
  AddLocaleClassFromStubDir(*built->index, dir);
  StubLog("built the stubs for PHP " + std::string(version));
  Save(*built, paths, manifest);
  if (source) *source = StubSource::kBuilt;
  Memo()[key] = *built;
  return built;
}

void ResetStubMemo() {
  std::unique_lock lock(memo_mu);
  Memo().clear();
}

void ClearStubCaches() {
  ResetStubMemo();
  auto cache_dir = typecache::CacheDir();
  if (!cache_dir) {
    StubLog("clearing the stub caches: " + cache_dir.error().message);
    return;
  }
  std::error_code ec;
  fs::directory_iterator it(*cache_dir, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory) {
      StubLog("listing cache directory " + *cache_dir + ": " + ec.message());
    }
    return;
  }
  for (const fs::directory_entry& entry : it) {
    std::error_code kind_ec;
    if (entry.is_directory(kind_ec)) continue;
    if (!entry.path().filename().string().starts_with(typecache::kStubCachePrefix)) continue;
    std::error_code rm;
    // remove returns false without an error for a file that is already gone, so only real failures
    // are logged.
    if (!fs::remove(entry.path(), rm) && rm && rm != std::errc::no_such_file_or_directory) {
      StubLog("stub cache file " + entry.path().string() + " not removable: " + rm.message());
    }
  }
}

}  // namespace phpq::stubs
