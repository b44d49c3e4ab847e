#pragma once

// A set of owned names that answers lookups by view without a copy.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace phpq::templates {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

}  // namespace phpq::templates
