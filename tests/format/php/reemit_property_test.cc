// Pages stitched from pieces of markup, text and PHP: whatever the tokenizer
// accepts, its segments give back byte for byte, and the re-emit pass keeps
// every byte but white space, in order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "format/formatconfig/format_options.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/php/php_texts.h"
#include "format/php/reemit.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// Whole tags stand beside bare delimiters, so stitching gives both well-formed markup and unclosed
// tags, quotes and comments. The bytes C2 A0 are U+00A0, which is not ASCII white space and so has
// to survive the pass.
constexpr const char* kPieces[] = {
    "<",
    ">",
    "</",
    "p",
    "b",
    "li",
    "ul",
    "script",
    "pre",
    "textarea",
    " ",
    "  ",
    "\n",
    "\n\n\n",
    "\t",
    "\r\n",
    "'",
    "\"",
    "=",
    "<!--",
    "-->",
    "<?php x(); ?>",
    "<?= $a ?>",
    "<?xml",
    "?>",
    "a",
    "word",
    "&nbsp;",
    "{#",
    "#}",
    "<!DOCTYPE html>",
    "/>",
    "<br>",
    "<p>",
    "</p>",
    "<b>",
    "</b>",
    "<ul>",
    "<li>",
    "</ul>",
    "<script>",
    "</script>",
    "<pre>",
    "</pre>",
    "<span class='x'>",
    "</span>",
    "<div\n  id=\"d\">",
    "</div>",
    "<?php\nif ($a):\n  f();\n?>",
    "\xC2\xA0",
    "<style>",
    "</style>",
    "<!-- c\n    d -->",
    "<html>",
    "</html>",
    "<a href='",
    "'>",
    "@@",
};

// With closers, "/>" counts as ">".
std::string WithoutWhiteSpace(std::string_view text, bool closers = false) {
  std::string out;
  for (char c : text) {
    if (base::IsAsciiSpace(c)) continue;
    // White space is already skipped here, so a "/" apart from its ">" is dropped as well: "<br /
    // >" and "<br>" both come out as "<br>".
    if (closers && c == '>' && !out.empty() && out.back() == '/') out.pop_back();
    out.push_back(c);
  }
  return out;
}

TEST(ReemitPropertyTest, StitchedPagesKeepEveryByte) {
  FormatOptions options;
  NormalizeFormatOptions(options);
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 random(93);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  size_t accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int k = length(random); k > 0; --k) text += kPieces[piece(random)];

    std::string host;
    std::vector<CodeRegion> regions;
    std::vector<int64_t> offsets;
    size_t cursor = 0;
    for (const PhpIsland& island : WalkPhpIslands(text)) {
      const size_t open = static_cast<size_t>(island.open);
      // A negative close means the island runs to the end of the text; otherwise close is where
      // "?>" starts, and its length is added to take it in.
      const size_t end =
          island.close < 0 ? text.size() : static_cast<size_t>(island.close) + kCloseTag.size();
      host.append(text, cursor, open - cursor);
      CodeRegion& r = regions.emplace_back();
      // Offsets count in the host, not in the page: "a<?= $a ?>b" gives host "ab" with the island
      // at 1, and islands that touch share one offset.
      r.HostOffset = static_cast<int64_t>(host.size());
      r.Text = text.substr(open, end - open);
      // Every third round marks its islands as opening a level, which may change the layout but no
      // other byte.
      r.NetDelta = round % 3 == 0 ? 1 : 0;
      offsets.push_back(r.HostOffset);
      cursor = end;
    }
    host.append(text, cursor);

    FormatSettings settings;
    // The periods 5, 7 and 11 share no factor, so the settings also meet in combination: round 35
    // has the first two, round 0 all three.
    if (round % 5 == 0) settings.HtmlUnformattedContentDelimiter = "@@";
    if (round % 7 == 0) settings.HtmlWrapAttributes = "force-expand-multiline";
    if (round % 11 == 0) settings.HtmlMaxPreserveNewLines = 0;
    std::vector<html::HtmlSegment> segments;
    if (!html::TokenizeHtml(host, settings, tplblocks::SelectBlockClassifier(settings), regions,
                            offsets, &segments)) {
      continue;
    }
    ++accepted;
    std::string joined, buf;
    for (const html::HtmlSegment& s : segments) {
      joined.append(html::SegmentTextWithIslands(s, &buf));
    }
    ASSERT_EQ(joined, text);
    FormatState state = NewFormatState(text, "  ", options);
    const std::string out = Reemit(segments, state, settings);
    // A wrapped void tag's closer is written "/>" whether it had the "/".
    const bool wrapped_void = round % 7 == 0;
    ASSERT_EQ(WithoutWhiteSpace(out, wrapped_void), WithoutWhiteSpace(text, wrapped_void)) << text;
  }
  // Rejected pages are skipped above, so this keeps the test from passing with hardly a page
  // checked.
  EXPECT_GT(accepted, 300u);
}

}  // namespace
}  // namespace phpq::format::php
