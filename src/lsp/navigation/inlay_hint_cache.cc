/*
 * Keeps computed inlay hints in one process-wide cache, keyed by document and exact range. A
 * caller asks GetInlayHints, computes on a miss and hands the version from that lookup back to
 * PutInlayHints, which stores nothing if the document has changed meanwhile. GetStaleInlayHints
 * reads the same entries, but answers just for a version other than the current one and an
 * unchanged line count.
 */
#include "lsp/navigation/inlay_hint_cache.h"

#include <memory>
#include <string>
#include <tuple>

namespace phpq::lsp::navigation {
namespace {

using RangeKey = std::tuple<int64_t, int64_t, int64_t, int64_t>;
using HintCache = VersionedCache<std::vector<InlayHint>, RangeKey>;

HintCache& InlayHintCache() {
  // Made on the first call and never destroyed, so the reference stays valid until the process
  // ends.
  static auto* cache = new HintCache(CachePolicy{.drop_on_close = true});
  return *cache;
}

RangeKey KeyOf(const Range& range) {
  return {range.start.line, range.start.character, range.end.line, range.end.character};
}

}  // namespace

// For a range from 3:4 to 5:0 the hints at 3:4 and 4:90 stay, while those at 3:3 and 5:0 go; a
// hint on the border of two adjoining ranges thus belongs to the later one.
std::vector<InlayHint> HintsInside(const std::vector<InlayHint>& hints, const Range& range) {
  std::vector<InlayHint> out;
  for (const InlayHint& hint : hints) {
    const Position& p = hint.position;
    if (p.line < range.start.line || p.line > range.end.line) continue;
    if (p.line == range.start.line && p.character < range.start.character) continue;
    if (p.line == range.end.line && p.character >= range.end.character) continue;
    out.push_back(hint);
  }
  return out;
}

CacheLookup<std::vector<InlayHint>> GetInlayHints(const DocumentStore& documents,
                                                  std::string_view uri, const Range& range) {
  CacheLookup<std::vector<InlayHint>> out;
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return out;
  // Set before the lookup, so that a miss also tells the caller which version to store under.
  out.version = documents.VersionOf(key);
  const auto entry = InlayHintCache().Find(documents, key, KeyOf(range));
  if (!entry || entry->version != out.version) return out;
  out.hit = true;
  if (entry->value) out.value = HintsInside(*entry->value, range);
  return out;
}

CacheLookup<std::vector<InlayHint>> GetStaleInlayHints(const DocumentStore& documents,
                                                       std::string_view uri, const Range& range) {
  CacheLookup<std::vector<InlayHint>> out;
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return out;
  out.version = documents.VersionOf(key);
  const auto entry = InlayHintCache().Find(documents, key, KeyOf(range));
  if (!entry || entry->line_count == 0 || entry->version == out.version) return out;
  const int64_t lines = documents.LineCount(key);
  // An edit within one line leaves a 120-line text matching; an added line makes it 121 and
  // misses, since hints below the edit would stand on the wrong lines.
  if (lines == 0 || lines != entry->line_count) return out;
  out.hit = true;
  if (entry->value) out.value = HintsInside(*entry->value, range);
  return out;
}

void PutInlayHints(const DocumentStore& documents, std::string_view uri, uint64_t version,
                   const Range& range, std::vector<InlayHint> hints) {
  const std::string key = documents.ResultKey(uri);
  if (key.empty()) return;
  // Counted before the version check, so a version that changes after the count rejects the entry.
  const int64_t lines = documents.LineCount(key);
  if (version != documents.VersionOf(key)) return;
  InlayHintCache().Put(
      documents, key,
      {version, std::make_shared<const std::vector<InlayHint>>(std::move(hints)), lines},
      KeyOf(range));
}

void DropInlayHints(const DocumentStore& documents, std::string_view path) {
  if (path.empty()) return;
  const std::string key = documents.DocumentKey(path);
  InlayHintCache().Drop(documents, key.empty() ? path : std::string_view(key));
}

}  // namespace phpq::lsp::navigation
