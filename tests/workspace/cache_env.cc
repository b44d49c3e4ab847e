// Points the project cache of every workspace a test creates at a fresh
// directory of its own, removed when the test program ends, so tests never
// write into the user's cache.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct CacheEnv {
  std::string dir;
  CacheEnv() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "phpq-ws-cache-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      dir = pattern;
      ::setenv("PHPQUENRIX_CACHE_DIR", dir.c_str(), 1);
    }
  }
  ~CacheEnv() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const CacheEnv g_cache_env;

}  // namespace
