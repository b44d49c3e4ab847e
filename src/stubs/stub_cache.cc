/*
 * Keeps one PHP version's stubs on disk between runs, as two files. The manifest is a small JSON
 * text naming the version, stub directory and digest that the data belongs to; the data file is a
 * binser record of symbols, counts and edges. The store checks the manifest first and decodes the
 * data only when it matches. A damaged data file is removed and reported as absent, so that the
 * caller builds the stubs anew.
 */
#include "stubs/stub_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "binser/atomic_file.h"
#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/version_stamp.h"
#include "stubs/stub_log.h"
#include "stubs/stub_versions.h"
#include "typecache/cache_names.h"
#include "typecache/records.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr std::string_view kManifestEnding = "-manifest.json";
constexpr std::string_view kDataEnding = ".snapshot";

// An absent key gives an empty string and leaves `ok` alone, because the writer leaves out an
// empty digest. Only a value of another type clears `ok`, and it is not set back to true here.
std::string StringField(const json::object& o, std::string_view key, bool* ok) {
  const json::value* v = o.if_contains(key);
  if (v == nullptr) return {};
  if (!v->is_string()) {
    *ok = false;
    return {};
  }
  return std::string(v->get_string());
}

}  // namespace

// Two version texts can share these paths: "8.4/1" and "8.4_1" both give "8.4_1". The manifest
// keeps the raw text, which tells them apart.
StubCachePaths StubCachePathsIn(std::string_view cache_dir, std::string_view version) {
  const std::string stem = std::string(typecache::kStubCachePrefix) + SanitizeVersion(version);
  const fs::path dir(cache_dir);
  return {(dir / (stem + std::string(kManifestEnding))).string(),
          (dir / (stem + std::string(kDataEnding))).string()};
}

bool IsStubManifestValid(std::string_view path, const StubsManifest& expected) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  boost::system::error_code ec;
  json::value v = json::parse(text.str(), ec);
  const json::object* o = ec ? nullptr : v.if_object();
  if (o == nullptr) return false;
  const json::value* format = o->if_contains("format");
  if (format == nullptr || !format->is_int64() || format->get_int64() != kStubsManifestFormat) {
    return false;
  }
  // The version key must be present even if the expected version is empty. An absent directory or
  // digest reads as empty and so matches only an empty expected value.
  bool ok = o->contains("version");
  const std::string version = StringField(*o, "version", &ok);
  const std::string dir = StringField(*o, "stub_dir", &ok);
  const std::string digest = StringField(*o, "stub_digest", &ok);
  return ok && version == expected.version && dir == expected.stub_dir &&
         digest == expected.stub_digest;
}

binser::Status WriteStubManifest(std::string_view path, const StubsManifest& manifest) {
  json::object o;
  o["version"] = manifest.version;
  const std::string& stamp = binser::VersionStamp();
  if (!stamp.empty()) o["generator_version"] = stamp;
  o["format"] = kStubsManifestFormat;
  o["stub_dir"] = manifest.stub_dir;
  if (!manifest.stub_digest.empty()) o["stub_digest"] = manifest.stub_digest;
  const std::string text = json::serialize(o);
  const std::string target(path);
  // Rewrites the file in place. With O_NOFOLLOW the open fails when the last path component is a
  // symbolic link, so the target of a link is not truncated.
  const int fd =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return base::Error("writing " + target + ": " + std::strerror(errno), base::ErrorKind::kIo);
  }
  // The mode given to open is filtered by the umask; the manifest is 0644.
  (void)::fchmod(fd, 0644);
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop resumes at `done`; a call interrupted by a
    // signal is repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close may change errno, so the cause is saved for the message first.
      const int err = errno;
      ::close(fd);
      return base::Error("writing " + target + ": " + std::strerror(err), base::ErrorKind::kIo);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) {
    return base::Error("closing " + target + ": " + std::strerror(errno), base::ErrorKind::kIo);
  }
  return std::nullopt;
}

binser::Status WriteStubData(const StubsData& data, std::string_view path) {
  auto file = binser::CreateAtomicFile(path);
  if (!file) return std::move(file.error());
  if (binser::Status failed = binser::WriteStream(**file, data, 2, /*strict=*/true)) {
    (void)(*file)->Abort();
    return failed;
  }
  return (*file)->Close();
}

base::Result<std::optional<StubsData>> ReadStubData(std::string_view path) {
  const std::string target(path);
  auto source = binser::OpenFileSource(target);
  if (!source) {
    if (source.error().IsNotFound()) return std::nullopt;
    return base::Fail(base::Wrap(std::move(source.error()), "reading stubs data"));
  }
  StubsData data;
  binser::Status failed = binser::ReadStream(**source, data, /*strict=*/true);
  // Lets go of the source before the file may be removed below.
  source->reset();
  if (!failed) {
    // A record can decode and still hold null symbols. One is enough to reject the whole file, so
    // callers may dereference each symbol they get.
    for (size_t i = 0; i < data.symbols.size(); ++i) {
      if (data.symbols[i] != nullptr) continue;
      StubLog("stubs data file has an absent entry " + std::to_string(i) + ": " + target);
      failed = base::Error("absent entry", base::ErrorKind::kIo);
      break;
    }
    if (!failed) return std::optional<StubsData>(std::move(data));
  } else {
    StubLog("stubs data file undecodable: " + failed->message + ": " + target);
  }
  std::error_code ec;
  if (!fs::remove(target, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    StubLog("stubs data file " + target + " not removable: " + ec.message());
  }
  return std::nullopt;
}

}  // namespace phpq::stubs
