/*
 * Finds the meta files that installed Composer packages declare or ship, and folds their rules
 * into one set. Discovery turns the installed-packages list into an ordered vector of sources,
 * LoadSourceRules fills in the rules of each, and MergeMetaRules combines them. The order of that
 * vector is the precedence, so it must be kept between the steps. JSON that does not decode counts
 * as absent; only a failure to read an existing installed-packages file stops discovery.
 */
#include "metafiles/meta_sources.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "composer/version_constraint.h"
#include "metafiles/meta_texts.h"
#include "metafiles/read_meta_file.h"
#include "types/intern.h"

namespace phpq::metafiles {
namespace {

namespace json = boost::json;

// Appends `b` even when it starts with a slash, so an absolute `b` cannot replace `a` as it would
// with std::filesystem's operator/. The result is cleaned because Inside compares plain text.
std::string Join(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined.append("/").append(b);
  return base::CleanPath(joined);
}

// Whether the cleaned `path` is `dir` or lies below it, by whole components.
bool Inside(std::string_view path, std::string_view dir) {
  // The general test below looks for a slash right after `dir`, which for "/" would be position 1:
  // in "/vendor" that is the "v".
  if (dir == "/") return !path.empty() && path.front() == '/';
  // The slash test stops sibling names from matching: with `dir` "/p/app", "/p/app/x" has a slash
  // at position 6 and is inside, while "/p/app2" has a "2" there and is not.
  return path == dir ||
         (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// The file's text; nothing when it does not exist.
base::Result<std::optional<std::string>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Saved at once, because building the message may change errno.
    const int err = errno;
    if (err == ENOENT) return std::optional<std::string>();
    return base::Fail("open " + path + ": " + std::strerror(err), base::ErrorKind::kIo);
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return base::Fail("read " + path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  return std::optional<std::string>(std::move(text));
}

// A text field of an object: absent gives empty, another kind fails.
bool TextField(const json::object& o, std::string_view key, std::string& out) {
  const json::value* v = o.if_contains(key);
  // A JSON null is treated like an absent field, and `out` keeps what it had.
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = std::string(v->get_string());
  return true;
}

// Texts before a bad element have already been appended when this returns false, so the caller
// must discard `out`, as DecodeEntry does with its whole entry.
bool TextList(const json::object& o, std::string_view key, std::vector<std::string>& out) {
  const json::value* v = o.if_contains(key);
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_array()) return false;
  for (const json::value& e : v->get_array()) {
    if (!e.is_string()) return false;
    out.emplace_back(e.get_string());
  }
  return true;
}

// A psr-4 or psr-0 value: a text, or a list of texts.
void AppendPathList(const json::value& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    out.emplace_back(v.get_string());
    return;
  }
  const json::array* list = v.if_array();
  if (list == nullptr) return;
  // Checks the whole list before adding any of it: ["src/", 7] adds nothing, whereas AppendTexts
  // would keep "src/".
  for (const json::value& e : *list) {
    if (!e.is_string()) return;
  }
  for (const json::value& e : *list) out.emplace_back(e.get_string());
}

// Accepts null for an absent key. Elements that are not texts are skipped one by one.
void AppendTexts(const json::value* v, std::vector<std::string>& out) {
  const json::array* list = v ? v->if_array() : nullptr;
  if (list == nullptr) return;
  for (const json::value& e : *list) {
    if (e.is_string()) out.emplace_back(e.get_string());
  }
}

// Never fails: a section of the wrong kind just leaves its list empty, so odd autoload data does
// not cost the package its place. The namespace prefixes, which are the map's keys, are dropped.
PackageAutoload DecodeAutoload(const json::object& package) {
  PackageAutoload out;
  const json::value* v = package.if_contains("autoload");
  const json::object* autoload = v ? v->if_object() : nullptr;
  if (autoload == nullptr) return out;
  for (auto [key, list] : {std::pair{"psr-4", &out.psr4}, std::pair{"psr-0", &out.psr0}}) {
    const json::value* map = autoload->if_contains(key);
    if (map == nullptr || !map->is_object()) continue;
    for (const auto& entry : map->get_object()) AppendPathList(entry.value(), *list);
  }
  AppendTexts(autoload->if_contains("classmap"), out.classmap);
  AppendTexts(autoload->if_contains("files"), out.files);
  return out;
}

// All or nothing: one element that is not an object, or has a wrongly typed name, version or path,
// rejects the entire list. No value means undecodable, as distinct from an empty list.
std::optional<std::vector<InstalledPackage>> DecodePackages(const json::value& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<InstalledPackage> out;
  for (const json::value& e : v.get_array()) {
    const json::object* o = e.if_object();
    InstalledPackage p;
    if (o == nullptr || !TextField(*o, "name", p.name) || !TextField(*o, "version", p.version) ||
        !TextField(*o, "install-path", p.install_path)) {
      return std::nullopt;
    }
    p.autoload = DecodeAutoload(*o);
    out.push_back(std::move(p));
  }
  return out;
}

// Composer's installed-packages file: an object with `packages`, or a bare
// list. A missing or undecodable file gives no packages.
base::Result<std::vector<InstalledPackage>> ReadInstalledPackages(const std::string& path) {
  auto text = ReadFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  if (!*text) return std::vector<InstalledPackage>();
  return ParseInstalledPackages(**text);
}

}  // namespace

std::vector<InstalledPackage> ParseInstalledPackages(std::string_view text) {
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec);
  if (ec) return std::vector<InstalledPackage>();
  if (const json::object* o = doc.if_object()) {
    if (const json::value* packages = o->if_contains("packages")) {
      auto decoded = DecodePackages(*packages);
      // An empty or undecodable `packages` falls through to the last line, where DecodePackages
      // refuses the object and the result is an empty list.
      if (decoded && !decoded->empty()) return std::move(*decoded);
    }
  }
  return DecodePackages(doc).value_or(std::vector<InstalledPackage>());
}

namespace {

// The short form, a bare text, sets only the path; with no constraint and no list, AppliesTo then
// admits every installed version.
std::optional<PackageMetaEntry> DecodeEntry(const json::value& v) {
  PackageMetaEntry entry;
  if (v.is_string()) {
    entry.path = std::string(v.get_string());
    return entry;
  }
  const json::object* o = v.if_object();
  if (o == nullptr || !TextField(*o, "path", entry.path) ||
      !TextField(*o, "version", entry.version) || !TextList(*o, "versions", entry.versions)) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::vector<PackageMetaEntry> ParsePackageMetaEntries(std::string_view text) {
  std::vector<PackageMetaEntry> entries;
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec);
  // Each step yields null when the level above is missing or of another kind, so one test at the
  // end covers the whole descent.
  const json::object* o = ec ? nullptr : doc.if_object();
  const json::value* extra = o ? o->if_contains("extra") : nullptr;
  const json::object* extra_object = extra ? extra->if_object() : nullptr;
  const json::value* meta = extra_object ? extra_object->if_contains(kExtraKey) : nullptr;
  if (meta == nullptr || meta->is_null()) return entries;
  if (meta->is_string()) {
    // A single text is kept even when blank. Discovery skips it later, but the list is then not
    // empty, so the package's fallback locations are not tried.
    entries.push_back({std::string(meta->get_string()), "", {}});
  } else if (meta->is_array()) {
    for (const json::value& e : meta->get_array()) {
      auto entry = DecodeEntry(e);
      // In a list, a malformed or blank entry is dropped alone and the others stay.
      if (entry && !base::TrimJsonSpace(entry->path).empty()) entries.push_back(std::move(*entry));
    }
  } else if (auto entry = DecodeEntry(*meta); entry && !base::TrimJsonSpace(entry->path).empty()) {
    entries.push_back(std::move(*entry));
  }
  return entries;
}

namespace {

// The entries of a package's composer.json; any failure counts as none.
std::vector<PackageMetaEntry> ReadPackageMetaEntries(const std::string& path) {
  auto text = ReadFile(path);
  if (!text || !*text) return {};
  return ParsePackageMetaEntries(**text);
}

// Copies the elements whose key is new, in order. `seen` belongs to the caller and must live
// across calls, since that is what lets an earlier source win over a later one.
template <class T, class Key>
void AppendUnseen(const std::vector<T>& from, std::vector<T>& to, std::set<std::string>& seen,
                  Key key) {
  for (const T& e : from) {
    if (seen.insert(key(e)).second) to.push_back(e);
  }
}

std::string TargetAndIndex(const std::string& target, int64_t index) {
  std::string key = target;
  // The separator keeps different pairs apart: without it, target "f1" with index 2 and target "f"
  // with index 12 would both give "f12".
  key.push_back('\0');
  key += std::to_string(index);
  return key;
}

}  // namespace

// The two conditions are independent, and an entry with neither applies to every version. Each
// check can fail as well as say no, hence the double test.
bool AppliesTo(const PackageMetaEntry& entry, std::string_view installed_version) {
  if (!entry.version.empty()) {
    auto ok = composer::SatisfiesConstraint(installed_version, entry.version);
    if (!ok || !*ok) return false;
  }
  if (!entry.versions.empty()) {
    auto ok = composer::VersionInList(entry.versions, installed_version);
    if (!ok || !*ok) return false;
  }
  return true;
}

base::Result<std::vector<MetaSource>> DiscoverPackageMetaSources(std::string_view root_path) {
  const std::string root = base::CleanPath(root_path);
  const std::string vendor = Join(root, kVendorDir);
  const std::string composer_dir = Join(vendor, kComposerDir);
  auto packages = ReadInstalledPackages(Join(composer_dir, kInstalledFile));
  if (!packages) {
    return base::Fail(base::Wrap(std::move(packages.error()), "reading installed packages"));
  }
  // Sorting by name makes precedence independent of the order in the file; packages of equal name
  // keep their file order.
  std::stable_sort(packages->begin(), packages->end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<MetaSource> sources;
  for (const InstalledPackage& package : *packages) {
    std::string dir;
    if (!package.install_path.empty()) {
      // Install paths are relative to the `composer` directory inside `vendor`, not to the root:
      // for a root of "/p", "../acme/lib" means "/p/vendor/acme/lib".
      dir = Join(composer_dir, package.install_path);
    } else if (!package.name.empty()) {
      dir = Join(vendor, package.name);
    } else {
      continue;
    }
    // Paths come from third-party files: none may lead out of the project.
    if (!Inside(dir, root)) continue;
    std::vector<PackageMetaEntry> entries = ReadPackageMetaEntries(Join(dir, kComposerFile));
    // Declared entries replace the fallback locations altogether: if none of them applies to the
    // installed version, the package gives no source.
    if (!entries.empty()) {
      for (const PackageMetaEntry& entry : entries) {
        if (base::TrimJsonSpace(entry.path).empty() || !AppliesTo(entry, package.version)) continue;
        std::string path = Join(dir, entry.path);
        // The bound here is the package's own directory, narrower than the root, so an entry
        // cannot name another package's file. Whether the file exists is not checked; if it cannot
        // be read, its rules stay null.
        if (!Inside(path, dir)) continue;
        sources.push_back(
            {std::move(path), "extra", package.version, entry.version, entry.versions, nullptr});
      }
      continue;
    }
    // The first location that exists wins, so a package yields at most one "vendor" source. The
    // error code makes a failed lookup count as absent instead of throwing.
    for (std::string_view location : {kMetaFileName, kSecondMetaLocation}) {
      std::string path = Join(dir, location);
      std::error_code ec;
      if (Inside(path, dir) && std::filesystem::exists(path, ec)) {
        sources.push_back({std::move(path), "vendor", package.version, "", {}, nullptr});
        break;
      }
    }
  }
  return sources;
}

// Works in place and returns the same vector. A read may fail, or succeed with a null pointer for
// a file without meta rules; both leave `rules` untouched, so one bad file does not stop the
// others.
std::vector<MetaSource>& LoadSourceRules(std::vector<MetaSource>& sources) {
  for (MetaSource& source : sources) {
    auto rules = ReadMetaFile(source.path);
    if (rules && *rules) source.rules = std::move(*rules);
  }
  return sources;
}

MetaRulesPtr MergeMetaRules(const std::vector<MetaSource>& sources) {
  auto merged = std::make_shared<MetaRules>();
  // One set for each kind of rule, since the same key may occur in several kinds. They outlive the
  // loop so that keys carry over from source to source.
  std::set<std::string> seen[8];
  for (const MetaSource& source : sources) {
    if (!source.rules) continue;
    const MetaRules& r = *source.rules;
    // Rules are taken whole, never combined: if two sources override the same target and index,
    // the later map is dropped even where its keys differ.
    AppendUnseen(r.overrides, merged->overrides, seen[0],
                 [](const OverrideRule& e) { return TargetAndIndex(e.target, e.arg_index); });
    AppendUnseen(r.element_types, merged->element_types, seen[1],
                 [](const ElementTypeRule& e) { return e.target; });
    // The zero is a char, so it is really appended; a string literal "\0" would add nothing and
    // let neighbouring texts run together.
    AppendUnseen(r.expected_types, merged->expected_types, seen[2],
                 [](const ExpectedTypeRule& e) { return e.target + '\0' + e.param_name; });
    AppendUnseen(r.literal_rules, merged->literal_rules, seen[3],
                 [](const LiteralRule& e) { return TargetAndIndex(e.target, e.arg_index); });
    AppendUnseen(r.arguments_sets, merged->arguments_sets, seen[4],
                 [](const ArgumentSet& e) { return e.name; });
    // Case is folded for the key only: after "Upper", a later "upper" is dropped, and the kept
    // rule still reads "Upper".
    AppendUnseen(r.tessary_filters, merged->tessary_filters, seen[5],
                 [](const TessaryFilter& e) { return types::LowerText(e.name); });
    AppendUnseen(r.tessary_functions, merged->tessary_functions, seen[6],
                 [](const TessaryFunction& e) { return types::LowerText(e.name); });
    AppendUnseen(r.tessary_directives, merged->tessary_directives, seen[7],
                 [](const TessaryDirective& e) { return types::LowerText(e.keyword); });
  }
  return merged;
}

}  // namespace phpq::metafiles
