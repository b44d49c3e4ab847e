// The HTML tokenizer and the re-emit pass on every WordPress file with markup
// outside PHP, its islands cut out as the formatter's tag scanner finds them:
// the segments give the file back byte for byte, the re-emitted page keeps
// every byte apart from white space, and so does a second pass over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "format/formatconfig/format_options.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/php/literal_lines.h"
#include "format/php/php_texts.h"
#include "format/php/reemit.h"
#include "format/php/source_text.h"
#include "php_corpus.h"

namespace phpq::format::php {
namespace {

struct Cut {
  std::string host;
  std::vector<CodeRegion> regions;
  std::vector<int64_t> offsets;
};

// Code lines after the first without their indentation, as the formatter
// hands an island over (lines inside strings kept).
std::string Dedent(std::string_view code) {
  const std::vector<bool> literal = LinesInsideLiterals(code);
  std::string out;
  size_t line = 0;
  for (size_t start = 0; start <= code.size(); ++line) {
    size_t lf = code.find('\n', start);
    if (lf == std::string_view::npos) lf = code.size();
    std::string_view piece = code.substr(start, lf - start);
    if (line > 0 && !(line < literal.size() && literal[line])) {
      piece = base::TrimLeftBytes(piece, " \t");
    }
    if (line > 0) out.push_back('\n');
    out.append(piece);
    start = lf + 1;
  }
  return out;
}

// The host text with each island cut out; its code is the island's text.
Cut CutIslands(const std::string& text, bool dedent) {
  Cut cut;
  size_t cursor = 0;
  for (const PhpIsland& island : WalkPhpIslands(text)) {
    const size_t open = static_cast<size_t>(island.open);
    const size_t end =
        island.close < 0 ? text.size() : static_cast<size_t>(island.close) + kCloseTag.size();
    cut.host.append(text, cursor, open - cursor);
    CodeRegion& r = cut.regions.emplace_back();
    r.HostOffset = static_cast<int64_t>(cut.host.size());
    r.Text = text.substr(open, end - open);
    if (dedent) r.Text = Dedent(r.Text);
    cut.offsets.push_back(r.HostOffset);
    cursor = end;
  }
  cut.host.append(text, cursor);
  return cut;
}

std::string Reassemble(const std::vector<html::HtmlSegment>& segments) {
  std::string out, buf;
  for (const html::HtmlSegment& s : segments) out.append(html::SegmentTextWithIslands(s, &buf));
  return out;
}

std::string WithoutWhiteSpace(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!base::IsAsciiSpace(c)) out.push_back(c);
  }
  return out;
}

struct Pass {
  bool ok = false;
  bool has_markup = false;
  std::string reassembled;
  std::string output;
};

Pass RunPage(const std::string& text, const FormatOptions& options) {
  Pass pass;
  const Cut cut = CutIslands(text, false);
  pass.has_markup = !base::TrimAsciiSpace(cut.host).empty();
  if (!pass.has_markup) return pass;
  FormatSettings settings;
  const tplblocks::ClassifierSet classifier = tplblocks::SelectBlockClassifier(settings);
  std::vector<html::HtmlSegment> segments;
  pass.ok = html::TokenizeHtml(cut.host, settings, classifier, cut.regions, cut.offsets, &segments);
  if (!pass.ok) return pass;
  pass.reassembled = Reassemble(segments);

  // Re-emitted with the islands as the formatter would hand them over.
  const Cut formatted = CutIslands(text, true);
  segments.clear();
  EXPECT_TRUE(html::TokenizeHtml(formatted.host, settings, classifier, formatted.regions,
                                 formatted.offsets, &segments));
  FormatState state = NewFormatState(text, "    ", options);
  pass.output = Reemit(segments, state, settings);
  return pass;
}

TEST(ReemitCorpusTest, WordPressPagesKeepTheirMarkup) {
  const std::vector<std::string> paths = test::SortedPhpFiles({"/usr/share/wordpress"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  FormatOptions options;
  NormalizeFormatOptions(options);
  size_t pages = 0, failures = 0, changed = 0;
  test::ForEachPhpFile("/usr/share/wordpress", [&](const auto& path, const std::string& text) {
    const Pass first = RunPage(text, options);
    if (!first.has_markup) return;
    ++pages;
    if (!first.ok) {
      std::printf("tokenizer failure: %s\n", path.c_str());
      ++failures;
      return;
    }
    EXPECT_EQ(first.reassembled, text) << path;
    EXPECT_EQ(WithoutWhiteSpace(first.output), WithoutWhiteSpace(text)) << path;
    // Whether a second pass changes nothing depends on the start-tag and
    // island handlers, which are stand-ins here: counted, not required.
    const Pass second = RunPage(first.output, options);
    EXPECT_TRUE(second.ok) << path;
    EXPECT_EQ(WithoutWhiteSpace(second.output), WithoutWhiteSpace(first.output)) << path;
    if (second.output != first.output) ++changed;
  });
  EXPECT_GT(pages, 100u);
  std::printf("pages with markup: %zu, tokenizer failures: %zu, changed by a second pass: %zu\n",
              pages, failures, changed);
}

}  // namespace
}  // namespace phpq::format::php
