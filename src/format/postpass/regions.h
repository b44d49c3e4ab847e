#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::format {

// A span of the formatted text and the kind of content standing there.
struct FormatRegion {
  std::string Kind;
  int64_t Start = 0;  // first byte, inclusive
  int64_t End = 0;    // exclusive
  bool operator==(const FormatRegion&) const = default;
};

// Filled by the formatting state while it emits the text.
class FormatRegionList {
 public:
  std::vector<FormatRegion> regions;

  size_t Len() const { return regions.size(); }
  bool Less(size_t i, size_t j) const { return regions[i].Start < regions[j].Start; }
  void Swap(size_t i, size_t j) { std::swap(regions[i], regions[j]); }
  bool empty() const { return regions.empty(); }
};

struct RegionHit {
  std::string_view Kind;  // empty when nothing covers the offset
  int64_t Start = 0;
  int64_t End = 0;
  bool Found = false;
};

// The region chosen for an offset: among the covering regions, any kind
// beats the host kind, then the latest start wins (equal starts: the
// earlier in the list).
RegionHit RegionKindAt(const FormatRegionList& list, int64_t offset);

// The same choice, answered by binary search over the elementary intervals
// of the list's boundaries; built once per step. Also answers whether a
// span touches a literal region.
class RegionIndex {
 public:
  explicit RegionIndex(const FormatRegionList& list);

  bool empty() const { return list_.empty(); }
  RegionHit At(int64_t offset) const;
  // The kind at the offset, the default kind where nothing covers it.
  std::string_view KindAt(int64_t offset) const;
  // Whether any byte of [start, end) lies in a literal region.
  bool TouchesLiteral(int64_t start, int64_t end) const;

 private:
  const FormatRegionList& list_;
  std::vector<int64_t> bounds_;  // sorted distinct boundaries
  std::vector<int32_t> choice_;  // per [bounds_[i], bounds_[i+1]): region index or -1
  std::vector<std::pair<int64_t, int64_t>> literals_;  // merged, sorted
};

// Moves region offsets over an edit that kept the number of lines: an
// offset keeps its place relative to the text around it in its line (the
// common start or the common end of the old and new line).
void ShiftRegions(FormatRegionList& list, std::string_view before, std::string_view after);

}  // namespace phpq::format
