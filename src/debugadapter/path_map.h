#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace phpq::debugadapter {

// One entry of `pathMappings`: a path prefix where PHP runs and its local counterpart.
struct PathMapping {
  std::string remote;
  std::string local;
};

// A file URI from Xdebug as a local path. Of the mappings whose remote prefix
// matches at a "/" boundary the longest wins.
std::string ToLocalPath(const std::vector<PathMapping>& mappings, std::string_view uri);

// A local path as the percent-encoded file URI Xdebug knows it by ("/" kept).
std::string ToRemoteUri(const std::vector<PathMapping>& mappings, std::string_view path);

}  // namespace phpq::debugadapter
