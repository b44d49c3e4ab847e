/*
 * Separates a template's style text into plain CSS and the PHP islands that stood in it.
 * CutPhpIslands makes one pass over the text, copying what lies outside the islands and noting for
 * each island its offset in the shortened text. IslandSegment then derives the indentation changes
 * from the first and last characters of the island's code, without parsing it.
 */
#include "format/css/css_islands.h"

#include <algorithm>

namespace phpq::format::css {
namespace {

constexpr std::string_view kWhite = " \t\r\n\f\v";

// Only s is folded, so the prefix must be given in lower case.
bool StartsWithFold(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

// The length of the open tag at i, or 0.
size_t OpenTagAt(std::string_view text, size_t i) {
  const std::string_view s = text.substr(i);
  if (StartsWithFold(s, "<?php")) return 5;
  if (s.starts_with("<?=")) return 3;
  return 0;
}

// The smallest count of leading blanks among the lines after the first
// that hold more than blanks; 0 when there are none.
size_t ContinuationLead(std::string_view code) {
  size_t lead = std::string_view::npos;
  for (size_t nl = code.find('\n'); nl != std::string_view::npos;) {
    const size_t start = nl + 1;
    nl = code.find('\n', start);
    const std::string_view line =
        code.substr(start, nl == std::string_view::npos ? code.size() - start : nl - start);
    const size_t n = line.find_first_not_of(" \t");
    // The second test also counts "\r" as white, so the empty lines of a CRLF text do not pull the
    // lead down to 0.
    if (n != std::string_view::npos && line.find_first_not_of(kWhite) != std::string_view::npos) {
      lead = std::min(lead, n);
    }
  }
  return lead == std::string_view::npos ? 0 : lead;
}

EmbeddedSegment IslandSegment(std::string_view code, size_t open_length, size_t unit_bytes) {
  EmbeddedSegment segment;
  segment.Code = std::string(code);
  // Guards the division. A lead of 6 with a unit of 4 gives 1 whole unit.
  if (unit_bytes > 0)
    segment.CodeIndent = static_cast<int64_t>(ContinuationLead(code) / unit_bytes);
  std::string_view inner = code.substr(open_length);
  if (inner.ends_with("?>")) inner.remove_suffix(2);
  const size_t b = inner.find_first_not_of(kWhite);
  inner = b == std::string_view::npos ? std::string_view()
                                      : inner.substr(b, inner.find_last_not_of(kWhite) - b + 1);
  if (inner.empty()) return segment;
  // Both tests can apply: "} else {" gets IndentAfter 1 - 1 = 0 and IndentBefore -1, so its own
  // line moves out a level and what follows stays put. "endif;" gets -1 for both.
  if (inner.back() == '{' || inner.back() == ':') segment.IndentAfter += 1;
  if (inner.front() == '}' || StartsWithFold(inner, "end")) {
    segment.IndentBefore -= 1;
    segment.IndentAfter -= 1;
  }
  return segment;
}

}  // namespace

CssIslands CutPhpIslands(std::string_view text, size_t unit_bytes) {
  CssIslands out;
  out.css.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find("<?", i);
    if (open == std::string_view::npos) break;
    const size_t tag = OpenTagAt(text, open);
    if (tag == 0) {
      // Another "<?", as in "<?xml", is ordinary text. It is copied and stepped over, so the
      // search moves on.
      out.css.append(text.substr(i, open + 2 - i));
      i = open + 2;
      continue;
    }
    out.css.append(text.substr(i, open - i));
    const size_t close = text.find("?>", open + tag);
    // An island that is never closed runs to the end of the text.
    const size_t end = close == std::string_view::npos ? text.size() : close + 2;
    // Taken after the text before the island was copied: "a{<?= $c ?>}" gives position 2 and the
    // css "a{}".
    out.positions.push_back(static_cast<int64_t>(out.css.size()));
    out.segments.push_back(IslandSegment(text.substr(open, end - open), tag, unit_bytes));
    i = end;
  }
  if (i < text.size()) out.css.append(text.substr(i));
  return out;
}

}  // namespace phpq::format::css
