#include "format/php/embedded_formatters.h"

#include <atomic>

namespace phpq::format::php {

namespace {

std::atomic<EmbeddedFormatter> java_script_entry{nullptr};
std::atomic<EmbeddedFormatter> css_entry{nullptr};

}  // namespace

EmbeddedFormatters SetEmbeddedFormatters(EmbeddedFormatters formatters) {
  return {java_script_entry.exchange(formatters.java_script), css_entry.exchange(formatters.css)};
}

EmbeddedText FormatJavaScript(std::string_view content, int64_t level, std::string_view indent_unit,
                              FormatSettings& settings, std::span<const CodeRegion> islands,
                              std::span<const int64_t> offsets) {
  const EmbeddedFormatter f = java_script_entry.load(std::memory_order_acquire);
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
