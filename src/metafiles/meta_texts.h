#pragma once

#include <string_view>

namespace phpq::metafiles {

// Fixed words of the IDE meta-file format, as existing packages write them;
// each is compared without regard to case.
inline constexpr std::string_view kMetaNamespace = "PHPSTORM_META";
inline constexpr std::string_view kMapFunction = "map";
inline constexpr std::string_view kTrueWord = "true";

// Where package meta files are declared and found.
inline constexpr std::string_view kVendorDir = "vendor";
inline constexpr std::string_view kComposerDir = "composer";
inline constexpr std::string_view kInstalledFile = "installed.json";
inline constexpr std::string_view kComposerFile = "composer.json";
// The format's own meta file name, the first fallback location of a package.
inline constexpr std::string_view kMetaFileName = ".phpstorm.meta.php";
// The second fallback location, relative to the package root.
inline constexpr std::string_view kSecondMetaLocation = "resources/.phpstorm.meta.php";
// The key under `extra` of a package's composer.json.
inline constexpr std::string_view kExtraKey = "phpstorm-meta";

}  // namespace phpq::metafiles
