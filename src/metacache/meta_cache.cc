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
#include "typecache/records.h"

namespace phpq::metacache {
namespace {

namespace json = boost::json;

// An integer field: absent gives 0; false when present but not an integer.
bool IntField(const json::object& o, std::string_view key, int64_t& out) {
  out = 0;
  const json::value* v = o.if_contains(key);
  if (v == nullptr) return true;
  if (v->is_int64()) {
    out = v->get_int64();
    return true;
  }
  if (v->is_uint64() && v->get_uint64() <= INT64_MAX) {
    out = static_cast<int64_t>(v->get_uint64());
    return true;
  }
  return false;
}

binser::Status Remove(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    return base::Error("remove " + path + ": " + ec.message(), base::ErrorKind::kIo);
  }
  return std::nullopt;
}

}  // namespace

bool MetaCacheValid(std::string_view manifest_path, const MetaCacheInputs& inputs) {
  if (inputs.lock_hash.empty()) return false;
  std::ifstream in{std::string(manifest_path), std::ios::binary};
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec);
  const json::object* o = ec ? nullptr : doc.if_object();
  if (o == nullptr) return false;
  int64_t format = 0, lock_mtime = 0, installed = 0, autoload = 0, root_meta = 0;
  const json::value* hash = o->if_contains("lock_hash");
  if (!IntField(*o, "format", format) || !IntField(*o, "lock_mtime", lock_mtime) ||
      !IntField(*o, "installed_mtime", installed) || !IntField(*o, "autoload_mtime", autoload) ||
      !IntField(*o, "root_meta_mtime", root_meta) || hash == nullptr || !hash->is_string()) {
    return false;
  }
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
  if (binser::Status failed = binser::WriteStream(**file, payload, 2, /*strict=*/true)) {
    (void)(*file)->Abort();
    return base::Wrap(std::move(*failed), "encoding the meta rules");
  }
  if (binser::Status failed = (*file)->Close()) {
    return base::Wrap(std::move(*failed), "saving the meta rules");
  }
  json::object manifest;
  manifest["format"] = kManifestFormat;
  if (!binser::VersionStamp().empty()) manifest["generator_version"] = binser::VersionStamp();
  manifest["lock_hash"] = inputs.lock_hash;
  manifest["lock_mtime"] = inputs.lock_mtime;
  if (inputs.installed_mtime != 0) manifest["installed_mtime"] = inputs.installed_mtime;
  if (inputs.autoload_mtime != 0) manifest["autoload_mtime"] = inputs.autoload_mtime;
  if (inputs.root_meta_mtime != 0) manifest["root_meta_mtime"] = inputs.root_meta_mtime;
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
    if (source.error().IsNotFound()) return std::nullopt;
    return base::Fail(base::Wrap(std::move(source.error()), "loading the meta rules"));
  }
  MetaCachePayload payload;
  binser::Status failed = binser::ReadStream(**source, payload, /*strict=*/true);
  source->reset();
  if (!failed) return std::optional<MetaCachePayload>(std::move(payload));
  if (log) log("meta rules cache " + data_path + " is damaged: " + failed->message);
  if (binser::Status removed = Remove(data_path); removed && log) {
    log("meta rules cache " + data_path + " could not be deleted: " + removed->message);
  }
  return std::nullopt;
}

binser::Status RemoveMetaCache(std::string_view dir) {
  for (std::string_view name : {kDataFile, kManifestFile}) {
    if (binser::Status failed = Remove(base::JoinPath(dir, name))) return failed;
  }
  return std::nullopt;
}

}  // namespace phpq::metacache
