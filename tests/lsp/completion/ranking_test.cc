/*
 * Feeds hand-made scores to RankCompletionItems and checks the list that comes back. The checks
 * cover the order, the sort text rebuilt from score and label, the badge and preselect marks, and
 * the size limit. They also expect is_incomplete to be set when the third argument is true.
 */
#include "lsp/completion/ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phpq::lsp::completion {
namespace {

ScoredItems Items(const std::vector<std::pair<std::string, int>>& rows) {
  ScoredItems out;
  for (const auto& [label, score] : rows) {
    ScoredItem s;
    s.item.label = label;
    s.item.kind = 3;
    s.item.detail = "d";
    s.item.sort_text = "provider";
    s.score = score;
    out.push_back(s);
  }
  return out;
}

TEST(RankCompletionItems, EmptyStaysEmpty) {
  const CompletionList list = RankCompletionItems({}, true, true, 0);
  EXPECT_TRUE(list.is_incomplete);
  ASSERT_TRUE(list.items);
  EXPECT_TRUE(list.items->empty());
}

TEST(RankCompletionItems, BadgesTheBestFew) {
  // The badge depends on the distance from the best score: with 50 on top, 40 is still marked and
  // 39 is not.
  const std::string badge(kTopItemBadge);
  const struct {
    std::vector<int> scores;
    size_t badged;
  } cases[] = {
      {{50, 45, 40, 39}, 3},
      {{50, 45, 39}, 2},
      {{50, 10}, 1},
      {{7}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> rows;
    for (size_t i = 0; i < c.scores.size(); ++i) {
      // Labels run backwards from 'z' as the scores fall, so ordering by label would reverse the
      // expected list.
      rows.push_back({std::string(1, char('z' - i)), c.scores[i]});
    }
    for (bool label_details : {false, true}) {
      const CompletionList list = RankCompletionItems(Items(rows), label_details, false, 0);
      ASSERT_EQ(list.items->size(), c.scores.size());
      for (size_t i = 0; i < c.scores.size(); ++i) {
        const CompletionItem& item = (*list.items)[i];
        EXPECT_EQ(item.preselect, i == 0);
        const bool marked = label_details
                                ? item.label_details && item.label_details->description == badge
                                : item.detail == badge + "d";
        EXPECT_EQ(marked, i < c.badged) << c.scores[0] << " item " << i;
        // Clients sort this text in ascending order, so the score is subtracted: 50 gives
        // "99949_z" and 45 gives "99954_y". The provider's own sort text is replaced.
        EXPECT_EQ(item.sort_text, std::to_string(99999 - c.scores[i]) + "_" + item.label);
      }
    }
  }
}

TEST(RankCompletionItems, OrdersByScoreThenLabelBytes) {
  const CompletionList list = RankCompletionItems(
      Items({{"beta", 10}, {"alpha", 10}, {"Zed", 10}, {"low", 1}, {"top", 90}}), false, false, 0);
  std::vector<std::string> labels;
  for (const CompletionItem& item : *list.items) labels.push_back(item.label);
  // Ties compare bytes, so 'Z' (0x5A) comes before 'a' (0x61).
  EXPECT_EQ(labels, (std::vector<std::string>{"top", "Zed", "alpha", "beta", "low"}));
}

TEST(RankCompletionItems, LimitKeepsTheBest) {
  std::vector<std::pair<std::string, int>> rows;
  // The score equals i, so the best 200 of 350 are 349 down to 150, labelled n1349 to n1150.
  for (int i = 0; i < 350; ++i) rows.push_back({"n" + std::to_string(1000 + i), i});
  const CompletionList limited = RankCompletionItems(Items(rows), false, true, 200);
  ASSERT_EQ(limited.items->size(), 200u);
  EXPECT_EQ(limited.items->front().label, "n1349");
  EXPECT_EQ(limited.items->back().label, "n1150");
  EXPECT_TRUE(limited.is_incomplete);
  // A limit of 0 means no cut.
  EXPECT_EQ(RankCompletionItems(Items(rows), false, false, 0).items->size(), 350u);
}

}  // namespace
}  // namespace phpq::lsp::completion
