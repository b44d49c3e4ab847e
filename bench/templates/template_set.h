#pragma once

// A generated set of templates for the benchmarks: the constructs of the
// tests' fixtures, nested and repeated, deterministic for a given size.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::bench {

struct TemplateSet {
  std::vector<std::string> texts;
  size_t bytes = 0;
};

// Templates of about 20 kB each until `bytes` are reached.
TemplateSet MakeTemplateSet(size_t bytes, unsigned seed = 1);

// One template of about `bytes`.
std::string MakeTemplate(size_t bytes, unsigned seed = 1);

// The insides of the tags and prints of a text (what the scanner is given).
std::vector<std::string_view> TagBodies(std::string_view text);

}  // namespace phpq::bench
