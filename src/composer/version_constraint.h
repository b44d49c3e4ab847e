#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace phpq::composer {

// Fixed texts of the constraint syntax.
inline constexpr std::string_view kDevBranchPrefix = "dev-";
inline constexpr std::string_view kDevSuffixes[] = {".x-dev", "-dev"};
inline constexpr std::string_view kOrSeparator = "||";
// Besides none and "=", the operator that matches wildcard versions.
inline constexpr std::string_view kWildcardOperator = "==";

// One parsed package version text.
struct PackageVersion {
  std::vector<int64_t> parts;  // one per dot-separated number; -1 for "x", "X" or "*"
  std::string pre_release;     // after the first "-"
  std::string build;           // after the first "+"
  bool dev = false;            // a dev branch, or a number with a dev suffix
  std::string branch;          // of a dev branch
  std::string text;            // the whole trimmed input

  bool Stable() const { return !dev && pre_release.empty(); }
};

base::Result<PackageVersion> ParseVersion(std::string_view text);

// -1, 0 or 1. Wildcard parts match any number.
int CompareVersions(const PackageVersion& a, const PackageVersion& b);

// Whether `version` satisfies a constraint written in Composer's manner:
// alternatives joined by "||", each a list of terms split at blanks, tabs
// and commas that must all match.
base::Result<bool> SatisfiesConstraint(std::string_view version, std::string_view constraint);

// Whether `version` compares equal to one of `versions`.
base::Result<bool> VersionInList(std::span<const std::string> versions, std::string_view version);

}  // namespace phpq::composer
