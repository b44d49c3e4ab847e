#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace phpq::binser {

// What identifies a build: the module and the build settings in the order
// the build recorded them.
struct BuildInfo {
  std::string module_path;
  std::string module_version;
  std::vector<std::pair<std::string, std::string>> settings;
};

// The names of the five settings that enter the stamp.
inline constexpr const char kBuildTargetOs[] = "target.os";
inline constexpr const char kBuildTargetArch[] = "target.arch";
inline constexpr const char kBuildRevision[] = "vcs.revision";
inline constexpr const char kBuildCommitTime[] = "vcs.time";
inline constexpr const char kBuildModified[] = "vcs.modified";

// The stamp of a build without build information.
inline constexpr const char kUnknownBuildStamp[] = "unknown-build";

// 16 lower-case hex digits of the SHA-256 of the build facts, or
// kUnknownBuildStamp when there are none.
std::string BuildVersionStamp(const std::optional<BuildInfo>& info);

// The facts this program was built with, from a header the build rewrites
// whenever they change.
BuildInfo CompiledBuildInfo();

// The stamp of this build, computed once per process.
const std::string& VersionStamp();

}  // namespace phpq::binser
