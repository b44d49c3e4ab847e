#include "format/html/element_tables.h"

#include <algorithm>

namespace phpq::format::html {

namespace {

constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
constexpr std::string_view kRawText[] = {"pre", "script", "style", "textarea"};

}  // namespace

std::span<const std::string_view> VoidElements() { return kVoid; }
bool IsVoidElement(std::string_view name) {
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

std::span<const std::string_view> RawTextElements() { return kRawText; }
bool IsRawTextElement(std::string_view name) {
  return std::find(std::begin(kRawText), std::end(kRawText), name) != std::end(kRawText);
}

}  // namespace phpq::format::html
