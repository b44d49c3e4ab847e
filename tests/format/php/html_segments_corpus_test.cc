// The HTML tokenizer over the host text the formatter core leaves of every
// WordPress file with markup outside PHP: the segments, with the islands'
// code where they stood, give back exactly what splicing the islands into the
// host text gives; the pages the tokenizer refuses are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "core_format.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/tplblocks/delimiters.h"
#include "php_corpus.h"

namespace phpq::format::php {
namespace {

TEST(HtmlSegmentsCorpusTest, SegmentsAndIslandsGiveBackTheSplicedPage) {
  FormatOptions options;
  NormalizeFormatOptions(options);
  FormatSettings on;
  size_t pages = 0, refused = 0, files = 0;
  files =
      test::ForEachPhpFile("/usr/share/wordpress", [&](const auto& path, const std::string& raw) {
        const std::string text = NormalizedLineBreaks(raw);
        auto parsed = test::ParseForTest(text);
        if (!parsed->errors.empty()) return;
        const std::string& source = *parsed->text;
        FormatState state = NewFormatState(source, "    ", options);
        state.Settings = &on;
        FormatRoot(state, source, parsed->root);
        const std::string_view host = state.HostBuffer->Bytes();
        if (base::TrimAsciiSpace(host).empty()) return;
        ++pages;
        std::vector<int64_t> host_offsets;
        FillRegionTexts(state, &host_offsets);
        FormatSettings settings = CopyFormatSettings(on);
        std::vector<html::HtmlSegment> segments;
        if (!html::TokenizeHtml(host, settings, tplblocks::SelectBlockClassifier(settings),
                                state.Regions, host_offsets, &segments)) {
          std::printf("tokenizer refused: %s\n", path.c_str());
          ++refused;
          return;
        }
        std::string joined, buf;
        for (const html::HtmlSegment& s : segments) {
          joined.append(s.Kind == html::HtmlTokenKind::kPhpIsland
                            ? std::string_view(s.Raw)
                            : html::SegmentTextWithIslands(s, &buf));
        }
        EXPECT_EQ(joined, SpliceRegions(state)) << path;
      });
  if (files == 0) GTEST_SKIP() << "no corpus";
  EXPECT_GT(pages, 100u);
  std::printf("pages with markup: %zu, refused by the tokenizer: %zu\n", pages, refused);
}

}  // namespace
}  // namespace phpq::format::php
