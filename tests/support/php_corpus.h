#pragma once

// The real code bases the corpus tests read, as Debian packages them.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace phpq::test {

inline constexpr const char* kCorpusFolders[] = {
    "/usr/share/wordpress", "/usr/share/php/Illuminate", "/usr/share/php/Symfony"};

// Calls visit(path, text) for every ".php" file below `folder` (links to
// folders followed); returns how many there were, 0 when the folder does not
// exist.
size_t ForEachPhpFile(
    const char* folder,
    const std::function<void(const std::filesystem::path&, const std::string&)>& visit);

// The paths of the ".php" files below the folders that exist among `roots`,
// sorted; a folder that cannot be read further ends its listing there.
std::vector<std::string> SortedPhpFiles(std::initializer_list<const char*> roots);

}  // namespace phpq::test
