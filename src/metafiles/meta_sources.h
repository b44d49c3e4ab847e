#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "metafiles/meta_rules.h"

namespace phpq::metafiles {

// One meta file to read.
struct MetaSource {
  std::string path;
  std::string kind;        // "root", "extra" (declared by a package) or "vendor" (found in one)
  std::string version;     // the package's installed version; empty for the root file
  std::string constraint;  // of the declaring entry ("extra" only)
  std::vector<std::string> versions;  // of the declaring entry ("extra" only)
  MetaRulesPtr rules;                 // filled by LoadSourceRules; null: no rules
};
#define PHPQ_META_SOURCE_FIELDS(X) \
  X(path, "path")                  \
  X(kind, "kind")                  \
  X(version, "version")            \
  X(constraint, "constraint")      \
  X(versions, "versions")          \
  X(rules, "rules")

// One entry of a package's `extra` → `phpstorm-meta` value.
struct PackageMetaEntry {
  std::string path;
  std::string version;  // a constraint
  std::vector<std::string> versions;
};

// The autoload rules of an installed package, as paths relative to its
// directory. A psr-4 or psr-0 value is a text or a list of texts; values of
// another kind, and non-text entries, are left out.
struct PackageAutoload {
  std::vector<std::string> psr4;  // the values, in the file's order
  std::vector<std::string> psr0;
  std::vector<std::string> classmap;
  std::vector<std::string> files;
};

// One package of Composer's installed-packages file.
struct InstalledPackage {
  std::string name;
  std::string version;
  std::string install_path;
  PackageAutoload autoload;
};

// The packages of an installed-packages file's text: an object with
// `packages`, or a bare list; a text that decodes as neither gives none.
std::vector<InstalledPackage> ParseInstalledPackages(std::string_view text);

// The `extra` → `phpstorm-meta` entries of a composer.json text; a text
// that does not decode gives none.
std::vector<PackageMetaEntry> ParsePackageMetaEntries(std::string_view text);

// The meta files the installed Composer packages of `root` declare or ship,
// packages in name order. Only an installed-packages file that exists but
// cannot be read fails. Package directories outside the root, and entry
// paths or fallback locations outside their package, give no source.
base::Result<std::vector<MetaSource>> DiscoverPackageMetaSources(std::string_view root);

// Whether an entry applies to the installed version: its constraint and its
// list, when given, must both admit it; an error counts as not applying.
bool AppliesTo(const PackageMetaEntry& entry, std::string_view installed_version);

// Reads each source's file and keeps the rules it gives.
std::vector<MetaSource>& LoadSourceRules(std::vector<MetaSource>& sources);

// One record of all sources' rules: for every key the first source (and
// within it the first rule) wins. Overrides and literal rules are keyed by
// target and argument index.
MetaRulesPtr MergeMetaRules(const std::vector<MetaSource>& sources);

}  // namespace phpq::metafiles
