// phpq-dump include-paths: the include-path index of a list of paths, from
// the cache in PHPQUENRIX_CACHE_DIR when still valid, else built and cached.
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "binser/type_names.h"
#include "command.h"
#include "workspace/include_path_index.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "PATH...";

int RunIncludePaths(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: phpq-dump include-paths %s\n", kUsage);
    return 2;
  }
  binser::RegisterTypeNames();
  const std::vector<std::string> paths(argv, argv + argc);
  const auto start = std::chrono::steady_clock::now();
  const workspace::IncludePathIndex loaded = workspace::LoadIncludePathIndex(paths);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  boost::json::array list;
  for (const std::string& p : loaded.paths) list.emplace_back(p);
  const auto& index = loaded.outside.index;
  std::printf("{\"paths\":%s,\"from_cache\":%s,\"symbols\":%zu,\"ms\":%.1f}\n",
              boost::json::serialize(list).c_str(), loaded.outside.from_cache ? "true" : "false",
              index ? index->Len() : size_t{0}, ms);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(include - paths, kUsage, RunIncludePaths);

}  // namespace phpq::tools
