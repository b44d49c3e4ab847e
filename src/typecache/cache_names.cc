/*
 * Turns a cache file name into its stem by cutting a known suffix; the stem keeps its prefix, so
 * "stubs-a.snapshot" gives "stubs-a".
 */
#include "typecache/cache_names.h"

#include <initializer_list>

namespace phpq::typecache {
namespace {

std::optional<std::string> Match(std::string_view name, std::string_view prefix,
                                 std::initializer_list<std::string_view> suffixes) {
  if (!name.starts_with(prefix)) return std::nullopt;
  for (std::string_view suffix : suffixes) {
    if (name.ends_with(suffix)) return std::string(name.substr(0, name.size() - suffix.size()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MatchSnapshotFileName(std::string_view name) {
  return Match(name, kStubCachePrefix, {"-manifest.json", ".snapshot"});
}

std::optional<std::string> MatchCountersFileName(std::string_view name) {
  // The longer suffix must precede ".cache", which it also ends with: "counters-a-counters.cache"
  // then gives "counters-a", not "counters-a-counters".
  return Match(name, kCountersCachePrefix, {"-manifest.json", "-counters.cache", ".cache"});
}

}  // namespace phpq::typecache
