/*
 * Converts between file URIs and paths, finds the canonical path of a file, and tells whether a
 * path runs through the dependency directory. Canonical paths and dependency answers are
 * remembered in process-wide maps shared by all threads. A third map holds resolved directories,
 * so that a sibling of a known file needs one lstat instead of a full resolution.
 */
#include "lsp/document_paths.h"

#include <sys/stat.h>

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <climits>
#include <cstdlib>

#include "base/paths.h"
#include "lsp/concurrent_map.h"

namespace phpq::lsp {
namespace {

namespace urls = boost::urls;

// The bytes a path keeps as they are in a file URI.
constexpr urls::grammar::lut_chars kPathChars(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~$&+,/:;=@");
// A host's registered-name bytes (unreserved and sub-delimiters).
constexpr urls::grammar::lut_chars kHostChars(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~!$&'()*+,;=");

bool EqualsAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An empty host leaves three slashes: the path "/a b.php" ends up as ":///a%20b.php" after the
// scheme.
std::string FileUri(std::string_view host, std::string_view path) {
  std::string uri(kFileScheme);
  uri += "://";
  uri += urls::encode(host, kHostChars);
  uri += urls::encode(path, kPathChars);
  return uri;
}

// realpath(3), cleaned; empty when it fails.
std::string RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be freed here.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = base::CleanPath(real);
  std::free(real);
  return out;
}

// lstat looks at the link itself, not its target; a path that cannot be read counts as no link.
bool IsSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Allocated once and not destroyed, so a thread still running at process exit can use it; the two
// maps below work the same way.
ConcurrentMap<std::string>& CanonicalCache() {
  static auto* cache = new ConcurrentMap<std::string>();
  return *cache;
}
ConcurrentMap<std::string>& DirectoryCache() {
  static auto* cache = new ConcurrentMap<std::string>();
  return *cache;
}
ConcurrentMap<bool>& VendorCache() {
  static auto* cache = new ConcurrentMap<bool>();
  return *cache;
}

// The canonical path is also stored under itself, so asking for the result again is a hit.
std::string Remember(std::string_view spelling, std::string canonical) {
  CanonicalCache().Put(spelling, canonical);
  if (canonical != spelling) CanonicalCache().Put(canonical, canonical);
  return canonical;
}

}  // namespace

// Text that does not parse as a URI, or has another scheme, comes back unchanged, so a plain path
// can be passed in.
std::string UriToPath(std::string_view uri) {
  auto parsed = urls::parse_uri(uri);
  if (!parsed) return std::string(uri);
  const urls::url_view& u = *parsed;
  if (!EqualsAsciiCase(u.scheme(), kFileScheme)) return std::string(uri);
  std::string path = u.path();
  if (u.has_authority()) {
    std::string host = u.host();
    if (!host.empty() && !EqualsAsciiCase(host, kLocalHost)) {
      return std::string(kNetworkPrefix) + host + path;
    }
  }
  // A drive path loses the slash the URI form needs: "/c:/x.php" becomes "c:/x.php".
  if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  return path;
}

std::string PathToUri(std::string_view path) {
  if (path.empty()) return {};
  // A network path is absolute already; joining it to the working directory
  // would lose its host.
  if (path.starts_with('\\')) return NetworkPathToUri(base::CleanPath(path));
  return FileUri("", base::AbsoluteCleanPath(path));
}

// The first slash after the prefix ends the host: "server/share/a.php" gives host "server" and
// path "/share/a.php". Without a slash, the whole text becomes the path, under an empty host.
std::string NetworkPathToUri(std::string_view path) {
  std::string_view rest = path;
  if (rest.starts_with(kNetworkPrefix)) rest.remove_prefix(kNetworkPrefix.size());
  const size_t first = rest.find('/');
  if (first == std::string_view::npos) {
    return FileUri("", path.starts_with('/') ? std::string(path) : "/" + std::string(path));
  }
  const std::string_view host = rest.substr(0, first);
  return FileUri(host, "/" + std::string(rest.substr(first + 1)));
}

std::string CanonicalPath(std::string_view path) {
  if (path.empty()) return {};
  if (auto hit = CanonicalCache().Get(path)) return std::move(*hit);
  const std::string absolute = base::AbsoluteCleanPath(path);
  // The root has no name to split off, so it is stored as it is.
  if (absolute == "/") return Remember(path, absolute);
  const size_t slash = absolute.rfind('/');
  // For "/a.php" the slash is at 0 and the directory must be "/", not an empty string.
  const std::string dir = slash == 0 ? "/" : absolute.substr(0, slash);
  const std::string name = absolute.substr(slash + 1);

  // A known directory answers without resolving, unless the file itself is
  // a link.
  if (auto resolved_dir = DirectoryCache().Get(dir); resolved_dir && !IsSymlink(absolute)) {
    // If "/w/link" is known to resolve to "/data", "/w/link/a.php" becomes "/data/a.php", whether
    // or not the file exists.
    return Remember(path, base::CleanPath(Join(*resolved_dir, name)));
  }
  std::string resolved = RealPath(absolute);
  if (resolved.empty()) {
    // Not there (yet): the directory's resolution stands for it.
    std::string resolved_dir = RealPath(dir);
    if (resolved_dir.empty()) return Remember(path, absolute);
    DirectoryCache().Put(dir, resolved_dir);
    return Remember(path, base::CleanPath(Join(resolved_dir, name)));
  }
  // Only resolving the directory itself says where its entries live: a
  // linked file's target directory is not its siblings' directory.
  if (!DirectoryCache().Contains(dir)) {
    // A directory that fails to resolve is not stored, so a later call tries again.
    if (std::string resolved_dir = RealPath(dir); !resolved_dir.empty()) {
      DirectoryCache().Put(dir, resolved_dir);
    }
  }
  return Remember(path, resolved);
}

std::string ResolvePath(std::string_view path) {
  if (path.empty()) return {};
  return base::ResolvedCanonicalPath(path);
}

// Compares whole segments, split at either slash, in any ASCII letter case; a longer name that
// merely contains the directory's name does not match. For "a/b" the start moves 0, 2, 4 and the
// loop ends past size 3.
bool HasVendorSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (EqualsAsciiCase(path.substr(start, end - start), kVendorDirectory)) return true;
    start = end + 1;
  }
  return false;
}

bool IsVendorPath(std::string_view path) {
  if (path.empty()) return false;
  if (auto hit = VendorCache().Get(path)) return *hit;
  const bool vendor = HasVendorSegment(base::CleanPath(path));
  // Stored under the path as given, not the cleaned one, so a repeated spelling skips the cleaning
  // too.
  VendorCache().Put(path, vendor);
  return vendor;
}

}  // namespace phpq::lsp
