/*
 * Lays the optional html, js and css blocks over a settings record, one key at a time. An absent
 * key leaves what an earlier layer or the template put there, so blocks can be applied one after
 * another and the last one that gives a key wins. Name lists work differently: they add to the
 * record's sets and never replace them. Counts below zero become 0, and choice words are stored
 * only when recognised.
 */
#include "format/formatconfig/format_blocks.h"

#include <algorithm>

#include "base/text.h"
#include "format/formatconfig/css_brace_style.h"

namespace phpq::format {

namespace {

std::string TrimLower(std::string_view text) {
  return base::AsciiLowerText(base::TrimAsciiSpace(text));
}

// An absent value stays absent, so "not given" is never turned into 0: -1 becomes 0, 3 stays 3,
// nullopt stays nullopt.
std::optional<int64_t> NonNegative(std::optional<int64_t> v) {
  if (v && *v < 0) return int64_t{0};
  return v;
}

}  // namespace

void AddNormalizedNames(const std::vector<std::string>& names, NameSet& set) {
  for (const std::string& name : names) {
    std::string n = TrimLower(name);
    if (!n.empty()) set.Set(std::move(n), {}, false);
  }
}

std::span<const std::string_view> WrapAttributesValues() {
  static constexpr std::string_view kAccepted[] = {"auto",
                                                   "force",
                                                   "preserve",
                                                   "force-aligned",
                                                   "aligned-multiple",
                                                   "preserve-aligned",
                                                   "force-expand-multiline"};
  return kAccepted;
}

// The normalised text comes back even when it is not accepted, so callers must test the flag: "
// Force " gives "force" and true, "wrap" gives "wrap" and false.
std::pair<std::string, bool> NormalizeWrapAttributes(std::string_view value) {
  const std::span<const std::string_view> accepted = WrapAttributesValues();
  std::string n = TrimLower(value);
  const bool ok = std::find(accepted.begin(), accepted.end(), n) != accepted.end();
  return {std::move(n), ok};
}

// The four request sets are dereferenced even when the block's lists are empty, so the record must
// be one that AcquireFormatOptions has equipped with them.
FormatSettings& ApplyHtmlFormatOptions(FormatSettings& s, const HtmlFormatOptions& h) {
  if (h.enable) s.HtmlEnabled = *h.enable;
  if (h.indentInnerHtml) s.HtmlIndentInnerHtml = *h.indentInnerHtml;
  AddNormalizedNames(h.extraLiners, *s.HtmlExtraLiners);
  if (h.indentHandlebars) s.HtmlIndentHandlebars = h.indentHandlebars;
  if (h.maxPreserveNewLines) s.HtmlMaxPreserveNewLines = NonNegative(h.maxPreserveNewLines);
  if (h.preserveNewLines) s.HtmlPreserveNewLines = h.preserveNewLines;
  if (h.templating) s.HtmlTemplating = h.templating;
  AddNormalizedNames(h.unformatted, *s.HtmlUnformatted);
  AddNormalizedNames(h.contentUnformatted, *s.HtmlContentUnformatted);
  if (h.unformattedContentDelimiter) {
    s.HtmlUnformattedContentDelimiter = h.unformattedContentDelimiter;
  }
  if (h.wrapAttributes) {
    auto [value, ok] = NormalizeWrapAttributes(*h.wrapAttributes);
    // An unknown word is dropped without an error and the earlier value stays, such as the
    // template's "auto".
    if (ok) s.HtmlWrapAttributes = std::move(value);
  }
  if (h.wrapAttributesIndentSize) {
    s.HtmlWrapAttributesIndentSize = NonNegative(h.wrapAttributesIndentSize);
  }
  if (h.wrapLineLength) s.HtmlWrapLineLength = NonNegative(h.wrapLineLength);
  AddNormalizedNames(h.nonIndentingTags, *s.HtmlNonIndentingTags);
  return s;
}

FormatSettings& ApplyJsFormatOptions(FormatSettings& s, const JsFormatOptions& j) {
  if (j.enable) s.JsEnabled = *j.enable;
// Expands to one guarded copy per entry of the key list, so a key added there is applied here with
// no further edit, provided the settings record has the named field.
#define PHPQ_X(key, field) \
  if (j.key) s.field = j.key;
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  return s;
}

FormatSettings& ApplyCssFormatOptions(FormatSettings& s, const CssFormatOptions& c) {
  if (c.enable) s.CssEnabled = *c.enable;
  if (c.newlineBetweenRules) s.CssNewlineBetweenRules = c.newlineBetweenRules;
  if (c.newlineBetweenSelectors) s.CssNewlineBetweenSelectors = c.newlineBetweenSelectors;
  if (c.spaceAroundSelectorSeparator) {
    s.CssSpaceAroundSelectorSeparator = c.spaceAroundSelectorSeparator;
  }
  if (c.preserveNewLines) s.CssPreserveNewLines = c.preserveNewLines;
  if (c.maxPreserveNewLines) s.CssMaxPreserveNewLines = NonNegative(c.maxPreserveNewLines);
  if (c.braceStyle) {
    std::string style = TrimLower(*c.braceStyle);
    // Only these two styles are stored; another word leaves the earlier style, or none, in place.
    if (style == kCssBraceStyleCollapse || style == kCssBraceStyleExpand) {
      s.CssBraceStyle = std::move(style);
    }
  }
  return s;
}

}  // namespace phpq::format
