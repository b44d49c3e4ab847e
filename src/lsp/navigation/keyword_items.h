#pragma once

// The fixed completion tables: PHP's language constructs that look like
// functions, its keywords with statement snippets, and the magic methods of
// classes; each filtered by the typed prefix (letter case ignored) into
// scored keyword items. And the snippet that calls a function with its
// required parameters.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/records.h"
#include "symbols/symbol.h"

namespace phpq::lsp::navigation {

// A completion item and the score the caller orders by.
struct RankedCompletionItem {
  CompletionItem item;
  int score = 0;
  bool operator==(const RankedCompletionItem&) const = default;
};
using RankedItems = std::vector<RankedCompletionItem>;

// The constructs whose label starts with the prefix (all for an empty one),
// appended in table order: 50 for an exact match, else 40.
RankedItems ConstructCompletions(std::string_view prefix, RankedItems list);
// The magic methods likewise, in a new list: 55 exact, else 45.
RankedItems MagicMethodCompletions(std::string_view prefix);
// The keywords likewise: 45 exact, else 35. An empty prefix returns the
// list as it was given.
RankedItems KeywordCompletions(std::string_view prefix, RankedItems list);

// The name and a numbered placeholder per leading required parameter
// (no default, not optional, not variadic); the name and "()" when there
// is none. The flag is always true: the text is a snippet.
std::pair<std::string, bool> CallSnippet(std::string_view name,
                                         const std::vector<symbols::ParamInfo>& params);

}  // namespace phpq::lsp::navigation
