/*
 * Joins the formatted PHP code and the host text into one page and notes which stretch of it is in
 * which language. FinalPass splices when HTML formatting is off, the host is blank or tokenizing
 * fails; otherwise it tokenizes the host and re-emits it with the islands put in. Each path ends
 * in RecordDocumentSpans, which wants one code start per region: splicing reports them as it
 * writes, while after a re-emit FindCodeStarts searches the finished text for them. That search
 * reads the region texts that FillRegionTexts sets, so the texts must be filled first.
 */
#include "format/php/final_pass.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "format/html/html_texts.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/php/reemit.h"
#include "format/postpass/lexer_regions.h"
#include "format/postpass/postpass_texts.h"
#include "format/textbuf/pools.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::php {
namespace {

bool BlankText(std::string_view text) { return base::TrimAsciiSpace(text).empty(); }

void Trace(const FormatState& state) {
  const std::string_view code = state.CodeBuffer->Bytes();
  const std::string_view host = state.HostBuffer->Bytes();
  std::fprintf(stderr, "php final pass code=[%.*s]\nphp final pass host=[%.*s]\n",
               static_cast<int>(code.size()), code.data(), static_cast<int>(host.size()),
               host.data());
  for (size_t i = 0; i < state.Regions.size(); ++i) {
    const CodeRegion& r = state.Regions[i];
    // A negative CodeEnd marks an island still open, which runs to the end of the code;
    // FillRegionTexts and SpliceRegions read it the same way.
    const int64_t end = r.CodeEnd < 0 ? static_cast<int64_t>(code.size()) : r.CodeEnd;
    std::string_view island;
    if (r.CodeStart >= 0 && r.CodeStart < end && end <= static_cast<int64_t>(code.size())) {
      island =
          code.substr(static_cast<size_t>(r.CodeStart), static_cast<size_t>(end - r.CodeStart));
    }
    std::string_view around;
    if (r.HostOffset >= 0 && r.HostOffset <= static_cast<int64_t>(host.size())) {
      // Up to five host bytes on either side are shown, cut at the ends of the host: offset 3 in a
      // 20-byte host gives bytes 0 up to, not including, 8.
      const int64_t from = std::max<int64_t>(0, r.HostOffset - 5);
      const int64_t to = std::min<int64_t>(static_cast<int64_t>(host.size()), r.HostOffset + 5);
      around = host.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }
    std::fprintf(stderr,
                 "php region %zu code=%lld..%lld host=%lld base=%lld net=%lld pre=%lld "
                 "text=[%.*s] around=[%.*s]\n",
                 i, static_cast<long long>(r.CodeStart), static_cast<long long>(end),
                 static_cast<long long>(r.HostOffset), static_cast<long long>(r.BaseLevel),
                 static_cast<long long>(r.NetDelta), static_cast<long long>(r.PreDelta),
                 static_cast<int>(island.size()), island.data(), static_cast<int>(around.size()),
                 around.data());
  }
}

// Where each region's code stands in the re-emitted page: its first line,
// searched from the previous one on (an island moved by the JavaScript
// formatter is found by its opening tag). Left empty when one is missing, so
// the spans fall back to one for the whole page.
void FindCodeStarts(const std::vector<CodeRegion>& regions, std::string_view result,
                    std::vector<int64_t>* starts) {
  size_t cursor = 0;
  for (const CodeRegion& r : regions) {
    std::string_view first = r.Text;
    first = first.substr(0, first.find('\n'));
    first = base::TrimAsciiSpace(first);
    // An empty first line must not be searched for, because find would match it at the cursor at
    // once; such a region goes straight to the marker search.
    size_t at = first.empty() ? std::string_view::npos : result.find(first, cursor);
    if (at == std::string_view::npos) at = result.find(html::kCodeMarker, cursor);
    if (at == std::string_view::npos) {
      starts->clear();
      return;
    }
    starts->push_back(static_cast<int64_t>(at));
    // Stepping one byte past the match keeps two islands with the same first line apart: if the
    // first is found at 10, the search for the second begins at 11.
    cursor = at + 1;
  }
}

}  // namespace

std::string FinalPass(FormatState& state) {
  if (FormatterDebug()) Trace(state);
  const std::string_view code = state.CodeBuffer->Bytes();
  const std::string_view host = state.HostBuffer->Bytes();
  std::vector<int64_t> code_starts;
  std::string result;
  // Missing settings count as HTML off, so the last branch can dereference Settings.
  const bool html = state.Settings != nullptr && state.Settings->HtmlEnabled;
  if (!html) {
    result = SpliceRegions(state, &code_starts);
  } else if (state.Regions.empty() && host.empty()) {
    result = std::string(code);
  } else if (BlankText(host)) {
    // White space alone gives the HTML formatter no markup to lay out, so it is kept as it is
    // around the islands.
    result = SpliceRegions(state, &code_starts);
  } else {
    auto host_offsets = FormatterIntListPool().Take();
    FillRegionTexts(state, host_offsets.get());
    FormatSettings settings = CopyFormatSettings(*state.Settings);
    const tplblocks::ClassifierSet classifier = tplblocks::SelectBlockClassifier(settings);
    auto segments = html::HtmlSegmentListPool().Get();
    if (html::TokenizeHtml(host, settings, classifier, state.Regions, *host_offsets,
                           segments.get())) {
      result = Reemit(*segments, state, settings);
      FindCodeStarts(state.Regions, result, &code_starts);
      html::HtmlSegmentListPool().Put(std::move(segments));
    } else {
      // A tag or comment that never ends: the markup stays as written.
      result = SpliceRegions(state, &code_starts);
    }
  }
  RecordDocumentSpans(state, result, host, code_starts);
  return result;
}

FormatSettings CopyFormatSettings(const FormatSettings& from) {
  FormatSettings to;
  // Only the plain values are assigned here. The name sets sit behind unique pointers and are
  // cloned one by one below, an absent set staying absent; a set added to the settings needs its
  // own line here too.
  static_cast<FormatSettingsValues&>(to) = from;
  auto copy = [](const std::unique_ptr<NameSet>& set) {
    return set ? std::make_unique<NameSet>(*set) : nullptr;
  };
  to.HtmlExtraLiners = copy(from.HtmlExtraLiners);
  to.HtmlUnformatted = copy(from.HtmlUnformatted);
  to.HtmlContentUnformatted = copy(from.HtmlContentUnformatted);
  to.HtmlNonIndentingTags = copy(from.HtmlNonIndentingTags);
  to.UnformattedTagCache = copy(from.UnformattedTagCache);
  to.NonIndentingTagCache = copy(from.NonIndentingTagCache);
  return to;
}

void FillRegionTexts(FormatState& state, std::vector<int64_t>* host_offsets) {
  const std::string_view code = state.CodeBuffer->Bytes();
  const int64_t code_len = static_cast<int64_t>(code.size());
  for (CodeRegion& r : state.Regions) {
    const int64_t end = r.CodeEnd < 0 ? code_len : r.CodeEnd;
    if (r.CodeStart >= 0 && r.CodeStart < end && end <= code_len) {
      r.Text.assign(
          code.substr(static_cast<size_t>(r.CodeStart), static_cast<size_t>(end - r.CodeStart)));
    }
    // The offset is appended even when the code bounds did not fit, so that entry i of the list
    // still belongs to region i.
    host_offsets->push_back(r.HostOffset);
  }
}

void RecordDocumentSpans(FormatState& state, std::string_view result, std::string_view host,
                         const std::vector<int64_t>& code_starts) {
  if (state.LanguageSpans == nullptr) return;
  std::vector<FormatRegion>& spans = state.LanguageSpans->regions;
  const int64_t n = static_cast<int64_t>(result.size());
  // FindCodeStarts clears its list when it cannot place a region, so a differing count means that
  // the positions are unusable, not that some regions lack one.
  if (state.Regions.empty() || code_starts.size() != state.Regions.size()) {
    if (state.Regions.empty()) {
      const std::string_view kind = BlankText(host) ? kHostKind : kDefaultKind;
      spans.push_back({std::string(kind), 0, n});
    } else {
      // No placement known (a result written as the code alone): the whole
      // result is the regions' code.
      spans.push_back({state.Regions.front().Language, 0, n});
    }
  } else {
    // Each span takes in the host text that follows its island, and text before the first island
    // gets no region span. Starts 10 and 40 in a result of 100 bytes give 10 to 40 and 40 to 100.
    // Holding the end at or above the start keeps a span from having negative length.
    for (size_t i = 0; i < state.Regions.size(); ++i) {
      const int64_t start = std::clamp<int64_t>(code_starts[i], 0, n);
      const int64_t end =
          i + 1 < code_starts.size() ? std::clamp<int64_t>(code_starts[i + 1], start, n) : n;
      spans.push_back({state.Regions[i].Language, start, end});
    }
  }
  FormatRegionList literals =
      LexerLiteralRegions(result, /*php_version=*/0, /*cover_inline_html=*/false);
  for (FormatRegion& r : literals.regions) spans.push_back(std::move(r));
  // The sort must be stable: region spans were appended before the literals, so at an equal start
  // the region stays in front of the literal inside it.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const FormatRegion& a, const FormatRegion& b) { return a.Start < b.Start; });
}

}  // namespace phpq::format::php
