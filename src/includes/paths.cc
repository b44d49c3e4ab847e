/*
 * Turns an include value into a cleaned path and decides whether two path texts mean the same
 * place, working on the text alone.
 */
#include "includes/paths.h"

#include "base/paths.h"

namespace phpq::includes {

using base::CleanPath;

std::string ResolveAgainst(std::string_view dir, std::string_view value) {
  if (value.starts_with('/')) return CleanPath(value);
  std::string joined(dir);
  joined += '/';
  joined += value;
  return CleanPath(joined);
}

namespace {

// Cleaning takes a trailing slash off, so it is put back here; "/a/" and "/a" stay different in
// SamePath.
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
