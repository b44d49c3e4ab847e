/*
 * Parses marked-up text once, in the constructor, into the plain text, the offsets of its marks
 * and a table of line starts. The lookups by name filter the stored offsets and turn each into a
 * full point through PointAt, which finds the line in that table. An offset is the size of the
 * output so far, so marks already taken out never shift it. A bad lookup is reported as a nonfatal
 * test failure and answered with a zero value, so the calling test runs on.
 */
#include "annotations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace phpq::test {

namespace {

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ByteRange& r) {
  return out << r.start << ".." << r.end;
}

// Units are added at a character's first byte, so a prefix that ends inside a character already
// counts it whole.
int32_t Utf16Length(std::string_view utf8) {
  int32_t units = 0;
  for (unsigned char c : utf8) {
    if (c < 0x80 || (c >= 0xC0 && c < 0xF0)) {
      units += 1;
    } else if (c >= 0xF0) {
      units += 2;  // a code point above U+FFFF takes a surrogate pair
    }
  }
  return units;
}

Annotations::Annotations(std::string_view marked) {
  struct Open {
    std::string name;
    int32_t start;
  };
  std::vector<Open> open;
  size_t i = 0;
  while (i < marked.size()) {
    char c = marked[i];
    std::string_view rest = marked.substr(i);
    auto here = static_cast<int32_t>(text_.size());
    if (c == '$') {
      size_t end = i + 1;
      while (end < marked.size() && IsNameByte(marked[end])) ++end;
      std::string_view after = marked.substr(end);
      // Without a mark after the name only the `$` is copied below, and the name follows byte by
      // byte as plain text.
      if (end > i + 1 && (after.starts_with('^') || after.starts_with("[["))) {
        std::string name(marked.substr(i + 1, end - i - 1));
        if (after[0] == '^') {
          points_.emplace_back(std::move(name), here);
          i = end + 1;
        } else {
          open.push_back({std::move(name), here});
          i = end + 2;
        }
        continue;
      }
    } else if (c == '^') {
      points_.emplace_back("", here);
      ++i;
      continue;
    } else if (rest.starts_with("[[")) {
      open.push_back({"", here});
      i += 2;
      continue;
    } else if (rest.starts_with("]]") && !open.empty()) {
      // The last pairs of a run of `]` close, as many as are open.
      size_t run = rest.find_first_not_of(']');
      if (run == std::string_view::npos) run = rest.size();
      size_t closes = std::min(open.size(), run / 2);
      // Surplus brackets belong inside the range, so they are appended before the end offset is
      // taken again: `]]]` with one open range leaves 3 - 2 * 1 = 1 bracket of text.
      text_.append(run - 2 * closes, ']');
      here = static_cast<int32_t>(text_.size());
      for (size_t k = 0; k < closes; ++k) {
        ranges_.emplace_back(std::move(open.back().name), ByteRange{open.back().start, here});
        open.pop_back();
      }
      i += run;
      continue;
    }
    text_ += c;
    ++i;
  }
  for (const Open& o : open) {
    ADD_FAILURE() << "unclosed range " << (o.name.empty() ? "" : "$" + o.name) << "[[ at offset "
                  << o.start << " of the text";
  }
  // Ranges were stored as they closed, inner before outer. The stable sort keeps that order for
  // equal starts, so `[[[[x]]y]]` lists 0..1 before 0..2.
  std::stable_sort(ranges_.begin(), ranges_.end(),
                   [](const auto& a, const auto& b) { return a.second.start < b.second.start; });

  line_starts_.push_back(0);
  for (size_t k = 0; k < text_.size(); ++k) {
    // In \r\n only the \n starts a line. A \r as the last byte counts as a lone one, and testing
    // for that first keeps the look-ahead in range.
    if (text_[k] == '\n' || (text_[k] == '\r' && (k + 1 == text_.size() || text_[k + 1] != '\n'))) {
      line_starts_.push_back(static_cast<int32_t>(k + 1));
    }
  }
}

Point Annotations::PointAt(int32_t offset) const {
  if (offset < 0 || static_cast<size_t>(offset) > text_.size()) {
    ADD_FAILURE() << "offset " << offset << " outside the text of " << text_.size() << " bytes";
    return {};
  }
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  int32_t line_start = *(after - 1);
  Point p;
  p.offset = offset;
  p.line = static_cast<int32_t>(after - line_starts_.begin());
  p.column = offset - line_start;
  p.utf16_column = Utf16Length(std::string_view(text_).substr(line_start, p.column));
  return p;
}

std::vector<Point> Annotations::points(std::string_view name) const {
  std::vector<Point> out;
  for (const auto& [n, offset] : points_) {
    if (n == name) out.push_back(PointAt(offset));
  }
  return out;
}

std::vector<Range> Annotations::ranges(std::string_view name) const {
  std::vector<Range> out;
  for (const auto& [n, r] : ranges_) {
    if (n == name) out.push_back({PointAt(r.start), PointAt(r.end)});
  }
  return out;
}

Point Annotations::point(std::string_view name) const {
  std::vector<Point> all = points(name);
  if (all.size() != 1) {
    ADD_FAILURE() << all.size() << " points named \"" << name << "\", expected one";
    return {};
  }
  return all[0];
}

Range Annotations::range(std::string_view name) const {
  std::vector<Range> all = ranges(name);
  if (all.size() != 1) {
    ADD_FAILURE() << all.size() << " ranges named \"" << name << "\", expected one";
    return {};
  }
  return all[0];
}

}  // namespace phpq::test
