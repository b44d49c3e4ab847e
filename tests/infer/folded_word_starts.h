#pragma once

// The plain search the word finder of the guard walks must agree with.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace phpq::infer::testing {

// Every start of every (non-empty, lower-case) word in the text with its
// ASCII letters folded, ascending; a start found by two words twice.
inline std::vector<int32_t> FoldedWordStarts(std::string_view text,
                                             std::span<const std::string_view> words) {
  std::vector<int32_t> out;
  for (size_t s = 0; s < text.size(); ++s) {
    for (std::string_view w : words) {
      if (w.empty() || s + w.size() > text.size()) continue;
      bool same = true;
      for (size_t j = 0; j < w.size() && same; ++j) {
        const char c = text[s + j];
        same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) == w[j];
      }
      if (same) out.push_back(static_cast<int32_t>(s));
    }
  }
  return out;
}

}  // namespace phpq::infer::testing
