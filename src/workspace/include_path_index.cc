/*
 * Builds a symbol index over configured include paths and caches it on disk, one directory per
 * normalized path list. LoadIncludePathIndex drives it: it normalizes the paths, derives the cache
 * directory from them, measures the files' modification times and compares those with the stored
 * manifest. On a match the symbols file is read back; otherwise the index is built afresh and both
 * cache files are written. Cache trouble on that way costs a rebuild or a warning, while
 * PurgeIncludePathCaches reports its errors to the caller.
 */
#include "workspace/include_path_index.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "base/paths.h"
#include "base/sha256.h"
#include "base/text.h"
#include "binser/version_stamp.h"
#include "discovery/fixed_names.h"
#include "discovery/php_files.h"
#include "typecache/cache_dir.h"
#include "typecache/cache_json.h"
#include "typecache/cache_names.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// The extension after the last "." of the last element is the first of the
// built-in PHP ones.
bool HasFirstPHPExtension(std::string_view path) {
  // The directory part is cut off first, so a dot in it does not count: "lib.d/tool" has no
  // extension. Case is ignored.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return base::AsciiLowerText(name.substr(dot + 1)) == discovery::kPhpExtensions[0];
}

// A missing or null "files" gives an empty map, which is still a valid answer. Anything else that
// is not an object of parseable time strings gives nullopt, and one bad entry rejects the whole
// map.
std::optional<typecache::FileTimes> StoredTimes(const json::value* files) {
  typecache::FileTimes out;
  if (files == nullptr || files->is_null()) return out;
  const json::object* o = files->if_object();
  if (o == nullptr) return std::nullopt;
  for (const auto& entry : *o) {
    if (!entry.value().is_string()) return std::nullopt;
    auto t = typecache::ParseFileTime(entry.value().get_string());
    if (!t) return std::nullopt;
    out.emplace(std::string(entry.key()), *t);
  }
  return out;
}

}  // namespace

// Keeps the first of several spellings with the same canonical path, and the order of the rest.
// That order matters later: it enters the cache key, and an earlier path takes a shared file's
// declarations first.
std::vector<std::string> NormalizeIncludePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& raw : paths) {
    const std::string_view trimmed = base::TrimAsciiSpace(raw);
    if (trimmed.empty()) continue;
    std::string canonical = base::CanonicalPath(trimmed);
    if (canonical.empty() || !seen.insert(canonical).second) continue;
    out.push_back(std::move(canonical));
  }
  return out;
}

std::string IncludePathCacheKey(const std::vector<std::string>& normalized) {
  std::string joined;
  for (size_t i = 0; i < normalized.size(); ++i) {
    // The separator keeps different lists apart: without it {"ab", "c"} and {"a", "bc"} would both
    // join to "abc". A NUL cannot occur inside a path.
    if (i > 0) joined.push_back('\0');
    joined += normalized[i];
  }
  return base::Sha256Hex(base::Sha256Of(joined), 6);
}

// Only composes names; nothing is created or checked on disk.
IncludePathFiles IncludePathCachePaths(const std::string& cache_dir, const std::string& key) {
  IncludePathFiles out;
  out.dir = cache_dir + "/" + typecache::kIncludePathCachePrefix + key;
  out.manifest = out.dir + "/" + kIncludePathManifestFile;
  out.data = out.dir + "/" + kIncludePathDataFile;
  return out;
}

// Paths that cannot be examined or listed are passed over without an error, so the result covers
// just what can be read now. Keys are canonical, so a file reached through two include paths has
// one entry.
typecache::FileTimes IncludePathMTimes(const std::vector<std::string>& normalized) {
  typecache::FileTimes out;
  for (const std::string& path : normalized) {
    std::vector<std::string> files;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      auto listed = discovery::ListPHPFiles(path);
      if (!listed) continue;
      files = std::move(*listed);
    } else if (discovery::IsPHPFile(path)) {
      files.push_back(path);
    }
    for (const std::string& file : files) {
      // Looked at again because a listed file may have gone since, or its name may belong to a
      // directory.
      if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      auto t = typecache::ModificationTime(file);
      if (t) out.insert_or_assign(base::CanonicalPath(file), *t);
    }
  }
  return out;
}

// Says yes only if the format, the generator version, the path list and the file times all agree;
// an unreadable or malformed manifest is simply not valid, and the caller rebuilds.
bool IncludePathManifestValid(const std::string& manifest_path,
                              const std::vector<std::string>& normalized,
                              const typecache::FileTimes& times) {
  std::ifstream in(manifest_path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  boost::system::error_code ec;
  json::value doc = typecache::ParseCacheJson(text, ec);
  const json::object* o = ec ? nullptr : doc.if_object();
  if (o == nullptr) return false;
  const json::value* format = o->if_contains("format");
  if (format == nullptr || !format->is_int64() || format->get_int64() != kIncludePathFormat) {
    return false;
  }
  // Declarations an older generator made are not read.
  const json::value* generator = o->if_contains("generator_version");
  // A missing version reads as empty, which matches the writer: it leaves the field out when this
  // build's stamp is empty.
  const std::string_view stored_generator = generator != nullptr && generator->is_string()
                                                ? std::string_view(generator->get_string())
                                                : std::string_view();
  if (stored_generator != binser::VersionStamp()) return false;
  const json::value* paths = o->if_contains("paths");
  const json::array* list = paths ? paths->if_array() : nullptr;
  // Compared element by element, so the same paths in another order do not match. The size test
  // also keeps the indexing below within the array.
  if (list == nullptr || list->size() != normalized.size()) return false;
  for (size_t i = 0; i < normalized.size(); ++i) {
    if (!(*list)[i].is_string() || (*list)[i].get_string() != normalized[i]) return false;
  }
  auto stored = StoredTimes(o->if_contains("files"));
  if (!stored) return false;
  typecache::CacheManifest manifest;
  manifest.files = std::move(*stored);
  return manifest.ChangedFiles(times).empty();
}

// Whatever the validity check compares must be written here in the same form. "updated_at" is not
// among it, so its value does not affect whether the cache is used.
std::optional<base::Error> WriteIncludePathManifest(const std::string& path,
                                                    const std::vector<std::string>& normalized,
                                                    const typecache::FileTimes& times) {
  json::object manifest;
  manifest["format"] = kIncludePathFormat;
  if (!binser::VersionStamp().empty()) manifest["generator_version"] = binser::VersionStamp();
  manifest["updated_at"] = typecache::FormatFileTime(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
  json::array paths;
  for (const std::string& p : normalized) paths.emplace_back(p);
  manifest["paths"] = std::move(paths);
  json::object files;
  for (const auto& [file, t] : times) files[file] = typecache::FormatFileTime(t);
  manifest["files"] = std::move(files);
  const std::string text = json::serialize(manifest);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return base::Error("writing " + path + ": cannot open", base::ErrorKind::kIo);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still seen
  // by the test below.
  out.close();
  if (!out) return base::Error("writing " + path + ": write failed", base::ErrorKind::kIo);
  fs::permissions(path, fs::perms(0644), fs::perm_options::replace);
  return std::nullopt;
}

// Two sets are kept: `seen` makes the returned file list unique, and `declared` does so for what
// is put into the index. With /a and /a/sub both configured, the files under /a/sub are taken
// while /a is indexed and are not filed again for /a/sub.
VendorBuild BuildIncludePathIndex(const std::vector<std::string>& normalized) {
  VendorBuild build;
  build.index = std::make_shared<symbols::SymbolIndex>();
  SeenPaths seen;
  // Files whose declarations were taken: one an earlier path took is not
  // filed twice.
  SeenPaths declared;
  auto add = [&build, &seen](const std::string& file) {
    std::string key = base::CanonicalPath(file);
    // A file without a canonical path is still told apart by its cleaned name; with an empty key
    // all such files would count as one.
    if (key.empty()) key = base::CleanPath(file);
    if (seen.insert(key).second) build.files.push_back(file);
  };
  for (const std::string& path : normalized) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      auto listed = IndexVendorDirectory(path, *build.index, &declared);
      if (!listed) continue;
      for (const std::string& file : *listed) add(file);
    } else if (HasFirstPHPExtension(path)) {
      if (!declared.insert(base::CanonicalPath(path)).second) continue;
      IndexVendorFile(path, *build.index);
      add(path);
    }
  }
  // Runs once after the loop, so that it gets the files of all the paths together.
  AddVendorEdges(build.files, *build.index);
  return build;
}

IncludePathIndex LoadIncludePathIndex(const std::vector<std::string>& paths) {
  IncludePathIndex out;
  out.paths = NormalizeIncludePaths(paths);
  if (out.paths.empty()) return out;
  auto from_build = [&out](VendorBuild build) {
    // The counters are read before the index is moved out below; the other way round would use a
    // null pointer.
    out.outside.counters = CountTableOf(build.index->SnapshotUsageCounts());
    out.outside.files = build.files.size();
    out.outside.index = std::move(build.index);
  };
  auto cache_dir = typecache::CacheDir();
  // Without a cache directory the index is still built, just not stored.
  if (!cache_dir) {
    from_build(BuildIncludePathIndex(out.paths));
    return out;
  }
  const IncludePathFiles files = IncludePathCachePaths(*cache_dir, IncludePathCacheKey(out.paths));
  // Measured before the build, and these same times go into the manifest. A file edited during
  // indexing thus differs from its recorded time at the next load and causes a rebuild, where
  // times taken afterwards would hide the edit.
  const typecache::FileTimes times = IncludePathMTimes(out.paths);
  if (IncludePathManifestValid(files.manifest, out.paths, times)) {
    // A valid manifest is not enough: if the symbols file cannot be read or yields nothing,
    // control falls through to the build.
    auto summary = ReadSymbolsFile(files.data);
    if (summary && *summary) {
      out.outside.index = IndexFromSummary(**summary);
      out.outside.counters = CountTableOf((*summary)->counters);
      out.outside.files = (*summary)->files.size();
      out.outside.from_cache = true;
      return out;
    }
  }
  spdlog::info("indexing {} include paths", out.paths.size());
  VendorBuild build = BuildIncludePathIndex(out.paths);
  std::error_code ec;
  fs::create_directories(files.dir, ec);
  // With no directory to write into, the fresh index is returned uncached.
  if (ec || !fs::is_directory(files.dir)) {
    from_build(std::move(build));
    return out;
  }
  fs::permissions(files.dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  // A failed write is only logged, since the index in memory is complete and is returned either
  // way.
  if (auto failed = WriteSymbolsFile(SummaryOf(*build.index, build.files), files.data)) {
    spdlog::warn("include-path symbols file not written: {}", failed->message);
  }
  if (auto failed = WriteIncludePathManifest(files.manifest, out.paths, times)) {
    spdlog::warn("include-path manifest not written: {}", failed->message);
  }
  from_build(std::move(build));
  return out;
}

std::optional<base::Error> PurgeIncludePathCaches() {
  auto cache_dir = typecache::CacheDir();
  if (!cache_dir) return base::Wrap(std::move(cache_dir.error()), "purging include-path caches");
  std::error_code ec;
  fs::directory_iterator it(*cache_dir, ec);
  if (ec) {
    // No cache directory means there is nothing to purge, which counts as success.
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    return base::Error("purging include-path caches: listing " + *cache_dir + ": " + ec.message(),
                       base::ErrorKind::kIo);
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    // The directory holds other caches too; only entries with the include-path prefix are removed.
    if (!path.filename().string().starts_with(typecache::kIncludePathCachePrefix)) continue;
    std::error_code remove_ec;
    fs::remove_all(path, remove_ec);
    // An entry another process removed first is no error. Any other failure ends the purge there,
    // with the entries after it still in place.
    if (remove_ec && remove_ec != std::errc::no_such_file_or_directory) {
      return base::Error("purging include-path cache " + path.string() + ": " + remove_ec.message(),
                         base::ErrorKind::kIo);
    }
  }
  return std::nullopt;
}

}  // namespace phpq::workspace
