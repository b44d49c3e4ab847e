#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace phpq::tools {

// The workspace's PHP version ("8.2") of a `--php=NN` argument ("--php=82");
// empty for none or a malformed one, which leaves the project's own.
inline std::string ProjectPhpVersion(std::string_view arg) {
  if (!arg.starts_with("--php=")) return {};
  const std::string digits(arg.substr(6));
  char* end = nullptr;
  const long v = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || v <= 0 || v > 99) return {};
  return v >= 10 ? std::to_string(v / 10) + "." + std::to_string(v % 10) : std::to_string(v) + ".0";
}

}  // namespace phpq::tools
