/*
 * Answers which region governs a byte offset and keeps region offsets in step with edits.
 * RegionKindAt scans the whole list for one offset, while RegionIndex works the same choice out
 * once per interval and then searches; both rely on Replaces, so they agree. ShiftRegions changes
 * the list in place, and an index built earlier on that list is then stale and has to be built
 * anew.
 */
#include "format/postpass/regions.h"

#include <algorithm>

#include "format/postpass/postpass_texts.h"

namespace phpq::format {

namespace {

// Whether region r replaces the current choice c under the lookup's rules.
bool Replaces(const FormatRegion& r, const FormatRegion* c) {
  // Expects candidates in list order: the strict comparison at the end lets the earlier of two
  // equal starts stand. A host region starting at 50 still loses to a script region starting at
  // 10.
  if (c == nullptr) return true;
  const bool r_host = r.Kind == kHostKind;
  const bool c_host = c->Kind == kHostKind;
  if (r_host && !c_host) return false;
  if (c_host && !r_host) return true;
  return r.Start > c->Start;
}

}  // namespace

RegionHit RegionKindAt(const FormatRegionList& list, int64_t offset) {
  const FormatRegion* choice = nullptr;
  for (const FormatRegion& r : list.regions) {
    if (r.Start <= offset && offset < r.End && Replaces(r, choice)) choice = &r;
  }
  if (choice == nullptr) return {};
  return {choice->Kind, choice->Start, choice->End, true};
}

// Keeps a reference to the list, which must outlive the index and stay unchanged. For php [0,100),
// script [20,60) and literal [30,40) the boundaries are 0, 20, 30, 40, 60, 100 and the choices
// php, script, literal, script, php.
RegionIndex::RegionIndex(const FormatRegionList& list) : list_(list) {
  const auto& rs = list.regions;
  for (const FormatRegion& r : rs) {
    // Empty or inverted regions cover no byte and would only add useless boundaries.
    if (r.Start >= r.End) continue;
    bounds_.push_back(r.Start);
    bounds_.push_back(r.End);
    if (r.Kind == kLiteralKind) literals_.emplace_back(r.Start, r.End);
  }
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
  // Sweep the intervals with the regions sorted by start; the active set
  // holds list indexes so the choice keeps the list-order tie rule.
  std::vector<int32_t> by_start;
  for (size_t i = 0; i < rs.size(); ++i) {
    if (rs[i].Start < rs[i].End) by_start.push_back(static_cast<int32_t>(i));
  }
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](int32_t a, int32_t b) { return rs[a].Start < rs[b].Start; });
  std::vector<int32_t> active;
  size_t next = 0;
  // N boundaries enclose N-1 intervals; -1 marks a gap that no region covers.
  choice_.assign(bounds_.empty() ? 0 : bounds_.size() - 1, -1);
  for (size_t b = 0; b + 1 < bounds_.size(); ++b) {
    const int64_t at = bounds_[b];
    while (next < by_start.size() && rs[by_start[next]].Start <= at) {
      active.push_back(by_start[next++]);
    }
    // Ends are exclusive, so a region ending exactly at this boundary no longer covers the
    // interval.
    std::erase_if(active, [&](int32_t i) { return rs[i].End <= at; });
    // Regions were added by start; sorting the indexes restores list order, on which the tie rule
    // of Replaces depends.
    std::sort(active.begin(), active.end());
    const FormatRegion* c = nullptr;
    int32_t ci = -1;
    for (int32_t i : active) {
      if (Replaces(rs[i], c)) {
        c = &rs[i];
        ci = i;
      }
    }
    choice_[b] = ci;
  }
  std::sort(literals_.begin(), literals_.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& span : literals_) {
    // Overlapping or touching spans become one, as [3,5) and [5,9) become [3,9). TouchesLiteral
    // relies on this, since it looks at just one span on each side of its start.
    if (!merged.empty() && span.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  literals_ = std::move(merged);
}

RegionHit RegionIndex::At(int64_t offset) const {
  if (bounds_.size() < 2 || offset < bounds_.front() || offset >= bounds_.back()) return {};
  // Finds the last boundary at or before the offset; an offset equal to a boundary belongs to the
  // interval that starts there.
  const size_t b = std::upper_bound(bounds_.begin(), bounds_.end(), offset) - bounds_.begin() - 1;
  const int32_t i = choice_[b];
  if (i < 0) return {};
  const FormatRegion& r = list_.regions[i];
  return {r.Kind, r.Start, r.End, true};
}

std::string_view RegionIndex::KindAt(int64_t offset) const {
  RegionHit hit = At(offset);
  return hit.Found ? hit.Kind : kDefaultKind;
}

bool RegionIndex::TouchesLiteral(int64_t start, int64_t end) const {
  if (literals_.empty() || start >= end) return false;
  // The INT64_MAX partner places the search after any span that begins exactly at start, so such a
  // span is tested as the previous one.
  auto it = std::upper_bound(literals_.begin(), literals_.end(), std::make_pair(start, INT64_MAX));
  if (it != literals_.begin() && std::prev(it)->second > start) return true;
  return it != literals_.end() && it->first < end;
}

namespace {

std::vector<std::string_view> Cut(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

void ShiftRegions(FormatRegionList& list, std::string_view before, std::string_view after) {
  if (before == after || list.empty()) return;
  const std::vector<std::string_view> old_lines = Cut(before);
  const std::vector<std::string_view> new_lines = Cut(after);
  // Lines are paired by number, so with differing counts the offsets are left as they are.
  if (old_lines.size() != new_lines.size()) return;
  std::vector<int64_t> old_starts, new_starts;
  int64_t o = 0, n = 0;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    old_starts.push_back(o);
    new_starts.push_back(n);
    o += static_cast<int64_t>(old_lines[i].size()) + 1;
    n += static_cast<int64_t>(new_lines[i].size()) + 1;
  }
  auto map = [&](int64_t offset) -> int64_t {
    if (offset <= 0) return offset;
    // Offsets at or past the end keep their distance from the end of the text.
    if (offset >= static_cast<int64_t>(before.size())) {
      return offset - static_cast<int64_t>(before.size()) + static_cast<int64_t>(after.size());
    }
    const size_t line =
        std::upper_bound(old_starts.begin(), old_starts.end(), offset) - old_starts.begin() - 1;
    const std::string_view a = old_lines[line], b = new_lines[line];
    const int64_t column = offset - old_starts[line];
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    // The common start wins over the common end: an offset right where padding is inserted stays
    // in front of it.
    if (column <= static_cast<int64_t>(prefix)) return new_starts[line] + column;
    size_t suffix = 0;
    // The bounds keep the common end from overlapping the common start in either line.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
      ++suffix;
    }
    // When "$a = 1" becomes "$a   = 1", the "1" at column 5 is one byte from the end, so it maps
    // to column 8 - 1 = 7.
    const int64_t from_end = static_cast<int64_t>(a.size()) - column;
    if (from_end <= static_cast<int64_t>(suffix)) {
      return new_starts[line] + static_cast<int64_t>(b.size()) - from_end;
    }
    // Inside the replaced middle the column is kept, cut to the new line's length.
    return new_starts[line] + std::min<int64_t>(column, static_cast<int64_t>(b.size()));
  };
  for (FormatRegion& r : list.regions) {
    r.Start = map(r.Start);
    r.End = map(r.End);
  }
}

}  // namespace phpq::format
