#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace phpq::stubs {

// Never entered by the walk: tests of a stub set declare nothing built in.
inline constexpr std::string_view kSkippedStubDir = "tests";
inline constexpr std::string_view kStubSuffix = ".php";
// A list of the stub set itself, not a declaration file.
inline constexpr std::string_view kSkippedStubFile = "index.php";

// The stub files below `stub_dir` (cleaned), sorted by path: every file
// ending in ".php" (case kept) but kSkippedStubFile, outside directories
// named kSkippedStubDir. Unreadable entries are passed over; directory links
// are not followed.
std::vector<std::string> SelectStubFiles(std::string_view stub_dir);

}  // namespace phpq::stubs
