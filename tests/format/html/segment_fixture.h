/*
 * Turns a marked string into a tokenized document that tests can compare as plain strings. The
 * constructor takes the marks out and records where each stood, Tokenize runs the real tokenizer
 * over the remaining host text, and the describing functions render the segments. A test that
 * adjusts a region has to do so between construction and Tokenize.
 */
#pragma once

// A host text with PHP islands for the HTML formatter's tests: `^` marks where
// each island was cut out, in order of the codes given.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annotations.h"
#include "format/formatconfig/format_settings.h"
#include "format/html/html_token.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/php/code_region.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::html {

struct IslandDoc {
  IslandDoc(std::string_view marked, std::vector<std::string> codes) : annotations(marked) {
    host = annotations.text();
    const std::vector<test::Point> points = annotations.points();
    // Stops at the shorter of the two lists, so a mark without a code adds no region.
    for (size_t k = 0; k < points.size() && k < codes.size(); ++k) {
      php::CodeRegion& r = regions.emplace_back();
      // Offsets count in the host without marks: "x^y^" gives 1 and 2.
      r.HostOffset = points[k].offset;
      r.Text = codes[k];
      // Runs parallel to regions, so a test that adds a region adds its offset too.
      offsets.push_back(points[k].offset);
    }
  }

  // Clears the earlier result first, so a document can be tokenized again.
  bool Tokenize(FormatSettings& settings) {
    segments.clear();
    return TokenizeHtml(host, settings, tplblocks::SelectBlockClassifier(settings), regions,
                        offsets, &segments);
  }

  test::Annotations annotations;
  std::string host;
  std::vector<php::CodeRegion> regions;
  std::vector<int64_t> offsets;
  std::vector<HtmlSegment> segments;
};

// One short line per segment: T(text), S:name(raw), E:name(raw), C(raw),
// D(raw), I(code); a tag's islands follow as +code.
inline std::string DescribeSegment(const HtmlSegment& s) {
  std::string out;
  switch (s.Kind) {
    case HtmlTokenKind::kText:
      out = "T";
      break;
    case HtmlTokenKind::kStartTag:
      out = "S:" + s.Name + (s.SelfClosing ? "/" : "");
      break;
    case HtmlTokenKind::kEndTag:
      out = "E:" + s.Name;
      break;
    case HtmlTokenKind::kComment:
      out = "C";
      break;
    case HtmlTokenKind::kDoctype:
      out = "D";
      break;
    case HtmlTokenKind::kPhpIsland:
      out = "I";
      break;
  }
  out.append("(").append(s.Raw).append(")");
  // The number after "@" is relative to the tag: an island at 109 in a tag at 100 prints as "@9".
  for (const php::CodeRegion& island : s.Islands) {
    out.append("+")
        .append(island.Text)
        .append("@")
        .append(std::to_string(island.HostOffset - s.Offset));
  }
  return out;
}

inline std::vector<std::string> Describe(std::span<const HtmlSegment> segments) {
  std::vector<std::string> out;
  for (const HtmlSegment& s : segments) out.push_back(DescribeSegment(s));
  return out;
}

}  // namespace phpq::format::html
