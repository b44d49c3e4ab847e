// phpq-dump vendor: the vendor index of a Composer project, from the cache
// in PHPQUENRIX_CACHE_DIR when still fresh, else built and cached.
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "workspace/composer_state.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "[--force] ROOT";

// Exit code 2 stands for bad arguments and 1 for an index that could not be loaded. On success one
// JSON line goes to stdout.
int RunVendor(int argc, char** argv) {
  bool force = false;
  std::string root;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--force") {
      // Options may come before or after the root, but a second root is refused as a usage error.
      force = true;
    } else if (arg.starts_with("--") || !root.empty()) {
      std::fprintf(stderr, "usage: phpq-dump vendor %s\n", kUsage);
      return 2;
    } else {
      root = base::AbsoluteCleanPath(arg);
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: phpq-dump vendor %s\n", kUsage);
    return 2;
  }
  // Done ahead of the load and before the clock starts, so "ms" covers LoadVendorIndex alone.
  binser::RegisterTypeNames();
  const auto start = std::chrono::steady_clock::now();
  auto loaded = workspace::LoadVendorIndex(root, force);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!loaded) {
    std::fprintf(stderr, "phpq-dump vendor: %s\n", loaded.error().message.c_str());
    return 1;
  }
  // A load can succeed without an index. The lock hash is then computed from the root, and the
  // line reports 0 symbols.
  const std::string lock_hash = loaded->index ? loaded->lock_hash : workspace::LockHash(root);
  std::printf(
      "{\"root\":%s,\"lock_hash\":%s,\"from_cache\":%s,\"files\":%zu,\"symbols\":%zu,"
      "\"ms\":%.1f}\n",
      boost::json::serialize(boost::json::string(root)).c_str(),
      boost::json::serialize(boost::json::string(lock_hash)).c_str(),
      loaded->from_cache ? "true" : "false", loaded->files,
      loaded->index ? loaded->index->Len() : size_t{0}, ms);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(vendor, kUsage, RunVendor);

}  // namespace phpq::tools
