// ScanProject over real code bases as Debian packages them: no file listed
// twice, and every .php file a plain walk sees (outside excluded
// directories, package directories and nested projects) is listed. Prints
// the counts; skipped when no code base is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "discovery/collect_php_files.h"
#include "discovery/php_files.h"
#include "discovery/project_scan.h"

namespace phpq::discovery {
namespace {

namespace fs = std::filesystem;

TEST(ScanCorpusTest, RealCodeBases) {
  const char* roots[] = {"/usr/share/wordpress", "/usr/share/php/Illuminate"};
  int scanned = 0;
  for (const char* root : roots) {
    if (!fs::is_directory(root)) continue;
    ++scanned;
    base::Result<ScanResult> scan = ScanProject(root);
    ASSERT_TRUE(scan.has_value()) << scan.error().message;
    std::set<std::string> listed;
    for (const std::string& f : scan->files) EXPECT_TRUE(listed.insert(f).second) << "twice: " << f;
    size_t seen = 0, missing = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string path = it->path().string();
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        const std::string name = it->path().filename().string();
        if (IsExcludedDirName(name) || name == "vendor" ||
            (path != root && HasProjectMarker(path) && !HasProjectMarker(root))) {
          it.disable_recursion_pending();
        }
        continue;
      }
      if (it->path().extension() != ".php" || !it->is_regular_file(ec)) continue;
      ++seen;
      if (listed.count(path) == 0) {
        ++missing;
        ADD_FAILURE() << "not listed: " << path;
        if (missing > 10) break;
      }
    }
    std::printf("%s: %zu files listed, %zu .php files seen, %zu directory times\n", root,
                scan->files.size(), seen, scan->dirMTimes.size());
  }
  if (scanned == 0) GTEST_SKIP() << "no code base installed";
}

// The language server's file list of a project is the index pass's.
TEST(ScanCorpusTest, CollectPhpFilesAgreesWithTheScan) {
  const char* roots[] = {"/usr/share/wordpress", "/usr/share/php/Illuminate"};
  int compared = 0;
  for (const char* root : roots) {
    if (!fs::is_directory(root)) continue;
    ++compared;
    base::Result<ScanResult> scan = ScanProject(root);
    ASSERT_TRUE(scan.has_value()) << scan.error().message;
    base::Result<std::vector<std::string>> collected = CollectPhpFiles(root);
    ASSERT_TRUE(collected.has_value()) << collected.error().message;
    EXPECT_EQ(*collected, scan->files) << root;
    std::printf("%s: %zu files collected\n", root, collected->size());
  }
  if (compared == 0) GTEST_SKIP() << "no code base installed";
}

}  // namespace
}  // namespace phpq::discovery
