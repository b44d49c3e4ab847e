#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/position.h"

namespace phpq::includes {

using ConstantMap = std::map<std::string, std::string>;

inline constexpr const char kDynamicIncludeReason[] =
    "dynamic include path can not be resolved at index time";

// An include whose path could not be evaluated.
struct UnresolvedInclude {
  std::optional<base::Position> pos;  // absent when the node had none
  std::string reason = kDynamicIncludeReason;

  bool operator==(const UnresolvedInclude&) const = default;
};

// Stored fields of UnresolvedInclude in order: X(member, "key").
#define PHPQ_UNRESOLVED_INCLUDE_FIELDS(X) \
  X(pos, "pos")                           \
  X(reason, "reason")

// What one file includes. Empty maps stand for absent ones. Stored records use
// the keys "path", "static_includes", "dynamic" ("pos", "reason"),
// "include_entry_constants" and "exported_constants".
struct IncludeInfo {
  std::string path;
  // Resolved targets in source order, without duplicates or empty strings.
  std::vector<std::string> static_includes;
  std::vector<UnresolvedInclude> dynamic;
  // Per target: the constants known, with equal values, at every include of it.
  std::map<std::string, ConstantMap> include_entry_constants;
  // String constants this file defines, by lower-cased name.
  ConstantMap exported_constants;

  bool operator==(const IncludeInfo&) const = default;
};

// Stored fields of IncludeInfo in order: X(member, "key").
#define PHPQ_INCLUDE_INFO_FIELDS(X)                     \
  X(path, "path")                                       \
  X(static_includes, "static_includes")                 \
  X(dynamic, "dynamic")                                 \
  X(include_entry_constants, "include_entry_constants") \
  X(exported_constants, "exported_constants")

}  // namespace phpq::includes
