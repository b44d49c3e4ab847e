#include "debugadapter/path_map.h"

#include <boost/url/decode_view.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/pct_string_view.hpp>

namespace phpq::debugadapter {

namespace {

constexpr std::string_view kFileScheme = "file://";

// Whether `prefix` starts `path` and ends at a path boundary there.
bool PrefixAtBoundary(std::string_view path, std::string_view prefix) {
  if (prefix.empty() || !path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

// The mapping with the longest matching prefix on the given side, or null.
const PathMapping* BestMapping(const std::vector<PathMapping>& mappings, std::string_view path,
                               bool remote_side) {
  const PathMapping* best = nullptr;
  for (const auto& m : mappings) {
    const std::string& prefix = remote_side ? m.remote : m.local;
    if (!PrefixAtBoundary(path, prefix)) continue;
    if (best == nullptr || prefix.size() > (remote_side ? best->remote : best->local).size()) {
      best = &m;
    }
  }
  return best;
}

}  // namespace

std::string ToLocalPath(const std::vector<PathMapping>& mappings, std::string_view uri) {
  std::string_view text = uri;
  if (text.starts_with(kFileScheme)) text.remove_prefix(kFileScheme.size());
  std::string path(text);
  auto pct = boost::urls::make_pct_string_view(text);
  if (pct) {
    path.clear();
    for (char c : **pct) path += c;
  }
  if (const PathMapping* m = BestMapping(mappings, path, true)) {
    return m->local + path.substr(m->remote.size());
  }
  return path;
}

std::string ToRemoteUri(const std::vector<PathMapping>& mappings, std::string_view path) {
  std::string p(path);
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  std::string remote = p;
  if (const PathMapping* m = BestMapping(mappings, p, false)) {
    remote = m->remote + p.substr(m->local.size());
  }
  static constexpr boost::urls::grammar::lut_chars kKept(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/");
  return std::string(kFileScheme) + boost::urls::encode(remote, kKept);
}

}  // namespace phpq::debugadapter
