#pragma once

#include <expected>
#include <string>
#include <vector>

namespace phpq::tools {

// Runs a program with the given arguments (no shell: file names are passed as
// they are) and returns what it wrote to standard output. Fails when it
// cannot be started or exits with a status other than 0.
std::expected<std::string, std::string> RunCapture(const std::vector<std::string>& argv);

}  // namespace phpq::tools
