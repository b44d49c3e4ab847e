#include "format/php/final_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format::php {
namespace {

struct Route {
  const char* name;
  bool html;
  const char* host;
  const char* code;
  bool regions;  // one region for the code at the host's end
  const char* result;
  const char* whole_kind;  // the kind of a whole-text span; "" when regions
};

// HTML off/on × host empty/blank/real; with HTML on and real host the page
// is re-emitted, unless the tokenizer fails and the islands are spliced.
TEST(FinalPassTest, RouteTable) {
  const Route routes[] = {
      {"off, host empty", false, "", "<?php a();\n", true, "<?php a();\n", ""},
      {"off, host blank", false, "\n", "<?php a();", true, "<?php a();\n", ""},
      {"off, host real", false, "<p></p>", "<?= 1 ?>", true, "<p></p><?= 1 ?>", ""},
      {"off, no regions", false, "<p></p>", "", false, "<p></p>", "html"},
      {"on, no regions, host empty", true, "", "code", false, "code", "php"},
      {"on, host empty", true, "", "<?php a();\n", true, "<?php a();\n", ""},
      {"on, host blank", true, " \n", "<?php a();", true, " \n<?php a();", ""},
      {"on, host real", true, "<p></p>", "<?= 1 ?>", true, "<p></p>\n<?= 1 ?>", ""},
      {"on, host real, tokenizer fails", true, "<!-- x", "<?= 1 ?>", true, "<!-- x<?= 1 ?>", ""},
      {"on, no regions, host real", true, "<p></p>", "", false, "<p></p>", "html"},
  };
  FormatOptions options;
  NormalizeFormatOptions(options);
  for (const Route& r : routes) {
    FormatSettings settings;
    settings.HtmlEnabled = r.html;
    FormatState state = NewFormatState("", "    ", options);
    state.Settings = &settings;
    state.HostBuffer->Write(r.host);
    state.CodeBuffer->Write(r.code);
    if (r.regions) {
      CodeRegion region = NewClosedIslandRegion();
      region.CodeEnd = static_cast<int64_t>(state.CodeBuffer->Len());
      // A blank host's island stands after it, as PHP after white space.
      region.HostOffset = std::string_view(r.host) == "\n" ? 0 : state.HostBuffer->Len();
      state.Regions.push_back(region);
    }
    const std::string got = FinalPass(state);
    EXPECT_EQ(got, r.result) << r.name;
    const auto& spans = state.LanguageSpans->regions;
    ASSERT_FALSE(spans.empty()) << r.name;
    if (*r.whole_kind != '\0') {
      EXPECT_EQ(spans[0], (FormatRegion{r.whole_kind, 0, static_cast<int64_t>(got.size())}))
          << r.name;
    } else {
      EXPECT_EQ(spans[0].Kind, "php") << r.name;
      EXPECT_EQ(spans[0].End, static_cast<int64_t>(got.size())) << r.name;
    }
    // The region's text is filled on the HTML route only.
    if (r.regions && r.html && std::string_view(r.host).find('<') != std::string_view::npos) {
      EXPECT_EQ(state.Regions[0].Text, r.code) << r.name;
    } else if (r.regions) {
      EXPECT_EQ(state.Regions[0].Text, "") << r.name;
    }
  }
}

// The spans run from where each island's code stands in the result to the
// next one's, whatever the host offsets were.
TEST(FinalPassTest, SpansLandWhereTheCodeStands) {
  const test::Annotations want(
      "<p>$a^<?= 1 ?></p>\n<b>$b^<?php\n/* one\n   two */\n$c[[\"x\ny\"]];\n?></b>\n");
  FormatOptions options;
  NormalizeFormatOptions(options);
  FormatSettings settings;
  settings.HtmlEnabled = false;
  FormatState state = NewFormatState("", "    ", options);
  state.Settings = &settings;
  state.HostBuffer->Write("<p></p>\n<b></b>\n");
  state.CodeBuffer->Write("<?= 1 ?><?php\n/* one\n   two */\n\"x\ny\";\n?>");
  CodeRegion first = NewClosedIslandRegion();
  first.CodeEnd = 8;
  first.HostOffset = 3;
  CodeRegion second = NewClosedIslandRegion();
  second.CodeStart = 8;
  second.CodeEnd = static_cast<int64_t>(state.CodeBuffer->Len());
  second.HostOffset = 11;
  state.Regions = {first, second};
  const std::string got = FinalPass(state);
  ASSERT_EQ(got, want.text());
  const int64_t a = want.point("a").offset, b = want.point("b").offset;
  const int64_t n = static_cast<int64_t>(got.size());
  const int64_t comment = static_cast<int64_t>(got.find("/* one"));
  const int64_t comment_end = static_cast<int64_t>(got.find("*/") + 2);
  const test::ByteRange literal = want.range("c").bytes();
  EXPECT_EQ(state.LanguageSpans->regions,
            (std::vector<FormatRegion>{{"php", a, b},
                                       {"php", b, n},
                                       {std::string(kLiteralKind), comment, comment_end},
                                       {std::string(kLiteralKind), literal.start, literal.end}}));
}

}  // namespace
}  // namespace phpq::format::php
