#include "discovery/collect_php_files.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "base/paths.h"
#include "discovery/links.h"
#include "discovery/php_files.h"

namespace phpq::discovery {
namespace {

// One walk's state: the visited set and the list are shared by the root's
// walk and those of the linked packages.
struct Collector {
  VisitedSet visited;
  std::vector<std::string> files;

  std::optional<base::Error> WalkProject(const std::string& root, bool is_root) {
    WalkRules rules;
    rules.skip_nested_projects = true;
    rules.package_dir = [this](const std::string& package_dir) {
      return WalkPackages(package_dir);
    };
    std::optional<base::Error> err = WalkPHPFiles(root, &visited, &files, rules);
    // A linked package that cannot be listed is only left out.
    if (err && !is_root) {
      spdlog::warn("skipping a linked package: {}", err->message);
      return std::nullopt;
    }
    return err;
  }

  // A linked package is a project root of its own for the nested rule.
  std::optional<base::Error> WalkPackages(const std::string& package_dir) {
    return ForEachLinkedPackage(package_dir,
                                [this](const std::string& package, const std::string&) {
                                  return WalkProject(package, false);
                                });
  }
};

}  // namespace

base::Result<std::vector<std::string>> CollectPhpFiles(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return base::Fail("examining " + path + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  if (!S_ISDIR(st.st_mode)) {
    std::vector<std::string> out;
    if (IsPHPFile(path)) out.push_back(base::AbsoluteCleanPath(path));
    return out;
  }
  Collector collector;
  collector.files.reserve(256);
  if (auto err = collector.WalkProject(path, true)) return base::Fail(*err);
  return std::move(collector.files);
}

}  // namespace phpq::discovery
