/*
 * Reduces different spellings of a directory to one string, each failed step falling back on an
 * earlier form.
 */
#include "workspace/normalize_root.h"

#include <filesystem>
#include <system_error>

namespace phpq::workspace {

std::string NormalizeRoot(std::string_view path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return std::string(path);
  fs::path resolved = fs::canonical(absolute, ec);
  // Resolving fails for a path that does not exist; the absolute form is used instead.
  if (ec) resolved = absolute;
  std::string out = resolved.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace phpq::workspace
