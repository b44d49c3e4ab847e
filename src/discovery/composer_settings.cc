/*
 * Reads a project's Composer file into a ComposerSettings: PHP version, required extensions and
 * autoload paths. ReadComposerSettings separates a file that is absent or undecodable, which gives
 * empty settings, from one that cannot be read, which is an error. Decode then walks the parsed
 * JSON and calls VersionFromConstraint for the PHP requirement.
 */
#include "discovery/composer_settings.h"

#include <sys/stat.h>

#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/paths.h"
#include "discovery/fixed_names.h"
#include "discovery/php_files.h"

namespace phpq::discovery {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The settings, or nullopt when the document does not have the shape
// Composer gives these keys (which counts as undecodable).
std::optional<ComposerSettings> Decode(const boost::json::value& doc) {
  // Returning nullopt from here on drops everything gathered so far: a classmap that is not an
  // array also loses the version and the extensions already read.
  if (!doc.is_object()) return std::nullopt;
  ComposerSettings s;
  const boost::json::object& o = doc.get_object();
  if (const boost::json::value* require = o.if_contains("require")) {
    if (!require->is_object()) return std::nullopt;
    for (const auto& [name, constraint] : require->get_object()) {
      // Applies to every required package, including those whose constraint is not used.
      if (!constraint.is_string()) return std::nullopt;
      if (name == kComposerPhpPackage) {
        s.phpVersion = VersionFromConstraint(constraint.get_string());
      } else if (name.starts_with(kComposerExtensionPrefix)) {
        s.extensions.emplace_back(name.substr(kComposerExtensionPrefix.size()));
      }
    }
  }
  const boost::json::value* autoload = o.if_contains("autoload");
  if (autoload == nullptr) return s;
  if (!autoload->is_object()) return std::nullopt;
  if (const boost::json::value* psr4 = autoload->get_object().if_contains("psr-4")) {
    if (!psr4->is_object()) return std::nullopt;
    for (const auto& [prefix, dirs] : psr4->get_object()) {
      // Creates the prefix's entry before its value is examined, so a value of the wrong type
      // leaves the prefix with an empty list.
      std::vector<std::string>& list = s.psr4[std::string(prefix)];
      if (dirs.is_string()) {
        list.emplace_back(dirs.get_string());
      } else if (dirs.is_array()) {
        for (const auto& d : dirs.get_array()) {
          if (!d.is_string()) {
            // One element that is not a string empties this prefix's list only; unlike the shape
            // errors around it, it does not reject the document.
            list.clear();
            break;
          }
          list.emplace_back(d.get_string());
        }
      }
    }
  }
  if (const boost::json::value* classmap = autoload->get_object().if_contains("classmap")) {
    if (!classmap->is_array()) return std::nullopt;
    for (const auto& entry : classmap->get_array()) {
      if (!entry.is_string()) return std::nullopt;
      s.classmap.emplace_back(entry.get_string());
    }
  }
  return s;
}

}  // namespace

std::string VersionFromConstraint(std::string_view constraint) {
  // Without a "|" find gives npos and the whole text is kept. "^7.4 || ^8.0" leaves "^7.4 ", and
  // the result is "7.4".
  std::string_view c = constraint.substr(0, constraint.find('|'));
  const size_t b = c.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  c = c.substr(b, c.find_last_not_of(" \t\r\n") - b + 1);
  const size_t start = c.find_first_not_of(kConstraintOperators);
  if (start == std::string_view::npos) return {};
  c.remove_prefix(start);
  // The major number, and one "." with the minor number after it; whatever
  // follows (a patch number, a second constraint) is not the version.
  size_t i = 0;
  while (i < c.size() && IsDigit(c[i])) ++i;
  // No leading digit, as in "dev-main", means no version.
  if (i == 0) return {};
  // The dot is taken only with a digit behind it, so "8." and "8.*" give "8" without a trailing
  // dot.
  if (i + 1 < c.size() && c[i] == '.' && IsDigit(c[i + 1])) {
    ++i;
    while (i < c.size() && IsDigit(c[i])) ++i;
  }
  return std::string(c.substr(0, i));
}

base::Result<ComposerSettings> ReadComposerSettings(const std::string& root) {
  const std::string path = base::JoinPath(root, kProjectMarker);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    // ENOTDIR means that a part of the path is no directory, so the file cannot exist there
    // either.
    if (err == ENOENT || err == ENOTDIR) return ComposerSettings{};
    return base::Fail("reading " + path + ": " + std::strerror(err), base::ErrorKind::kIo);
  }
  // Opening a directory for reading can succeed on Linux, so it is turned away before the stream
  // is opened.
  if (S_ISDIR(st.st_mode)) {
    return base::Fail("reading " + path + ": is a directory", base::ErrorKind::kIo);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    return base::Fail("reading " + path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return base::Fail("reading " + path + ": read failed", base::ErrorKind::kIo);
  boost::system::error_code ec;
  const boost::json::value doc = boost::json::parse(text, ec);
  // An empty file is not valid JSON and ends here too.
  if (ec) return ComposerSettings{};
  return Decode(doc).value_or(ComposerSettings{});
}

}  // namespace phpq::discovery
