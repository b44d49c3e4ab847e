#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace phpq::parsecache {

// Identity of a cached parse: the path as the caller gives it (not
// normalised) and the PHP language level (0 is the lexer's default).
struct ParseKey {
  std::string Path;
  int Version = 0;

  bool operator==(const ParseKey&) const = default;
};

struct ParseKeyHash {
  size_t operator()(const ParseKey& k) const {
    size_t h = std::hash<std::string>{}(k.Path);
    return h ^ (std::hash<int>{}(k.Version) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

}  // namespace phpq::parsecache
