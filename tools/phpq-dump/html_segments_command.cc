// `phpq-dump html-segments [--config=JSON] [--options=JSON] [--root=DIR]
// [--php=NN] FILE`: runs the PHP formatter core as `format --core` does and
// cuts its host text into HTML segments, the formatted islands among them.
// One JSON line per segment (an island's raw is its code), then {"ok":B}
// with whether the tokenizer took the page.
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "format/html/tokenizer.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/tplblocks/delimiters.h"
#include "format_core_run.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

constexpr const char* kUsage =
    "usage: phpq-dump html-segments [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] "
    "FILE\n";

std::string_view KindName(format::html::HtmlTokenKind kind) {
  using format::html::HtmlTokenKind;
  switch (kind) {
    case HtmlTokenKind::kText:
      return "text";
    case HtmlTokenKind::kStartTag:
      return "start";
    case HtmlTokenKind::kEndTag:
      return "end";
    case HtmlTokenKind::kComment:
      return "comment";
    case HtmlTokenKind::kDoctype:
      return "declaration";
    case HtmlTokenKind::kPhpIsland:
      return "island";
  }
  return "text";
}

int RunHtmlSegments(int argc, char** argv) {
  std::string out;
  const int rc = RunFormatCore(
      "html-segments", kUsage, argc, argv, [](const std::string&) { return false; },
      [&](format::php::FormatState& state) {
        std::vector<int64_t> host_offsets;
        format::php::FillRegionTexts(state, &host_offsets);
        format::FormatSettings settings = format::php::CopyFormatSettings(*state.Settings);
        std::vector<format::html::HtmlSegment> segments;
        const bool ok = format::html::TokenizeHtml(
            state.HostBuffer->Bytes(), settings, format::tplblocks::SelectBlockClassifier(settings),
            state.Regions, host_offsets, &segments);
        // A page the tokenizer refuses has no segments: the caller drops them.
        if (!ok) segments.clear();
        for (size_t i = 0; i < segments.size(); ++i) {
          const format::html::HtmlSegment& s = segments[i];
          json::object o;
          o["i"] = i;
          o["kind"] = KindName(s.Kind);
          o["name"] = s.Name;
          o["self_closing"] = s.SelfClosing;
          o["raw"] = json::string(s.Raw);
          o["offset"] = s.Offset;
          json::array islands;
          for (const format::php::CodeRegion& r : s.Islands) {
            json::object island;
            island["host_offset"] = r.HostOffset;
            island["text"] = r.Text;
            islands.push_back(std::move(island));
          }
          o["islands"] = std::move(islands);
          out += json::serialize(o);
          out += '\n';
        }
        json::object end;
        end["ok"] = ok;
        out += json::serialize(end);
        out += '\n';
      });
  if (rc != 0) return rc;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(html - segments, "[--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] FILE",
                  RunHtmlSegments);

}  // namespace phpq::tools
