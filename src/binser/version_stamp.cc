/*
 * Condenses the facts of a build into a short hex stamp: the compiled-in values are gathered, the
 * recognised ones joined as name=value texts and hashed, and the result is kept for the rest of
 * the process.
 */
#include "binser/version_stamp.h"

#include <string_view>

#include "base/sha256.h"
#include "binser/build_info.h"

namespace phpq::binser {
namespace {

bool IsBuildFact(std::string_view name) {
  for (std::string_view fact :
       {kBuildTargetOs, kBuildTargetArch, kBuildRevision, kBuildCommitTime, kBuildModified}) {
    if (name == fact) return true;
  }
  return false;
}

}  // namespace

std::string BuildVersionStamp(const std::optional<BuildInfo>& info) {
  if (!info) return kUnknownBuildStamp;
  std::vector<std::string> parts;
  if (!info->module_path.empty()) parts.push_back("path=" + info->module_path);
  if (!info->module_version.empty()) parts.push_back("version=" + info->module_version);
  // Settings count in the order they are listed, so the same facts reordered give another stamp;
  // unrecognised names have no effect on it.
  for (const auto& [name, value] : info->settings) {
    if (IsBuildFact(name)) parts.push_back(name + "=" + value);
  }
  if (parts.empty()) return kUnknownBuildStamp;
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The NUL keeps neighbours apart: without it, path "a" with version "b" would hash the same
    // text as path "aversion=b" alone.
    if (i > 0) joined.push_back('\0');
    joined += parts[i];
  }
  return base::Sha256Hex(base::Sha256Of(joined), 8);
}

BuildInfo CompiledBuildInfo() {
  BuildInfo info;
  info.module_path = PHPQ_BUILD_MODULE_PATH;
  info.module_version = PHPQ_BUILD_MODULE_VERSION;
  auto add = [&info](const char* name, std::string_view value) {
    // A fact with an empty value is left out entirely, not stamped as "name=".
    if (!value.empty()) info.settings.emplace_back(name, std::string(value));
  };
  add(kBuildTargetOs, PHPQ_BUILD_TARGET_OS);
  add(kBuildTargetArch, PHPQ_BUILD_TARGET_ARCH);
  add(kBuildRevision, PHPQ_BUILD_REVISION);
  add(kBuildCommitTime, PHPQ_BUILD_COMMIT_TIME);
  add(kBuildModified, PHPQ_BUILD_MODIFIED);
  return info;
}

const std::string& VersionStamp() {
  static const std::string stamp = BuildVersionStamp(CompiledBuildInfo());
  return stamp;
}

}  // namespace phpq::binser
