/*
 * Finds and creates the directories that hold the cache, one for each project. A project's root is
 * brought to one canonical spelling, hashed into a short name and joined to the cache directory,
 * so relative and linked spellings of a root lead to the same place. Nothing is kept between
 * calls: the environment is read anew each time.
 */
#include "typecache/cache_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "base/sha256.h"
#include "base/text.h"
#include "parsecache/parse_cache.h"

namespace phpq::typecache {
namespace {

namespace fs = std::filesystem;

// Creates `dir` and its missing parents with permissions 0700.
base::Result<std::string> MakeDir(std::string dir) {
  std::error_code ec;
  fs::path built;
  for (const fs::path& part : fs::path(dir)) {
    built /= part;
    // A trailing slash yields an empty last part, and the root itself is never created.
    if (part.empty() || built == built.root_path()) continue;
    if (fs::create_directory(built, ec)) {
      // Reached only for a directory made just now; one that already existed keeps its mode.
      fs::permissions(built, fs::perms::owner_all, fs::perm_options::replace, ec);
      ec.clear();
    }
    if (ec) break;
  }
  // For a regular file is_directory gives false without an error, so that case is given one here.
  if (!ec && !fs::is_directory(dir, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) {
    return base::Fail(base::Wrap(base::Error(ec.message(), base::ErrorKind::kIo),
                                 "creating cache directory " + dir));
  }
  return dir;
}

base::Result<std::string> UserCacheDir() {
  // A relative value such as `cache/x` is passed over and HOME is tried.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return (fs::path(home) / ".cache").string();
  }
  return base::Fail("user cache directory: neither XDG_CACHE_HOME nor HOME is set");
}

}  // namespace

base::Result<std::string> CacheDir() {
  const char* env = std::getenv(kCacheDirEnv);
  // A value of blanks alone counts as unset.
  const std::string_view named = base::TrimAsciiSpace(env == nullptr ? "" : env);
  if (!named.empty()) return MakeDir(base::CleanPath(named));
  auto user = UserCacheDir();
  if (!user) return base::Fail(base::Wrap(std::move(user.error()), "no cache directory"));
  return MakeDir(base::CleanPath((fs::path(*user) / kCacheSubdir).string()));
}

std::string CanonicalRoot(std::string_view path) {
  std::error_code ec;
  fs::path p(path);
  fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  // Fails for a path that does not exist, which then keeps its absolute form.
  fs::path resolved = fs::canonical(p, ec);
  if (!ec) p = resolved;
  return base::CleanPath(p.string());
}

std::string ProjectCacheName(std::string_view canonical_root) {
  return base::Sha256Hex(base::Sha256Of(canonical_root), 8);
}

bool IsProjectCacheName(std::string_view name) {
  // Eight bytes at two digits each.
  if (name.size() != 16) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

base::Result<std::string> ProjectCacheDir(std::string_view project_root) {
  const std::string root = CanonicalRoot(project_root);
  auto base = CacheDir();
  if (!base) return base;
  return MakeDir((fs::path(*base) / ProjectCacheName(root)).string());
}

}  // namespace phpq::typecache
