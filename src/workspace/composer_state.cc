/*
 * Gives callers an index of a project's vendor code, taken from the project cache when a recorded
 * state still matches the files on disk and built afresh otherwise. The state is a small JSON file
 * holding the lock file's hash and time, the times of two Composer metadata files and the stamp of
 * the program build. A load measures these once, tests the stored state against them, and then
 * either reads the symbols file or rebuilds and writes symbols first, state second. Nothing is
 * kept in memory between calls: what they share is the files in the cache directory.
 */
#include "workspace/composer_state.h"

#include <glob.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/paths.h"
#include "base/sha256.h"
#include "binser/atomic_file.h"
#include "binser/version_stamp.h"
#include "discovery/links.h"
#include "metacache/meta_cache.h"
#include "typecache/cache_dir.h"
#include "typecache/cache_json.h"
#include "workspace/vendor_index.h"

namespace phpq::workspace {
namespace {

namespace json = boost::json;

std::string MetaDir(std::string_view root) {
  return base::JoinPath(base::JoinPath(root, kVendorDirName), kComposerMetaDir);
}

// An absent key counts as an empty string and succeeds; only a value of another type fails. The
// writer leaves out an empty generator stamp, so such a file still reads back as equal to it.
bool TextField(const json::object& o, std::string_view key, std::string& out) {
  out.clear();
  const json::value* v = o.if_contains(key);
  if (v == nullptr) return true;
  if (!v->is_string()) return false;
  out = std::string(v->get_string());
  return true;
}

// A file that is already gone counts as removed, so callers may repeat a removal.
std::optional<base::Error> RemoveFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    return base::Error("removing " + path + ": " + ec.message(), base::ErrorKind::kIo);
  }
  return std::nullopt;
}

OutsideIndex FromBuild(VendorBuild build, std::string lock_hash) {
  OutsideIndex out;
  // The counters are read from the index before the index is moved out below; the other order
  // would go through an emptied pointer.
  out.counters = CountTableOf(build.index->SnapshotUsageCounts());
  out.files = build.files.size();
  out.index = std::move(build.index);
  out.lock_hash = std::move(lock_hash);
  return out;
}

}  // namespace

// Empty when the lock file cannot be opened, which the freshness test takes as never fresh.
std::string LockHash(std::string_view root) {
  std::ifstream in(base::JoinPath(root, kComposerLock), std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return base::Sha256Hex(base::Sha256Of(bytes));
}

// Nanoseconds since the epoch, so 1 s and 5 ns give 1000000005. 0 stands for an empty path or a
// failed stat. Links are followed: the time is that of the target.
int64_t FileMtime(std::string_view path) {
  if (path.empty()) return 0;
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

int64_t LockMtime(std::string_view root) { return FileMtime(base::JoinPath(root, kComposerLock)); }

int64_t ComposerFileMtime(std::string_view root, std::string_view name) {
  return FileMtime(base::JoinPath(MetaDir(root), name));
}

ComposerStateInputs MeasureComposerState(std::string_view root) {
  // Filled by position: the last three are all integers, so swapping two would compile and compare
  // the wrong files.
  return ComposerStateInputs{LockHash(root), LockMtime(root),
                             ComposerFileMtime(root, kInstalledPackagesFile),
                             ComposerFileMtime(root, kFirstAutoloadFile)};
}

std::optional<base::Error> WriteComposerState(const std::string& path,
                                              const ComposerStateInputs& inputs) {
  json::object state;
  state["format"] = kComposerStateFormat;
  if (!binser::VersionStamp().empty()) state["generator_version"] = binser::VersionStamp();
  state["lock_hash"] = inputs.lock_hash;
  state["lock_mtime"] = inputs.lock_mtime;
  // A time of 0 means the file could not be measured and is left out rather than stored.
  if (inputs.installed_mtime != 0) state["installed_mtime"] = inputs.installed_mtime;
  if (inputs.autoload_mtime != 0) state["autoload_mtime"] = inputs.autoload_mtime;
  const std::string text = json::serialize(state);
  return binser::WriteFileAtomic(path,
                                 {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Any doubt answers false: no lock hash, an unreadable file, bad JSON or a field of the wrong
// type. A lock time of 0 in `inputs` skips that one comparison, while the other two times must
// match exactly: with 5 stored for the installed packages and the file now gone, 0 differs from 5
// and the state is stale. A lock file rewritten with the same bytes is stale too, by its time.
bool IsStateFileFresh(const std::string& path, const ComposerStateInputs& inputs) {
  if (inputs.lock_hash.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec);
  const json::object* o = ec ? nullptr : doc.if_object();
  if (o == nullptr) return false;
  int64_t format = 0, lock_mtime = 0, installed = 0, autoload = 0;
  std::string generator, lock_hash;
  if (!typecache::CacheIntField(*o, "format", format) ||
      !TextField(*o, "generator_version", generator) || !TextField(*o, "lock_hash", lock_hash) ||
      !typecache::CacheIntField(*o, "lock_mtime", lock_mtime) ||
      !typecache::CacheIntField(*o, "installed_mtime", installed) ||
      !typecache::CacheIntField(*o, "autoload_mtime", autoload)) {
    return false;
  }
  // Another build may file declarations another way: its cache is not ours.
  return format == kComposerStateFormat && generator == binser::VersionStamp() &&
         lock_hash == inputs.lock_hash &&
         (inputs.lock_mtime == 0 || inputs.lock_mtime == lock_mtime) &&
         installed == inputs.installed_mtime && autoload == inputs.autoload_mtime;
}

bool IsComposerStateFresh(std::string_view root) {
  auto dir = typecache::ProjectCacheDir(root);
  // Without a cache directory there is no state to trust, so the answer is no rather than an
  // error.
  if (!dir) return false;
  return IsStateFileFresh(base::JoinPath(*dir, kComposerStateFile), MeasureComposerState(root));
}

base::Result<OutsideIndex> LoadVendorIndex(std::string_view root, bool force) {
  struct stat st;
  const std::string manifest = base::JoinPath(root, kComposerManifest);
  // Only a manifest that does not exist yields the empty index; another stat failure goes on to
  // the load. errno is read only after stat has failed.
  if (::stat(manifest.c_str(), &st) != 0 && errno == ENOENT) return OutsideIndex{};
  discovery::RegisterLinkedPackages(std::string(root));
  auto dir = typecache::ProjectCacheDir(root);
  if (!dir) {
    // No cache directory is no failure here: the index is built and returned, and nothing is
    // written.
    auto build = BuildVendorIndex(root);
    if (!build) return base::Fail(std::move(build.error()));
    return FromBuild(std::move(*build), LockHash(root));
  }
  const ComposerStateInputs inputs = MeasureComposerState(root);
  const std::string state_path = base::JoinPath(*dir, kComposerStateFile);
  const std::string symbols_path = base::JoinPath(*dir, kVendorSymbolsFile);
  if (!force && IsStateFileFresh(state_path, inputs)) {
    // A fresh state does not suffice: when the symbols file yields no summary, control falls
    // through to the rebuild.
    auto summary = ReadSymbolsFile(symbols_path);
    if (summary && *summary) {
      spdlog::info("vendor index from cache: root {} lock {}", root, inputs.lock_hash);
      OutsideIndex out;
      out.index = IndexFromSummary(**summary);
      out.counters = CountTableOf((*summary)->counters);
      out.from_cache = true;
      out.files = (*summary)->files.size();
      out.lock_hash = inputs.lock_hash;
      return out;
    }
  }
  spdlog::info("vendor index rebuild: root {} force {} lock {}", root, force, inputs.lock_hash);
  auto build = BuildVendorIndex(root);
  if (!build) return base::Fail(std::move(build.error()));
  RemoveStaleComposerFiles(*dir);
  // Taken while `build` still owns the index, which the return below moves away.
  const FileSummary summary = SummaryOf(*build->index, build->files);
  // A failed write only costs the cache: it is logged and the built index is still returned.
  if (auto failed = WriteSymbolsFile(summary, symbols_path)) {
    spdlog::warn("vendor symbols file not written: root {}: {}", root, failed->message);
  }
  // The times measured before the build: a lock file changed meanwhile makes
  // the next test fail.
  if (auto failed = WriteComposerState(state_path, inputs)) {
    spdlog::warn("composer state file not written: root {}: {}", root, failed->message);
  }
  return FromBuild(std::move(*build), inputs.lock_hash);
}

// Unlike a load, this fails when there is no cache directory. It stops at the first file it cannot
// remove, so the state file may remain when the symbols file could not go.
std::optional<base::Error> InvalidateComposerCache(std::string_view root) {
  auto dir = typecache::ProjectCacheDir(root);
  if (!dir) return base::Wrap(std::move(dir.error()), "invalidating the composer cache");
  for (std::string_view name : {kVendorSymbolsFile, kComposerStateFile}) {
    if (auto failed = RemoveFile(base::JoinPath(*dir, name))) {
      return base::Wrap(std::move(*failed), "invalidating the composer cache");
    }
  }
  // Only a warning, as both vendor files are gone by now.
  if (auto failed = metacache::RemoveMetaCache(*dir)) {
    spdlog::warn("meta rules cache not removed: {}", failed->message);
  }
  return std::nullopt;
}

void RemoveStaleComposerFiles(const std::string& cache_dir) {
  // The leading dot is spelled out because a glob wildcard does not match one at the start of a
  // name.
  static constexpr std::string_view kPatterns[] = {".vendor_symbols.bin.tmp-*",
                                                   ".composer_state.json.tmp-*"};
  for (std::string_view pattern : kPatterns) {
    glob_t matches{};
    if (::glob(base::JoinPath(cache_dir, pattern).c_str(), 0, nullptr, &matches) == 0) {
      // Best effort: a leftover that cannot be removed must not stop the rebuild that calls this.
      for (size_t i = 0; i < matches.gl_pathc; ++i) (void)RemoveFile(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
  }
}

}  // namespace phpq::workspace
