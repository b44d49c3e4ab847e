/*
 * Turns a start tag into output lines according to the wrapAttributes mode. The mode is first
 * reduced to one of the accepted values or to empty, then the tag is either kept, re-indented, or
 * rebuilt from its opening text, its attributes and a closer. Rebuilt lines carry no indentation,
 * which is left to the caller, whereas kept and re-indented tags come back as a single string that
 * may contain breaks. The result always has at least one entry.
 */
#include "format/html/layout.h"

#include "base/text.h"
#include "format/formatconfig/format_blocks.h"
#include "format/html/attributes.h"
#include "format/html/html_texts.h"
#include "format/tplblocks/delimiters.h"
#include "types/intern.h"

namespace phpq::format::html {

namespace {

constexpr bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Used to compare a tag before and after layout by amount only, not byte by byte.
size_t NonBlankBytes(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += base::IsAsciiSpace(c) ? 0 : 1;
  return n;
}

bool WrapsByTable(std::string_view mode, const FormatSettingsValues& settings, int64_t level,
                  std::string_view unit, const HtmlToken& tag, size_t attr_count) {
  if (mode.empty()) return tag.Raw.find_first_of("\n\r") != std::string_view::npos;
  if (mode == "auto") {
    const int64_t width = settings.HtmlWrapLineLength.value_or(0);
    if (width <= 0) return false;
    // Lengths are in bytes and include the indentation. At level 2 with a four-byte unit, a
    // 72-byte tag makes 80 and stays whole at a width of 80, while a 73-byte tag wraps.
    int64_t length = static_cast<int64_t>(base::TrimAsciiSpace(tag.Raw).size());
    if (level > 0) length += level * static_cast<int64_t>(unit.size());
    return width < length;
  }
  if (mode == "force" || mode == "force-aligned" || mode == kExpandWrapMode) return true;
  if (mode == "aligned-multiple") return attr_count > 1;
  return false;
}

}  // namespace

std::string_view WrapAttributesMode(const FormatSettingsValues& settings) {
  if (!settings.HtmlWrapAttributes) return {};
  std::string buf;
  const std::string_view value =
      types::LowerView(base::TrimAsciiSpace(*settings.HtmlWrapAttributes), buf);
  for (std::string_view accepted : WrapAttributesValues()) {
    // Returns the table's own entry, because value may point into buf, which ends with this
    // function. Unknown values end up the same as an unset option.
    if (value == accepted) return accepted;
  }
  return {};
}

std::vector<std::string> LayoutTagAttributes(int64_t level, std::string_view indent_unit,
                                             const FormatSettingsValues& settings,
                                             const HtmlToken& tag) {
  return LayoutTagAttributes(level, indent_unit, settings, tag, false);
}

std::vector<std::string> LayoutTagAttributes(int64_t level, std::string_view indent_unit,
                                             const FormatSettingsValues& settings,
                                             const HtmlToken& tag, bool resplit) {
  const std::string_view mode = WrapAttributesMode(settings);
  const std::string_view raw = tag.Raw;
  std::vector<HtmlAttr> resplit_attrs;
  if (resplit) {
    const tplblocks::ClassifierSet delimiters = tplblocks::SelectBlockClassifier(settings);
    SplitTagAttributes(raw, 1, delimiters, &resplit_attrs);
  }
  // If cutting again finds no attributes, the ones stored in the token are used.
  const std::vector<HtmlAttr>& attrs = resplit_attrs.empty() ? tag.Attributes : resplit_attrs;
  const bool has_break = raw.find_first_of(kBreakSet) != std::string_view::npos;

  if (mode == kResplitWrapMode) {
    if (!has_break) return {std::string(raw)};
    return {ReindentTagLines(raw, level, indent_unit)};
  }
  if (mode == kVerbatimWrapMode) return {std::string(raw)};
  if (mode.empty() && !has_break) return {std::string(raw)};
  if (!WrapsByTable(mode, settings, level, indent_unit, tag, attrs.size())) {
    return {std::string(raw)};
  }
  const std::string_view head = TagOpeningText(raw, tag.Name);
  if (head.empty()) return {std::string(raw)};

  std::vector<std::string_view> items;
  items.reserve(attrs.size());
  for (const HtmlAttr& a : attrs) {
    const std::string_view item = base::TrimAsciiSpace(a.Raw);
    if (!item.empty()) items.push_back(item);
  }
  const bool self_closing = tag.SelfClosing || (raw.size() >= 2 && raw[raw.size() - 2] == '/');
  const std::string_view closing = self_closing ? kSelfClosingCloser : std::string_view(">");
  // For a tag with attributes x and y, "force" puts x on the head line and y with the closer on
  // the next. "force-aligned" and an empty mode give the head, x, then y with the closer, and
  // "force-expand-multiline" puts the closer on a fourth line.
  const bool first_on_head =
      !mode.empty() && mode != kExpandWrapMode && mode != kAlignedWrapMode && !items.empty();

  std::vector<std::string> lines;
  lines.emplace_back(head);
  size_t next = 0;
  if (first_on_head) {
    lines[0].append(" ").append(items[0]);
    next = 1;
  }
  for (; next < items.size(); ++next) lines.emplace_back(items[next]);
  if (mode == kExpandWrapMode) {
    lines.emplace_back(closing);
  } else {
    lines.back().append(closing);
  }
  // Only white space may move: a tag whose attributes do not cover its text
  // (no name, a stray "<" inside) stays as written.
  size_t laid_out = 0;
  for (const std::string& line : lines) laid_out += NonBlankBytes(line);
  size_t written = NonBlankBytes(raw);
  // A void tag's closer gains the "/" it was written without.
  const std::string_view body = raw.ends_with('>') ? raw.substr(0, raw.size() - 1) : raw;
  // A void br tag with id="a" has 10 non-blank bytes as written; laid out with the slash it has
  // 11, so the expected count is raised by one to match.
  if (self_closing && !base::TrimRightBytes(body, kTrimSet).ends_with('/')) ++written;
  if (laid_out != written) return {std::string(raw)};
  return lines;
}

std::string_view TagOpeningText(std::string_view raw, std::string_view name) {
  if (raw.size() < 2 || raw[0] != '<') return {};
  // The name is skipped only if it matches byte for byte. A tag written in upper case is scanned
  // from its first letter instead and gives its opening text all the same.
  size_t i = raw.substr(1).starts_with(name) ? 1 + name.size() : 1;
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    if (IsTagBlank(c) || c == '/' || c == '<' || c == '>' || c == '{') break;
  }
  return raw.substr(0, i);
}

// Further lines go one unit deeper than level, so level 1 with a two-space unit indents them by
// four spaces. Blank lines inside the tag are dropped, and a tag without a line feed is returned
// unchanged.
std::string ReindentTagLines(std::string_view raw, int64_t level, std::string_view indent_unit) {
  size_t lf = raw.find('\n');
  if (lf == std::string_view::npos) return std::string(raw);
  std::string indent;
  for (int64_t i = 0; i < level; ++i) indent.append(indent_unit);
  indent.append(indent_unit);
  // Trimming here also removes the carriage return of a CRLF break, and the later lines lose
  // theirs in the same way, so the joined text uses plain line feeds.
  std::string out(base::TrimRightBytes(raw.substr(0, lf), kTrailingBlanks));
  while (lf != std::string_view::npos) {
    const size_t start = lf + 1;
    lf = raw.find('\n', start);
    const std::string_view piece = base::TrimAsciiSpace(
        raw.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (piece.empty()) continue;
    out.append("\n").append(indent).append(piece);
  }
  return out;
}

}  // namespace phpq::format::html
