#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace phpq::composer {

// Abandonment as the registry states it: absent when the package is kept up,
// an empty text when abandoned without a replacement, else the replacement.
using Abandonment = std::optional<std::string>;

// One element of the search answer's `results`.
struct PackageSearchResult {
  std::string name;
  std::string description;
  std::string url;
  int64_t downloads = 0;
  int64_t favers = 0;
  Abandonment abandoned;
};

struct PackageAuthor {
  std::string name;
  std::string email;
};

// One published version of a package.
struct PackageVersionInfo {
  std::string version;
  std::string version_normalized;
  std::vector<std::string> license;
  std::string homepage;
  std::vector<PackageAuthor> authors;
  std::string description;
  std::vector<std::string> keywords;
  std::map<std::string, std::string> require;
  std::map<std::string, std::string> require_dev;
  Abandonment abandoned;
};

// What callers get for one package; description, licence, homepage and
// abandonment come from the first version listed.
struct PackageInfo {
  std::string Name;
  std::string Description;
  std::vector<std::string> License;
  std::string Homepage;
  std::vector<PackageVersionInfo> Versions;
  Abandonment Abandoned;
};

// Decodes a search answer. A listed key of another JSON type fails; unknown
// keys are ignored and null counts as absent.
base::Result<std::vector<PackageSearchResult>> DecodeSearchResults(std::string_view body);

// Decodes a metadata answer and returns the versions listed under exactly
// `name` (empty when none), expanding the registry's minified form.
base::Result<std::vector<PackageVersionInfo>> DecodePackageVersions(std::string_view body,
                                                                    std::string_view name);

boost::json::object ToJson(const PackageSearchResult& result);
boost::json::object ToJson(const PackageVersionInfo& version);
boost::json::object ToJson(const PackageInfo& info);

}  // namespace phpq::composer
