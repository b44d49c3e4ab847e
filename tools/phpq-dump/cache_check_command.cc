/*
 * Loads a project's type cache from disk and prints a JSON line telling how each part of it fared.
 * The FILE arguments supply current modification times, which are held against the manifest to
 * count changed files. Codecs are registered before anything is loaded, and the state of the
 * snapshot and auxiliary files combines what existed before the load with what the load returned.
 */
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cache_summary.h"
#include "command.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_dir.h"
#include "typecache/cache_files.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "--root=DIR FILE...";

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "phpq-dump cache-check: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump cache-check %s\n", kUsage);
  return 2;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

int RunCacheCheck(int argc, char** argv) {
  std::string root;
  typecache::FileTimes current;
  bool any_file = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option");
    } else {
      any_file = true;
      const std::string path = fs::absolute(arg).lexically_normal().string();
      // A file whose time cannot be read stays out of `current` but still counts as a FILE
      // argument.
      if (auto t = typecache::ModificationTime(path)) current.emplace(path, *t);
    }
  }
  if (root.empty() || !any_file) return Usage(nullptr);

  typecache::RegisterCacheCodecs();
  auto dir = typecache::ProjectCacheDir(root);
  if (!dir) {
    std::fprintf(stderr, "phpq-dump cache-check: %s\n", dir.error().message.c_str());
    return 1;
  }
  typecache::CacheFiles files(*dir);
  auto manifest = files.LoadManifest();
  // Manifest and snapshot errors go to stderr without ending the run; the JSON line still follows.
  if (!manifest) std::fprintf(stderr, "%s\n", manifest.error().message.c_str());
  const bool had_snapshot = Exists(files.SnapshotPath());
  // Noted before LoadSnapshot, so that an auxiliary file gone after the load is reported as
  // rejected, not absent.
  const bool had_aux = Exists(files.AuxiliaryPath());
  auto snapshot = files.LoadSnapshot();
  if (!snapshot) std::fprintf(stderr, "%s\n", snapshot.error().message.c_str());
  // A load can give an error, no value or a snapshot; just the last counts as loaded and makes the
  // exit code 0.
  const bool loaded = snapshot && snapshot->has_value();

  boost::json::object out;
  out["dir"] = *dir;
  const int64_t version = manifest ? manifest->schema_version : 0;
  out["manifest_version"] = version;
  out["snapshot"] = loaded ? "loaded" : had_snapshot ? "rejected" : "absent";
  out["aux"] = !had_aux                                  ? "absent"
               : loaded && Exists(files.AuxiliaryPath()) ? "applied"
                                                         : "rejected";
  // The manifest is compared only if its schema version is the current one. Otherwise each file in
  // `current` counts as changed: three files give 3.
  out["changed"] = version == typecache::kSchemaVersion ? manifest->ChangedFiles(current).size()
                                                        : current.size();
  if (loaded) {
    out["files"] = manifest && manifest->files ? manifest->files->size() : 0;
    AddSnapshotSummary(**snapshot, out);
  }
  std::printf("%s\n", boost::json::serialize(out).c_str());
  return loaded ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(cache - check, kUsage, RunCacheCheck);

}  // namespace phpq::tools
