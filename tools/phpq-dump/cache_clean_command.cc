/*
 * Runs the stale cache cleanup for a number of days and prints a JSON line for each removed name
 * as it is reported. A last line tells whether the cleanup ran or was skipped.
 */
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "typecache/stale_caches.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "--days=N";

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "phpq-dump cache-clean: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump cache-clean %s\n", kUsage);
  return 2;
}

int RunCacheClean(int argc, char** argv) {
  // -1 marks a missing --days, since 0 is a valid value.
  long days = -1;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--days=", 0) != 0) return Usage("unknown argument");
    char* end = nullptr;
    days = std::strtol(arg.c_str() + 7, &end, 10);
    // Size 7 is a bare "--days=", which strtol would read as 0. The upper bound keeps the later
    // cast to int in range.
    if (arg.size() == 7 || *end != '\0' || days < 0 || days > 100000) return Usage("bad days");
  }
  if (days < 0) return Usage(nullptr);
  bool ran = false;
  auto failed = typecache::CleanStaleCaches(
      static_cast<int>(days),
      [](std::string_view name) {
        boost::json::object line;
        line["removed"] = name;
        std::printf("%s\n", boost::json::serialize(line).c_str());
      },
      &ran);
  // Lines for names removed before the failure have already been printed.
  if (failed) {
    std::fprintf(stderr, "phpq-dump cache-clean: %s\n", failed->message.c_str());
    return 1;
  }
  std::printf("{\"cleanup\":\"%s\"}\n", ran ? "ran" : "skipped");
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(cache - clean, kUsage, RunCacheClean);

}  // namespace phpq::tools
