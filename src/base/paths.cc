/*
 * Turns path text into the one spelling that can serve as a map key. AbsoluteCleanPath puts the
 * working directory in front and cleans the result; CanonicalPath remembers its answers in one
 * shared cache, which ResolvedCanonicalPath also goes through once links are followed. Only those
 * steps ask the system for anything; the cleaning itself is pure text work.
 */
#include "base/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace phpq::base {

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    // Only a real name can be cancelled: "a/../../b" pops "a", then keeps the second ".." and
    // gives "../b", while "/a/../../b" gives "/b".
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

std::string AbsoluteCleanPath(std::string_view path) {
  if (path.empty()) return {};
  if (path.front() == '/') return CleanPath(path);
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return CleanPath(path);
  std::string joined(buffer);
  joined += '/';
  joined += path;
  return CleanPath(joined);
}

namespace {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class CanonicalCache {
 public:
  std::string Get(std::string_view path) {
    {
      std::shared_lock lock(mu_);
      if (auto it = map_.find(path); it != map_.end()) return it->second;
    }
    // Computed with no lock held, so two threads may both work out a new path; try_emplace keeps
    // the first entry and both return it. A relative path keeps the directory of its first lookup
    // even after a chdir.
    std::string canonical = AbsoluteCleanPath(path);
    std::unique_lock lock(mu_);
    return map_.try_emplace(std::string(path), std::move(canonical)).first->second;
  }

 private:
  std::shared_mutex mu_;
  std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> map_;
};

}  // namespace

std::string CanonicalPath(std::string_view path) {
  if (path.empty()) return {};
  static CanonicalCache* const cache = new CanonicalCache();
  return cache->Get(path);
}

std::string ResolvedCanonicalPath(std::string_view path) {
  if (path.empty()) return {};
  // A string_view need not end in a zero byte, which realpath needs.
  const std::string owned(path);
  char* real = ::realpath(owned.c_str(), nullptr);
  if (real == nullptr) return CanonicalPath(path);
  std::string resolved(real);
  std::free(real);
  return CanonicalPath(resolved);
}

}  // namespace phpq::base
