/*
 * Answers questions about element names by scanning small constant arrays from front to back.
 * Comparison is exact, so callers must pass lower-case names. The returned spans view static
 * arrays and stay valid for the whole run. Two further tables map an element name to one of the
 * small name lists, and both are searched through one shared lookup in which an unlisted name
 * yields an empty span.
 */
#include "format/html/element_tables.h"

#include <algorithm>

namespace phpq::format::html {

namespace {

constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
constexpr std::string_view kRawText[] = {"pre", "script", "style", "textarea"};
// The names br, img, input and wbr are also in kVoid, so being inline does not imply having an end
// tag.
constexpr std::string_view kInline[] = {
    "a",    "abbr",   "b",    "bdi",    "bdo",  "br",   "button", "cite",  "code",
    "data", "del",    "dfn",  "em",     "i",    "font", "img",    "input", "ins",
    "kbd",  "label",  "mark", "output", "q",    "ruby", "s",      "samp",  "small",
    "span", "strong", "sub",  "sup",    "time", "u",    "var",    "wbr"};

constexpr std::string_view kLi[] = {"li"};
constexpr std::string_view kDtDd[] = {"dt", "dd"};
constexpr std::string_view kTdTh[] = {"td", "th"};
constexpr std::string_view kTr[] = {"tr"};
constexpr std::string_view kOption[] = {"option"};
constexpr std::string_view kOptgroupOption[] = {"optgroup", "option"};
constexpr std::string_view kP[] = {"p"};
constexpr std::string_view kTableRows[] = {"tr", "tbody", "thead", "tfoot"};

struct NameSetEntry {
  std::string_view name;
  std::span<const std::string_view> set;
};

// Keyed by the element being opened, with the open elements it closes as the value. A dt start tag
// maps to dt and dd, so it ends either of them, while a ul start tag maps to p only and leaves an
// open li alone.
constexpr NameSetEntry kImplied[] = {
    {"li", kLi},   {"dt", kDtDd},      {"dd", kDtDd},       {"td", kTdTh},
    {"th", kTdTh}, {"tr", kTr},        {"option", kOption}, {"optgroup", kOptgroupOption},
    {"p", kP},     {"div", kP},        {"ul", kP},          {"ol", kP},
    {"table", kP}, {"blockquote", kP}, {"h1", kP},          {"h2", kP},
    {"h3", kP},    {"h4", kP},         {"h5", kP},          {"h6", kP},
    {"hr", kP},    {"address", kP}};

// Keyed by the element being closed. The table entry lists rows and row groups but no cells, since
// td and th are listed under tr.
constexpr NameSetEntry kContainers[] = {{"ul", kLi},           {"ol", kLi},
                                        {"dl", kDtDd},         {"tr", kTdTh},
                                        {"table", kTableRows}, {"select", kOptgroupOption}};

template <size_t N>
std::span<const std::string_view> Lookup(const NameSetEntry (&table)[N], std::string_view name) {
  // The first match wins, so a second entry for the same name would never be reached; add to the
  // existing entry's list instead.
  for (const NameSetEntry& e : table) {
    if (e.name == name) return e.set;
  }
  return {};
}

}  // namespace

std::span<const std::string_view> VoidElements() { return kVoid; }
bool IsVoidElement(std::string_view name) {
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

std::span<const std::string_view> RawTextElements() { return kRawText; }
bool IsRawTextElement(std::string_view name) {
  return std::find(std::begin(kRawText), std::end(kRawText), name) != std::end(kRawText);
}

std::span<const std::string_view> InlineElements() { return kInline; }
bool IsInlineElement(std::string_view name) { return NameIn(kInline, name); }

std::span<const std::string_view> ImpliedEndTags(std::string_view name) {
  return Lookup(kImplied, name);
}

std::span<const std::string_view> ContainerChildren(std::string_view name) {
  return Lookup(kContainers, name);
}

bool NameIn(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace phpq::format::html
