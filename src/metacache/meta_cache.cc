/*
 * Keeps a project's merged meta rules on disk as two files in one directory: a binary payload, and
 * a JSON manifest of the inputs it was made from. Saving writes the payload and then the manifest,
 * while loading judges the manifest before it opens the payload. The functions share no state in
 * memory, so that order on disk is what ties them together. A cache that does not fit, is missing
 * or cannot be decoded counts as a miss, not as an error.
 */
#include "metacache/meta_cache.h"

#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/paths.h"
#include "binser/atomic_file.h"
#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/version_stamp.h"
#include "typecache/cache_json.h"
#include "typecache/records.h"

namespace phpq::metacache {
namespace {

namespace json = boost::json;

// The call returns false both for a missing file and for a failure, so the error code tells them
// apart; a missing file counts as removed.
binser::Status Remove(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    return base::Error("remove " + path + ": " + ec.message(), base::ErrorKind::kIo);
  }
  return std::nullopt;
}

}  // namespace

bool MetaCacheValid(std::string_view manifest_path, const MetaCacheInputs& inputs) {
  // Without a lock hash nothing identifies the Composer state, so even a manifest that was saved
  // with an empty hash must not match.
  if (inputs.lock_hash.empty()) return false;
  std::ifstream in{std::string(manifest_path), std::ios::binary};
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The error-code overload keeps malformed JSON from throwing; it becomes a plain mismatch.
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec);
  const json::object* o = ec ? nullptr : doc.if_object();
  if (o == nullptr) return false;
  int64_t format = 0, lock_mtime = 0, installed = 0, autoload = 0, root_meta = 0;
  const json::value* hash = o->if_contains("lock_hash");
  if (!typecache::CacheIntField(*o, "format", format) ||
      !typecache::CacheIntField(*o, "lock_mtime", lock_mtime) ||
      !typecache::CacheIntField(*o, "installed_mtime", installed) ||
      !typecache::CacheIntField(*o, "autoload_mtime", autoload) ||
      !typecache::CacheIntField(*o, "root_meta_mtime", root_meta) || hash == nullptr ||
      !hash->is_string()) {
    return false;
  }
  // A lock time of 0 in the inputs means "not known" and leaves the decision to the hash. With 100
  // stored, an input of 0 passes and 200 fails, even if the hashes agree. The other three times
  // must be equal, so a file that has vanished (0 against a stored 100) makes the cache stale.
  return format == kManifestFormat && hash->get_string() == inputs.lock_hash &&
         (inputs.lock_mtime == 0 || inputs.lock_mtime == lock_mtime) &&
         installed == inputs.installed_mtime && autoload == inputs.autoload_mtime &&
         root_meta == inputs.root_meta_mtime;
}

binser::Status SaveMetaCache(std::string_view dir, const MetaCachePayload& payload,
                             const MetaCacheInputs& inputs) {
  const std::string data_path = base::JoinPath(dir, kDataFile);
  auto file = binser::CreateAtomicFile(data_path);
  if (!file) return base::Wrap(std::move(file.error()), "saving the meta rules");
  // On an encoding failure the atomic file is aborted instead of closed, and the encoding error is
  // the one reported, whatever Abort returns.
  if (binser::Status failed = binser::WriteStream(**file, payload, 2, /*strict=*/true)) {
    (void)(*file)->Abort();
    return base::Wrap(std::move(*failed), "encoding the meta rules");
  }
  // The manifest is built only after Close succeeds, so a failed payload write never yields a
  // manifest for these inputs.
  if (binser::Status failed = (*file)->Close()) {
    return base::Wrap(std::move(*failed), "saving the meta rules");
  }
  json::object manifest;
  manifest["format"] = kManifestFormat;
  // MetaCacheValid does not compare this field, so a change of the payload's layout has to be
  // signalled through kManifestFormat.
  if (!binser::VersionStamp().empty()) manifest["generator_version"] = binser::VersionStamp();
  manifest["lock_hash"] = inputs.lock_hash;
  manifest["lock_mtime"] = inputs.lock_mtime;
  // Zero times are left out; MetaCacheValid starts its own variables at 0 to match.
  if (inputs.installed_mtime != 0) manifest["installed_mtime"] = inputs.installed_mtime;
  if (inputs.autoload_mtime != 0) manifest["autoload_mtime"] = inputs.autoload_mtime;
  if (inputs.root_meta_mtime != 0) manifest["root_meta_mtime"] = inputs.root_meta_mtime;
  // Loading does not read this list: the payload record carries its own copy.
  if (!payload.source_paths.empty()) {
    json::array paths;
    for (const std::string& p : payload.source_paths) paths.emplace_back(p);
    manifest["source_paths"] = std::move(paths);
  }
  const std::string text = json::serialize(manifest);
  if (binser::Status failed =
          binser::WriteFileAtomic(base::JoinPath(dir, kManifestFile),
                                  {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
    return base::Wrap(std::move(*failed), "saving the meta rules manifest");
  }
  return std::nullopt;
}

base::Result<std::optional<MetaCachePayload>> LoadMetaCache(std::string_view dir,
                                                            const MetaCacheInputs& inputs,
                                                            const LogFn& log) {
  if (!MetaCacheValid(base::JoinPath(dir, kManifestFile), inputs)) return std::nullopt;
  const std::string data_path = base::JoinPath(dir, kDataFile);
  auto source = binser::OpenFileSource(data_path);
  if (!source) {
    // A fitting manifest without its payload is an ordinary miss, which is also the state after a
    // damaged payload was deleted below.
    if (source.error().IsNotFound()) return std::nullopt;
    return base::Fail(base::Wrap(std::move(source.error()), "loading the meta rules"));
  }
  MetaCachePayload payload;
  binser::Status failed = binser::ReadStream(**source, payload, /*strict=*/true);
  // Releases the source before the deletion below, since some platforms refuse to delete an open
  // file.
  source->reset();
  if (!failed) return std::optional<MetaCachePayload>(std::move(payload));
  if (log) log("meta rules cache " + data_path + " is damaged: " + failed->message);
  // Only the payload goes. The manifest may stay, because the next load then finds no payload and
  // returns nothing. A failed deletion is logged and does not fail the load.
  if (binser::Status removed = Remove(data_path); removed && log) {
    log("meta rules cache " + data_path + " could not be deleted: " + removed->message);
  }
  return std::nullopt;
}

// Stops at the first failure, so a payload that cannot be deleted leaves the manifest in place
// too.
binser::Status RemoveMetaCache(std::string_view dir) {
  for (std::string_view name : {kDataFile, kManifestFile}) {
    if (binser::Status failed = Remove(base::JoinPath(dir, name))) return failed;
  }
  return std::nullopt;
}

}  // namespace phpq::metacache
