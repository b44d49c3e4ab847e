#pragma once

// The final order of scored completion items: best score first, equal
// scores by label, cut to a limit, with a sortText that keeps the editor in
// that order, a badge on the best few and the first one preselected.

#include <string_view>
#include <utility>
#include <vector>

#include "lsp/navigation/keyword_items.h"
#include "lsp/records.h"

namespace phpq::lsp::completion {

// A completion item and its relevance; higher is better.
using ScoredItem = navigation::RankedCompletionItem;
using ScoredItems = navigation::RankedItems;

// Put in front of the secondary text of the best items.
inline constexpr std::string_view kTopItemBadge = "\u2605 ";

// Higher score first, then the smaller label in byte order.
bool LessScoredItem(const ScoredItem& a, const ScoredItem& b);

// The items in their final order, at most `limit` of them (0: all), with
// `is_incomplete` passed through.
CompletionList RankCompletionItems(ScoredItems items, bool label_details, bool is_incomplete,
                                   size_t limit);

}  // namespace phpq::lsp::completion
