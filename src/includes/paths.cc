#include "includes/paths.h"

#include <vector>

namespace phpq::includes {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(seg);
      }
      continue;
    }
    kept.push_back(seg);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string ResolveAgainst(std::string_view dir, std::string_view value) {
  if (value.starts_with('/')) return CleanPath(value);
  std::string joined(dir);
  joined += '/';
  joined += value;
  return CleanPath(joined);
}

namespace {

std::string CleanKeepingTrailingSlash(std::string_view path) {
  std::string out = CleanPath(path);
  if (path.ends_with('/') && out != "/") out += '/';
  return out;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!a.starts_with('/') || !b.starts_with('/')) return false;
  return CleanKeepingTrailingSlash(a) == CleanKeepingTrailingSlash(b);
}

}  // namespace phpq::includes
