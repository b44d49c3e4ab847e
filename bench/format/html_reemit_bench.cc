// The HTML side of page formatting over WordPress's files with markup: the
// tokenizer alone, and the tokenizer with the re-emit pass, the islands cut
// out as the formatter's tag scanner finds them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "format/formatconfig/format_options.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/php/php_texts.h"
#include "format/php/reemit.h"
#include "format/php/source_text.h"
#include "format_inputs.h"

namespace phpq::bench {
namespace {

// Splits each WordPress PHP file into its markup and its PHP islands once, then times the HTML
// tokenizer with and without the re-emit pass on the result. Pages() builds the split on its first
// call from PhpInputs() and keeps it; `text` points into those inputs, which live as long as the
// process. Both rates are taken over the size of the full source files, PHP included, so they can
// be set against each other.
struct Page {
  const std::string* text = nullptr;
  std::string host;
  std::vector<format::php::CodeRegion> regions;
  std::vector<int64_t> offsets;
};

// WordPress's PHP inputs with markup outside PHP.
const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = [] {
    std::vector<Page> out;
    const FormatInputs& inputs = PhpInputs();
    for (size_t i = 0; i < inputs.paths.size(); ++i) {
      if (inputs.paths[i].find("/wordpress/") == std::string::npos) continue;
      const std::string& text = *inputs.texts[i];
      Page page;
      page.text = &text;
      size_t cursor = 0;
      for (const format::php::PhpIsland& island : format::php::WalkPhpIslands(text)) {
        const size_t open = static_cast<size_t>(island.open);
        // A negative `close` marks an island that runs to the end of the file; otherwise the cut
        // goes past the closing tag.
        const size_t end = island.close < 0
                               ? text.size()
                               : static_cast<size_t>(island.close) + format::php::kCloseTag.size();
        page.host.append(text, cursor, open - cursor);
        format::php::CodeRegion& r = page.regions.emplace_back();
        // The offset is where the island was cut out of the markup, so it must be taken after the
        // append above. For "<p><?php echo 1; ?></p>", cut from 3 to 19, the host becomes
        // "<p></p>" and the offset is 3.
        r.HostOffset = static_cast<int64_t>(page.host.size());
        r.Text = text.substr(open, end - open);
        page.offsets.push_back(r.HostOffset);
        cursor = end;
      }
      page.host.append(text, cursor);
      // A file with nothing but white space around its islands has no markup to measure and is
      // dropped.
      if (!base::TrimAsciiSpace(page.host).empty()) out.push_back(std::move(page));
    }
    return out;
  }();
  return pages;
}

size_t PageBytes() {
  size_t bytes = 0;
  for (const Page& p : Pages()) bytes += p.text->size();
  return bytes;
}

void BM_TokenizeHtml(benchmark::State& state) {
  const std::vector<Page>& pages = Pages();
  for (auto _ : state) {
    for (const Page& p : pages) {
      format::FormatSettings settings;
      auto segments = format::html::HtmlSegmentListPool().Take();
      const bool ok = format::html::TokenizeHtml(p.host, settings,
                                                 format::tplblocks::SelectBlockClassifier(settings),
                                                 p.regions, p.offsets, segments.get());
      benchmark::DoNotOptimize(ok);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageBytes()));
}
BENCHMARK(BM_TokenizeHtml)->Unit(benchmark::kMillisecond);

void BM_ReemitHtml(benchmark::State& state) {
  const std::vector<Page>& pages = Pages();
  format::FormatOptions options;
  // The options are normalized once, outside the timed loop, as they are the same for each page.
  format::NormalizeFormatOptions(options);
  for (auto _ : state) {
    for (const Page& p : pages) {
      format::FormatSettings settings;
      auto segments = format::html::HtmlSegmentListPool().Take();
      if (!format::html::TokenizeHtml(p.host, settings,
                                      format::tplblocks::SelectBlockClassifier(settings), p.regions,
                                      p.offsets, segments.get())) {
        // A page that the tokenizer turns down is not re-emitted, though PageBytes() still counts
        // it.
        continue;
      }
      format::php::FormatState fs = format::php::NewFormatState(*p.text, "    ", options);
      benchmark::DoNotOptimize(format::php::Reemit(*segments, fs, settings));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageBytes()));
}
BENCHMARK(BM_ReemitHtml)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
