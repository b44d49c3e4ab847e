/*
 * Routes embedded JavaScript and CSS to the formatter installed for each language. Two atomic
 * function pointers start at adapters that call the real formatters and repack their results as
 * EmbeddedText; the public calls load a pointer and forward their arguments unchanged. The
 * pointers are shared by all threads, so a swap takes effect for the whole process.
 */
#include "format/php/embedded_formatters.h"

#include <atomic>
#include <vector>

#include "format/css/css_format.h"
#include "format/js/js_format.h"

namespace phpq::format::php {

namespace {

EmbeddedText JavaScriptEntry(std::string_view content, int64_t level, std::string_view indent_unit,
                             FormatSettings& settings, std::span<const CodeRegion> islands,
                             std::span<const int64_t> offsets) {
  auto [text, ok] =
      format::FormatJavaScript(content, level, indent_unit, settings, islands, offsets);
  return {std::move(text), ok};
}

// The CSS formatter takes its islands as segments: the island's code, the
// change of level on its own line and after it, and the levels its
// continuation lines carry.
EmbeddedText CssEntry(std::string_view content, int64_t level, std::string_view indent_unit,
                      FormatSettings& settings, std::span<const CodeRegion> islands,
                      std::span<const int64_t> offsets) {
  std::vector<EmbeddedSegment> segments;
  segments.reserve(islands.size());
  for (const CodeRegion& r : islands) {
    segments.push_back({r.Text, r.PreDelta, r.NetDelta, r.BaseLevel});
  }
  // An island without its offset stands at the end.
  std::vector<int64_t> positions(offsets.begin(), offsets.end());
  // The resize pads or cuts, so segments and positions end up equally long: three islands with one
  // offset, 7, in 40 bytes of content give {7, 40, 40}, and surplus offsets are dropped.
  positions.resize(islands.size(), static_cast<int64_t>(content.size()));
  auto [text, ok] = format::FormatCss(content, level, indent_unit, settings, segments, positions);
  return {std::move(text), ok};
}

std::atomic<EmbeddedFormatter> java_script_entry{JavaScriptEntry};
std::atomic<EmbeddedFormatter> css_entry{CssEntry};

}  // namespace

EmbeddedFormatters DefaultEmbeddedFormatters() { return {JavaScriptEntry, CssEntry}; }

EmbeddedFormatters SetEmbeddedFormatters(EmbeddedFormatters formatters) {
  // Each exchange is atomic by itself but the pair is not: a call running between the two meets
  // the new JavaScript entry beside the old CSS one.
  return {java_script_entry.exchange(formatters.java_script), css_entry.exchange(formatters.css)};
}

EmbeddedText FormatJavaScript(std::string_view content, int64_t level, std::string_view indent_unit,
                              FormatSettings& settings, std::span<const CodeRegion> islands,
                              std::span<const int64_t> offsets) {
  const EmbeddedFormatter f = java_script_entry.load(std::memory_order_acquire);
  // The entry was loaded once into `f`, so this check and the call below see the same pointer even
  // when another thread swaps it in between.
  if (f == nullptr) return {};
  return f(content, level, indent_unit, settings, islands, offsets);
}

EmbeddedText FormatCss(std::string_view content, int64_t level, std::string_view indent_unit,
                       FormatSettings& settings, std::span<const CodeRegion> islands,
                       std::span<const int64_t> offsets) {
  const EmbeddedFormatter f = css_entry.load(std::memory_order_acquire);
  if (f == nullptr) return {};
  return f(content, level, indent_unit, settings, islands, offsets);
}

}  // namespace phpq::format::php
