#include "format/tplblocks/template_blocks.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "format/textbuf/pools.h"
#include "format/tplblocks/block_texts.h"
#include "templates/spacing.h"

namespace phpq::format::tplblocks {
namespace {

struct CutTag {
  int64_t start = 0;  // in the host before cutting
  int64_t end = 0;
  int64_t store_start = 0;
  int64_t store_end = 0;
  BlockClass block_class = BlockClass::kNone;
  std::string_view name;
};

bool At(std::string_view text, int64_t i, std::string_view word) {
  return i >= 0 && static_cast<size_t>(i) <= text.size() &&
         text.substr(static_cast<size_t>(i), word.size()) == word;
}

bool CommentAt(std::string_view text, int64_t i) {
  return At(text, i, kCommentOpener) && (i == 0 || text[static_cast<size_t>(i - 1)] != '{');
}

// Past the closer searched from `from`; the text's length when none.
int64_t PastCloser(std::string_view text, int64_t from, std::string_view closer) {
  const size_t at = text.find(closer, static_cast<size_t>(from));
  return at == std::string_view::npos ? static_cast<int64_t>(text.size())
                                      : static_cast<int64_t>(at + closer.size());
}

// The byte after the opener, its marker and its triple byte.
struct OpenerEnd {
  int64_t j = 0;
  bool marker = false;
  bool triple = false;
};
OpenerEnd SkipOpener(std::string_view text, int64_t pos, const DelimiterEntry& d) {
  const int64_t n = static_cast<int64_t>(text.size());
  OpenerEnd o;
  o.j = pos + static_cast<int64_t>(d.Opener.size());
  if (d.Marker != 0 && o.j < n && static_cast<uint8_t>(text[o.j]) == d.Marker) {
    ++o.j;
    o.marker = true;
  }
  if (d.AllowTriple && o.j < n && text[o.j] == d.Opener.back()) {
    ++o.j;
    o.triple = true;
  }
  return o;
}

bool ErbPossible(const ClassifierSet& set) {
  for (const DelimiterEntry& d : set) {
    if (d.Opener.size() >= 2 && d.Opener.starts_with("<%")) return true;
  }
  return false;
}

// Whether a region's host offset lies strictly inside [start, end): the
// tag holds a PHP island and cutting it would move the island behind it.
bool HoldsIsland(const std::vector<php::CodeRegion>& regions, size_t* cursor, int64_t start,
                 int64_t end) {
  while (*cursor < regions.size() && regions[*cursor].HostOffset <= start) ++*cursor;
  return *cursor < regions.size() && regions[*cursor].HostOffset < end;
}

}  // namespace

int64_t ReindentTemplateBlocks(const ClassifierSet& set, std::string& host, std::string& code,
                               std::vector<php::CodeRegion>& regions) {
  if (set.empty()) return 0;
  const std::string_view text = host;
  const int64_t n = static_cast<int64_t>(text.size());
  const bool erb = ErbPossible(set);
  std::vector<CutTag> tags;
  std::string pending;
  size_t island_cursor = 0;
  bool in_tag = false;
  char quote = 0;
  int64_t i = 0;
  while (i < n) {
    const char c = text[static_cast<size_t>(i)];
    if (quote != 0) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (in_tag) {
      if (c == '"' || c == '\'') {
        quote = c;
        ++i;
        continue;
      }
      if (c == '>') {
        in_tag = false;
        ++i;
        continue;
      }
    } else if (c == '<' && i + 1 < n && text[i + 1] != '!' && text[i + 1] != '?') {
      if (!(erb && text[i + 1] == '%')) {
        in_tag = true;
        ++i;
        continue;
      }
    }
    if (CommentAt(text, i)) {
      i = PastCloser(text, i + 2, kCommentCloser);
      continue;
    }
    const DelimiterEntry* entry = nullptr;
    for (const DelimiterEntry& d : set) {
      if (!d.Opener.empty() && At(text, i, d.Opener)) {
        entry = &d;
        break;
      }
    }
    if (entry == nullptr) {
      ++i;
      continue;
    }
    const OpenerEnd o = SkipOpener(text, i, *entry);
    const BlockClassifier& classifier =
        entry->Classifier != nullptr ? *entry->Classifier : GenericTagClassifier();
    const std::string_view name = classifier.Name();
    if (o.j < n && ((text[o.j] == kErbCommentMark && name == kErbName) ||
                    (text[o.j] == kHandlebarsCommentMark && name == kHandlebarsName))) {
      i = PastCloser(text, o.j, entry->Closer);
      continue;
    }
    const size_t close = text.find(entry->Closer, static_cast<size_t>(o.j));
    if (close == std::string_view::npos || entry->Closer.empty()) break;  // cutting ends
    int64_t end = static_cast<int64_t>(close + entry->Closer.size());
    if (o.triple && end < n && text[end] == entry->Closer.back()) ++end;
    if (HoldsIsland(regions, &island_cursor, i, end)) {
      i = end;
      continue;
    }
    const std::string_view whole =
        text.substr(static_cast<size_t>(i), static_cast<size_t>(end - i));
    CutTag tag;
    tag.start = i;
    tag.end = end;
    tag.store_start = static_cast<int64_t>(code.size() + pending.size());
    if (&classifier == &TessaryClassifier()) {
      pending += templates::NormalizeTagSpacing(whole);
    } else {
      pending += whole;
    }
    tag.store_end = static_cast<int64_t>(code.size() + pending.size());
    tag.block_class =
        classifier.Classify(base::TrimAsciiSpace(text.substr(static_cast<size_t>(o.j),
                                                             close - static_cast<size_t>(o.j))),
                            o.marker);
    tag.name = name;
    tags.push_back(tag);
    i = end;
  }
  if (tags.empty()) return 0;

  // Shifts: the bytes cut before each tag.
  auto shifts_lease = FormatterIntListPool().Take();
  std::vector<int64_t>& shifts = *shifts_lease;
  int64_t total = 0;
  for (const CutTag& t : tags) {
    shifts.push_back(total);
    total += t.end - t.start;
  }

  // The existing regions move with the cut; a cursor over the tags only
  // moves forward.
  std::vector<int64_t> old_offsets;
  old_offsets.reserve(regions.size());
  size_t cursor = 0;
  for (php::CodeRegion& r : regions) {
    old_offsets.push_back(r.HostOffset);
    while (cursor < tags.size() && tags[cursor].end <= r.HostOffset) ++cursor;
    const int64_t shift = cursor < tags.size() ? shifts[cursor] : total;
    r.HostOffset = std::max<int64_t>(0, r.HostOffset - shift);
  }

  // One region per tag, merged with the others by their offsets before the
  // cut: a PHP island at a tag's start came before the tag.
  std::vector<php::CodeRegion> merged;
  merged.reserve(regions.size() + tags.size());
  const bool sorted = std::is_sorted(old_offsets.begin(), old_offsets.end());
  std::vector<size_t> order(regions.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  if (!sorted) {
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return old_offsets[a] < old_offsets[b]; });
  }
  size_t r = 0;
  for (size_t k = 0; k < tags.size(); ++k) {
    const CutTag& t = tags[k];
    while (r < order.size() && old_offsets[order[r]] <= t.start) {
      merged.push_back(std::move(regions[order[r]]));
      ++r;
    }
    php::CodeRegion region;
    region.Language = std::string(t.name);
    region.CodeStart = t.store_start;
    region.CodeEnd = t.store_end;
    region.HostOffset = t.start - shifts[k];
    region.PreDelta =
        t.block_class == BlockClass::kClose || t.block_class == BlockClass::kMiddle ? -1 : 0;
    region.NetDelta = t.block_class == BlockClass::kOpen    ? 1
                      : t.block_class == BlockClass::kClose ? -1
                                                            : 0;
    merged.push_back(std::move(region));
  }
  for (; r < order.size(); ++r) merged.push_back(std::move(regions[order[r]]));
  regions = std::move(merged);

  // Compact the host in place.
  int64_t write = tags.front().start;
  for (size_t k = 0; k < tags.size(); ++k) {
    const int64_t from = tags[k].end;
    const int64_t to = k + 1 < tags.size() ? tags[k + 1].start : n;
    // The bytes move towards the front: a forward copy is safe.
    if (to > from) std::copy(host.begin() + from, host.begin() + to, host.begin() + write);
    write += to - from;
  }
  host.resize(static_cast<size_t>(write));
  code += pending;

  int64_t depth = 0;
  for (const CutTag& t : tags) {
    depth += t.block_class == BlockClass::kOpen ? 1 : t.block_class == BlockClass::kClose ? -1 : 0;
  }
  return std::max<int64_t>(0, depth);
}

TemplateTagSpan TemplateTagAt(std::string_view text, int64_t at, const ClassifierSet& set) {
  const int64_t n = static_cast<int64_t>(text.size());
  if (at < 0 || at >= n) return {};
  for (const DelimiterEntry& d : set) {
    if (d.Opener.empty() || !At(text, at, d.Opener)) continue;
    const OpenerEnd o = SkipOpener(text, at, d);
    if (d.Closer.empty()) return {n, true};
    return {PastCloser(text, o.j, d.Closer), true};
  }
  if (CommentAt(text, at)) return {PastCloser(text, at + 2, kCommentCloser), true};
  return {};
}

int64_t NextTemplateTagStart(std::string_view text, const ClassifierSet& set) {
  int64_t best = -1;
  for (const DelimiterEntry& d : set) {
    if (d.Opener.empty()) continue;
    const size_t at = text.find(d.Opener);
    if (at != std::string_view::npos && (best < 0 || static_cast<int64_t>(at) < best)) {
      best = static_cast<int64_t>(at);
    }
  }
  size_t from = 0;
  while (true) {
    const size_t at = text.find(kCommentOpener, from);
    if (at == std::string_view::npos) break;
    if (at == 0 || text[at - 1] != '{') {
      if (best < 0 || static_cast<int64_t>(at) < best) best = static_cast<int64_t>(at);
      break;
    }
    from = at + 1;
  }
  return best;
}

}  // namespace phpq::format::tplblocks
