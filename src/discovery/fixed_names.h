#pragma once

// The fixed names of project file discovery, in one place so that tools and
// tests agree.

#include <array>
#include <string_view>

namespace phpq::discovery {

// Compared without regard to case.
inline constexpr std::array<std::string_view, 2> kPhpExtensions = {"php", "phtml"};
// Looked for in a "#!" line.
inline constexpr std::string_view kInterpreterWord = "php";
// Where Composer installs the dependencies, two levels deep; compared
// without regard to case.
inline constexpr std::string_view kPackageDirName = "vendor";
// A directory holding this file is a project root.
inline constexpr std::string_view kProjectMarker = "composer.json";
// Never entered: the first two compared without regard to case, the other
// three exactly.
inline constexpr std::array<std::string_view, 2> kExcludedDirsFolded = {"node_modules",
                                                                        "bower_components"};
inline constexpr std::array<std::string_view, 3> kExcludedDirsExact = {".git", ".svn", ".hg"};
// A hidden directory that counts as an ordinary one (the IDE's meta files).
inline constexpr std::string_view kHiddenDirException = ".phpstorm.meta.php";
// Bytes of a file read for the "#!" test.
inline constexpr size_t kShebangBytes = 64;

// composer.json: the package that stands for PHP itself, the prefix of PHP
// extensions, and the characters of constraint operators.
inline constexpr std::string_view kComposerPhpPackage = "php";
inline constexpr std::string_view kComposerExtensionPrefix = "ext-";
inline constexpr std::string_view kConstraintOperators = "^~>=<! v";

}  // namespace phpq::discovery
