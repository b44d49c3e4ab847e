/*
 * Turns CSS text into laid-out text in two stages. FormatCss tokenizes the text together with its
 * PHP segments into a pooled list, and FormatCssTokens runs that list through a CssScanner that
 * writes to a pooled buffer. Both pooled objects are held only for one call, so the result is
 * copied out as a string. The optional settings are turned into definite values here, with a
 * default for each unset one.
 */
#include "format/css/css_format.h"

#include <cstdio>
#include <string>

#include "format/css/css_scanner.h"
#include "format/css/css_tokens.h"
#include "format/formatconfig/css_brace_style.h"
#include "format/textbuf/pools.h"

namespace phpq::format {
namespace {

// Token lists of 512, kept while at most 65,536 long.
TypedPool<css::CssToken>& TokenListPool() {
  // Created on first use and never destroyed, so a list can still be given back while other
  // statics are torn down at exit.
  static auto* pool = NewTypedPool<css::CssToken>(512).release();
  return *pool;
}

void Trace(std::string_view text, int64_t level, std::string_view unit,
           const FormatSettings& settings, std::span<const EmbeddedSegment> segments,
           std::span<const int64_t> positions) {
  std::string line = "FormatCss: bytes=" + std::to_string(text.size()) +
                     " level=" + std::to_string(level) + " unit=\"" +
                     (unit == "\t" ? std::string("\\t") : std::string(unit)) +
                     "\" brace=" + std::string(CssBraceStyle(settings)) +
                     " segments=" + std::to_string(segments.size()) + " positions=[";
  for (size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += std::to_string(positions[i]);
  }
  line += "]\n";
  // The line is built whole and written in one call, which keeps it together when several threads
  // trace.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// The result is one of the two constants, never a view into the setting, so it may outlive
// settings.
std::string_view CssBraceStyle(const FormatSettings& settings) {
  if (!settings.CssBraceStyle) return kCssBraceStyleCollapse;
  std::string_view s = *settings.CssBraceStyle;
  constexpr std::string_view kWhite = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(kWhite);
  if (b == std::string_view::npos) return kCssBraceStyleCollapse;
  s = s.substr(b, s.find_last_not_of(kWhite) - b + 1);
  // Equal lengths let the loop index both texts with i. Only the setting is lowered, and only its
  // ASCII letters, so the constant itself must be lower-case.
  if (s.size() != kCssBraceStyleExpand.size()) return kCssBraceStyleCollapse;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCssBraceStyleExpand[i]) return kCssBraceStyleCollapse;
  }
  return kCssBraceStyleExpand;
}

CssOptions ReadCssOptions(const FormatSettings& settings) {
  CssOptions o;
  o.BraceStyle = CssBraceStyle(settings);
  o.PreserveNewLines = settings.CssPreserveNewLines.value_or(true);
  // A negative setting becomes 0, which means no limit: -3 acts like 0.
  o.MaxPreserveNewLines = std::max<int64_t>(0, settings.CssMaxPreserveNewLines.value_or(0));
  o.NewlineBetweenRules = settings.CssNewlineBetweenRules.value_or(true);
  o.NewlineBetweenSelectors = settings.CssNewlineBetweenSelectors.value_or(true);
  o.SpaceAroundSelectorSeparator = settings.CssSpaceAroundSelectorSeparator.value_or(false);
  return o;
}

std::pair<std::string, bool> FormatCss(std::string_view css, int64_t level,
                                       std::string_view indent_unit, const FormatSettings& settings,
                                       std::span<const EmbeddedSegment> segments,
                                       std::span<const int64_t> positions) {
  // A text made only of segments still has them to write.
  if (css.empty() && segments.empty()) return {std::string(), true};
  if (FormatterDebug()) Trace(css, level, indent_unit, settings, segments, positions);
  auto tokens = TokenListPool().Take();
  css::TokenizeCss(css, segments, positions, *tokens);
  return {css::FormatCssTokens(*tokens, level, indent_unit, settings), true};
}

namespace css {

std::string FormatCssTokens(std::span<const CssToken> tokens, int64_t level,
                            std::string_view indent_unit, const FormatSettings& settings) {
  auto buffer = FormatterBufferPool().Take();
  // A pooled buffer may still hold the text of an earlier run.
  buffer->Reset();
  CssScanner scanner(*buffer, level, indent_unit, settings);
  scanner.PrintTokens(tokens);
  // The printer ends its last line with a line feed, and kept blank lines may add more. All of
  // them go: "a\n\n" becomes "a".
  std::string_view text = buffer->Bytes();
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // text points into the pooled buffer, so it is copied before the buffer is given back.
  return std::string(text);
}

}  // namespace css
}  // namespace phpq::format
