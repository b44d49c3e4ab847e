/*
 * Counts texts by address while records are visited, and hashes their bytes only once the table is
 * built, when equal strings are merged.
 */
#include "binser/shared_texts.h"

namespace phpq::binser {

void SharedTextTable::Counter::Count(const SharedString& text) {
  if (text == nullptr || text->empty()) return;
  const std::string* at = text.get();
  if (at != last_) {
    auto [it, fresh] = counts_.try_emplace(at, 0);
    // The copy held here keeps the string alive, so its address cannot be reused by another text
    // while counting.
    if (fresh) seen_.push_back(text);
    last_ = at;
    // Stays valid across later insertions, since unordered_map never moves its elements on a
    // rehash.
    last_count_ = &it->second;
  }
  ++*last_count_;
}

SharedTextTable SharedTextTable::Counter::Table() {
  // Equal bytes behind different strings are one text.
  std::unordered_map<std::string_view, uint32_t> holders;
  holders.reserve(seen_.size());
  for (const SharedString& text : seen_) holders[*text] += counts_[text.get()];
  SharedTextTable table;
  std::unordered_map<std::string_view, uint32_t> placed;
  for (const SharedString& text : seen_) {
    if (holders[*text] < 2) continue;
    auto [it, fresh] = placed.try_emplace(*text, static_cast<uint32_t>(table.texts.size()));
    if (fresh) table.texts.push_back(text);
    // Two strings "a" at different addresses, counted once each, total 2: one entry in texts, both
    // addresses mapped to it.
    table.index.emplace(text.get(), it->second);
  }
  return table;
}

}  // namespace phpq::binser
