#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/position.h"
#include "includes/shared_constants.h"

namespace phpq::includes {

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
  std::map<std::string, SharedConstants> include_entry_constants;
  // String constants this file defines, by lower-cased name.
  ConstantMap exported_constants;

  bool operator==(const IncludeInfo&) const = default;
};

// A record given as what it shares with the stored record it was built
// against, `base`: the targets in `kept` have the base's entry constants,
// those in `patched` the base's changed by a patch; neither is in
// info.include_entry_constants. Without a base, `info` is the whole record.
struct IncludeRevision {
  // Values to set, and names without one to drop, in name order.
  using Patch = std::vector<std::pair<std::string, std::optional<std::string>>>;

  IncludeInfo info;
  std::shared_ptr<const IncludeInfo> base;
  std::vector<std::string> kept;
  std::vector<Patch> patches;
  std::vector<std::pair<std::string, size_t>> patched;  // target, index into `patches`
};

// Applies a patch to entry constants.
inline void ApplyPatch(ConstantMap& constants, const IncludeRevision::Patch& patch) {
  for (const auto& [name, value] : patch) {
    if (value) {
      constants.insert_or_assign(name, *value);
    } else {
      constants.erase(name);
    }
  }
}

// Stored fields of IncludeInfo in order: X(member, "key").
#define PHPQ_INCLUDE_INFO_FIELDS(X)                     \
  X(path, "path")                                       \
  X(static_includes, "static_includes")                 \
  X(dynamic, "dynamic")                                 \
  X(include_entry_constants, "include_entry_constants") \
  X(exported_constants, "exported_constants")

}  // namespace phpq::includes
