/*
 * Turns scored items into the list sent to the editor: sort, cut, write sort texts, mark the best,
 * then move the items out. Marking relies on the sorted order.
 */
#include "lsp/completion/ranking.h"

#include <algorithm>
#include <string>

namespace phpq::lsp::completion {
namespace {

// Scores from 0 to a few hundred keep five digits, so the text order of the
// sortTexts is the order of the scores.
constexpr int kSortBase = 99999;

// The badge goes where the secondary text is shown, creating the label details if the item has
// none.
void MarkTopItem(CompletionItem& item, bool label_details) {
  if (label_details) {
    if (!item.label_details) item.label_details.emplace();
    item.label_details->description =
        std::string(kTopItemBadge).append(item.label_details->description);
  } else {
    item.detail = std::string(kTopItemBadge).append(item.detail);
  }
}

}  // namespace

bool LessScoredItem(const ScoredItem& a, const ScoredItem& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.item.label < b.item.label;
}

CompletionList RankCompletionItems(ScoredItems items, bool label_details, bool is_incomplete,
                                   size_t limit) {
  std::sort(items.begin(), items.end(), LessScoredItem);
  // Cut after sorting, so the lowest-ranked items are the ones lost.
  if (limit > 0 && items.size() > limit) items.resize(limit);
  CompletionList list;
  list.is_incomplete = is_incomplete;
  list.items.emplace();
  list.items->reserve(items.size());
  for (ScoredItem& scored : items) {
    // A score of 120 gives "99879_" and 95 gives "99904_", so the higher score sorts first; the
    // label settles ties.
    scored.item.sort_text =
        std::to_string(kSortBase - scored.score).append("_").append(scored.item.label);
  }
  if (!items.empty()) {
    const int64_t best = items.front().score;
    for (size_t i = 0; i < items.size() && i < 3; ++i) {
      // With a best score of 100, an item at 80 is still marked and one at 79 ends the loop.
      if (int64_t{items[i].score} * 100 < best * 80) break;
      MarkTopItem(items[i].item, label_details);
    }
    items.front().item.preselect = true;
  }
  for (ScoredItem& scored : items) list.items->push_back(std::move(scored.item));
  return list;
}

}  // namespace phpq::lsp::completion
