// Start tags while a page is re-emitted: the element depth and the stacks of
// open elements, short elements on one line, tags over several lines, and
// the content of raw-content elements (script, style, pre, textarea and the
// unformatted names).
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/text.h"
#include "format/html/attributes.h"
#include "format/html/element_sets.h"
#include "format/html/element_tables.h"
#include "format/html/html_texts.h"
#include "format/html/inline.h"
#include "format/html/layout.h"
#include "format/html/segments.h"
#include "format/php/format_embedded.h"
#include "format/php/php_texts.h"
#include "format/php/reemit.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format::php {

namespace {

using html::HtmlSegment;
using html::HtmlTokenKind;

constexpr std::string_view kStyleName = "style";
// Elements whose content is copied exactly, as the unformatted names are.
constexpr std::string_view kVerbatimContentTags[] = {"pre", "textarea"};

constexpr bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

bool EndsWithBreak(std::string_view text) { return !text.empty() && IsLineBreak(text.back()); }

std::vector<std::string> RenderStartTag(int64_t level, std::string_view unit,
                                        const FormatSettings& settings, const HtmlSegment& tag,
                                        std::string_view text) {
  // A tag with islands is laid out from a copy that carries the resolved text. The segment itself
  // stays unchanged, because ReemitLines later finds the islands by their offsets in its own Raw.
  if (tag.Islands.empty()) return html::LayoutTagAttributes(level, unit, settings, tag);
  HtmlSegment copy = tag;
  copy.Raw = text;
  return html::LayoutTagAttributes(level, unit, settings, copy, true);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  if (lines.size() == 1) return lines[0];
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) out.push_back('\n');
    out.append(lines[k]);
  }
  return out;
}

bool IsOwnEndTag(std::span<const HtmlSegment> segments, size_t k, std::string_view name) {
  // The bounds test lets callers ask about i + 1 or i + 2 without checking that such a segment
  // exists.
  return k < segments.size() && segments[k].Kind == HtmlTokenKind::kEndTag &&
         segments[k].Name == name;
}

// Line breaks at the start of text (CR LF one).
int64_t LeadingBreaks(std::string_view text) {
  // CR LF followed by LF counts as 2, since a CR takes the LF after it along.
  int64_t n = 0;
  for (size_t i = 0; i < text.size() && IsLineBreak(text[i]); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++n;
  }
  return n;
}

// Line breaks at the end of text, none before `from`.
int64_t TrailingBreaks(std::string_view text, size_t from) {
  // Works backwards and does not look before `from`, not even for the CR of a CR LF pair. Text
  // `a;` followed by LF and CR LF gives 2 with `from` at 0.
  int64_t n = 0;
  for (size_t i = text.size(); i > from && IsLineBreak(text[i - 1]); --i) {
    if (text[i - 1] == '\n' && i >= 2 && i - 2 >= from && text[i - 2] == '\r') --i;
    ++n;
  }
  return n;
}

// The blanks that end text after its last line break: the end tag's
// indentation, no content.
std::string_view DropEndIndent(std::string_view text) {
  const std::string_view kept = base::TrimRightBytes(text, kBlankSet);
  // Blanks are dropped only when a line break stands right before them. Blanks after code on the
  // same line, and text made of blanks alone, come back unchanged.
  if (kept.size() == text.size() || kept.empty() || !IsLineBreak(kept.back())) return text;
  return kept;
}

bool IsVerbatimContent(const FormatSettings& settings, std::string_view name) {
  return html::IsUnformattedTag(settings, name) || html::NameIn(kVerbatimContentTags, name);
}

// The blanks and tabs that begin the output's current line.
std::string_view CurrentLineLead(std::string_view out) {
  // The result is a view into the given text, so when that is the output's own bytes it has to be
  // copied before anything more is written.
  const size_t lf = out.find_last_of("\n\r");
  const std::string_view line = lf == std::string_view::npos ? out : out.substr(lf + 1);
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return line.substr(0, n);
}

}  // namespace

size_t ReemitState::HandleStart(std::span<const HtmlSegment> segments, size_t i) {
  const HtmlSegment& s = segments[i];
  std::string buf;
  const std::string_view resolved = html::SegmentTextWithIslands(s, &buf);

  // Runs before the level is computed, because the closed element's depth must not count for this
  // tag. If an open li is ended by the next li, Depth goes from 3 to 2 and both items line up.
  // Only the innermost element is looked at, and it is closed at most once.
  if (!s.SelfClosing && !OpenElements->empty() &&
      html::NameIn(html::ImpliedEndTags(s.Name), OpenElements->back())) {
    if (Depth > 0) --Depth;
    Pop();
  }
  const int64_t units = TagUnits();
  std::vector<std::string> lines = RenderStartTag(units, IndentUnit, Settings, s, resolved);
  // The layout may answer no lines; the tag's resolved text is then used, so the tag is not lost.
  if (lines.empty()) lines.emplace_back(resolved);
  const std::string tag_text = JoinLines(lines);
  const bool multi_line = tag_text.find('\n') != std::string::npos;
  if (FormatterDebug()) {
    std::fprintf(stderr, "DEBUG handleStart[%zu] name=%s depth=%lld units=%lld lines=%zu\n", i,
                 s.Name.c_str(), static_cast<long long>(Depth), static_cast<long long>(units),
                 lines.size());
  }
  // Owes one empty line before the tag unless the source's own empty lines already do. At the
  // start of the output nothing is owed.
  if (!AtStart && html::IsExtraLinerTag(Settings, s.Name, false) && PendingBlankLines < 1) {
    PendingBlankLines = 1;
  }

  auto write_tag = [&] {
    if (multi_line) {
      ReemitLines(lines, units, s);
    } else {
      EmitText(tag_text);
    }
    // What follows a start tag begins on a new line, even if it is inline text.
    LastInline = false;
  };

  // A self-closing tag has no content, so Depth and the stacks stay as they are.
  if (s.SelfClosing) {
    write_tag();
    return i;
  }
  if (NonIndentingElements.Contains(s.Name)) {
    // Laid out again one unit further out, since the first layout was made for the normal level.
    // Nothing is pushed and Depth stays, which matches how HandleEndTag treats these names.
    const std::vector<std::string> out_lines =
        RenderStartTag(std::max<int64_t>(0, units - 1), IndentUnit, Settings, s, resolved);
    EmitLine(out_lines.empty() ? std::string(resolved) : JoinLines(out_lines), Depth - 1);
    LastInline = false;
    return i;
  }
  if (PreservedContentTags.Contains(s.Name)) {
    return HandleContentElement(segments, i, tag_text, multi_line, lines);
  }
  html::InlineText inline_text =
      html::FormatInlineElement(segments, i, units, IndentUnit, Settings);
  if (inline_text.ok) {
    // No units are written here: the level and the unit were passed to the inline formatter, and
    // its text has to bring its own indentation.
    StartLine();
    Output->Write(inline_text.text);
    AtStart = false;
    LastInline = false;
    // The loop goes on at the segment after the element.
    return inline_text.next - 1;
  }
  // The one-line forms below need a one-line tag; a tag with wrapped attributes goes on to the
  // ordinary opening.
  if (!multi_line) {
    std::string end_buf;
    if (IsOwnEndTag(segments, i + 1, s.Name)) {
      StartLine();
      WriteUnits(units);
      Output->Write(tag_text);
      Output->Write(html::SegmentTextWithIslands(segments[i + 1], &end_buf));
      AtStart = false;
      LastInline = false;
      return i + 1;
    }
    // Start tag, text and end tag are three segments in a row here, so answering i + 2 takes in
    // all of them. Text that is empty once trimmed falls through, and the element is opened like
    // any other.
    if (i + 1 < segments.size() && segments[i + 1].Kind == HtmlTokenKind::kText &&
        IsOwnEndTag(segments, i + 2, s.Name)) {
      const std::string_view content = base::TrimAsciiSpace(segments[i + 1].Raw);
      if (!content.empty()) {
        StartLine();
        WriteUnits(units);
        Output->Write(tag_text);
        Output->Write(content);
        Output->Write(html::SegmentTextWithIslands(segments[i + 2], &end_buf));
        AtStart = false;
        LastInline = false;
        return i + 2;
      }
    }
  }
  // The tag is written while Depth is still its own level; raising Depth first would indent the
  // tag as deep as its children.
  write_tag();
  ++Depth;
  Push(s.Name);
  return i;
}

size_t ReemitState::HandleContentElement(std::span<const HtmlSegment> segments, size_t i,
                                         std::string_view tag_text, bool multi_line,
                                         std::span<const std::string> tag_lines) {
  const HtmlSegment& s = segments[i];
  const std::string& name = s.Name;
  const int64_t units = TagUnits();
  std::string buf;
  // An empty element stays on one line, and its end tag is consumed here, so Depth and the stacks
  // need no change.
  if (!multi_line && IsOwnEndTag(segments, i + 1, name)) {
    StartLine();
    WriteUnits(units);
    Output->Write(tag_text);
    Output->Write(html::SegmentTextWithIslands(segments[i + 1], &buf));
    AtStart = false;
    LastInline = false;
    return i + 1;
  }
  size_t end = segments.size();
  // The search gives up at any start tag, because content that holds markup cannot be handed on as
  // one text. `end` then keeps the segment count, which stands for no end tag found.
  for (size_t k = i + 1; k < segments.size(); ++k) {
    if (segments[k].Kind == HtmlTokenKind::kEndTag && segments[k].Name == name) {
      end = k;
      break;
    }
    if (segments[k].Kind == HtmlTokenKind::kStartTag) break;
  }
  auto write_start = [&] {
    if (multi_line) {
      ReemitLines(tag_lines, units, s);
    } else {
      StartLine();
      WriteUnits(units);
      Output->Write(tag_text);
    }
    AtStart = false;
    LastInline = false;
  };
  if (end == segments.size() || end == i + 1) {
    // An ordinary element: its end tag, if any, closes it.
    write_start();
    ++Depth;
    // While this name is the innermost open element, HandleText finds it in the preserved set and
    // leaves text untrimmed.
    Push(name);
    return i;
  }
  const bool verbatim = IsVerbatimContent(Settings, name);
  // Has to come before write_start, because ReemitRawContent writes the start tag itself and the
  // tag would otherwise appear twice.
  if (base::EqualsAsciiFold(name, html::kScriptName) && Settings.JsEnabled &&
      !html::IsJavaScriptScriptTag(tag_text) && !verbatim) {
    return ReemitRawContent(segments, i, end, tag_text, Depth, multi_line, tag_lines);
  }
  write_start();

  std::string content;
  std::vector<CodeRegion> islands;
  std::vector<int64_t> offsets;
  // Text is joined into one string without the islands, and each island's place is kept as an
  // offset into it. Text `a`, an island and text `b` give the content `ab` with the offset 1. As
  // the content only grows, the last offset belongs to the last island and is the largest.
  for (size_t k = i + 1; k < end; ++k) {
    const HtmlSegment& c = segments[k];
    if (c.Kind == HtmlTokenKind::kText) {
      content.append(c.Raw);
    } else if (c.Kind == HtmlTokenKind::kPhpIsland) {
      CodeRegion& r = islands.emplace_back();
      r.Language = std::string(c.Language);
      r.HostOffset = c.HostOffset;
      r.PreDelta = c.PreDelta;
      r.NetDelta = c.NetDelta;
      r.Text = std::string(c.Raw);
      r.BaseLevel = c.BaseLevel;
      offsets.push_back(static_cast<int64_t>(content.size()));
    }
  }
  const std::string formatted_text =
      FormatEmbedded(State, name, tag_text, content, units, Settings, islands, offsets);
  // Taken after the start tag is written, so a region that starts here does not cover the tag.
  const int64_t before = static_cast<int64_t>(Output->Len());
  if (verbatim) {
    // Exactly as it stood, the end tag right after it.
    Output->Write(formatted_text);
    if (Spans != nullptr && static_cast<int64_t>(Output->Len()) > before) {
      Spans->regions.push_back(
          {std::string(kLiteralKind), before, static_cast<int64_t>(Output->Len())});
    }
  } else {
    // The blanks before the end tag are its indentation, written anew below.
    const std::string_view kept = DropEndIndent(content);
    std::string_view formatted = DropEndIndent(formatted_text);
    // Either side having a break is enough to set the content on lines of its own; only content
    // that is on one line both before and after formatting stays beside the tags.
    const bool breaks = html::HasBreak(kept) || html::HasBreak(formatted);
    // On the start tag's line the formatter's indentation would only push
    // the code away from the tag.
    if (!breaks) formatted = base::TrimLeftBytes(formatted, kBlankSet);
    const int64_t lead = LeadingBreaks(kept);
    const size_t last_island = offsets.empty() ? 0 : static_cast<size_t>(offsets.back());
    // Counting stops at the last island, because breaks before it separate it from the text ahead
    // and do not end the content. With content `x` plus one break and an island at offset 2, the
    // count is 0.
    const int64_t trail = TrailingBreaks(kept, std::min(last_island, kept.size()));
    bool wrote_break = false;
    if (breaks && formatted.empty()) {
      // Formatting left nothing, so the breaks that began the content are written in its place, at
      // least one of them.
      for (int64_t k = 0; k < std::max<int64_t>(1, lead); ++k) Output->WriteByte('\n');
      wrote_break = true;
    } else if (breaks) {
      // Only the missing breaks are added: with three in the source and one already in the
      // formatted text, two are written. Breaks the formatter produced are not taken away.
      for (int64_t k = LeadingBreaks(formatted); k < std::max<int64_t>(1, lead); ++k) {
        Output->WriteByte('\n');
        wrote_break = true;
      }
    }
    Output->Write(formatted);
    // Measured before the closing break is added, so the region ends with the formatted code and
    // not with the layout around it.
    const int64_t content_end = static_cast<int64_t>(Output->Len());
    if (breaks && !formatted.empty() && !IsLineBreak(formatted.back())) {
      Output->WriteByte('\n');
      wrote_break = true;
    }
    const bool ended = (!kept.empty() && IsLineBreak(kept.back())) ||
                       (!formatted.empty() && IsLineBreak(formatted.back()));
    // The end tag gets its own indented line only after a break; otherwise it follows the content
    // directly. The break that ends the content counts as the first, so a trail of 3 adds two
    // more.
    if (breaks && (ended || wrote_break)) {
      for (int64_t k = 1; k < trail; ++k) Output->WriteByte('\n');
      WriteUnits(units);
    }
    // Only script and style content is noted, as the kind tells later steps what the bytes are;
    // other names leave the kind empty and add no region.
    const std::string_view kind = name == html::kScriptName ? kScriptKind
                                  : name == kStyleName      ? kStyleKind
                                                            : std::string_view();
    if (!kind.empty() && Spans != nullptr && content_end > before) {
      Spans->regions.push_back({std::string(kind), before, content_end});
    }
  }
  Output->Write(html::SegmentTextWithIslands(segments[end], &buf));
  AtStart = false;
  LastInline = false;
  return end;
}

size_t ReemitState::ReemitRawContent(std::span<const HtmlSegment> segments, size_t start,
                                     size_t end, std::string_view tag_text, int64_t depth,
                                     bool multi_line, std::span<const std::string> tag_lines) {
  const int64_t units = std::max<int64_t>(0, ExtraIndent + BaseIndent + depth);
  if (multi_line) {
    ReemitLines(tag_lines, units, segments[start]);
  } else {
    StartLine();
    WriteUnits(units);
    Output->Write(tag_text);
  }
  // Marks where the content begins. The region starts here, and the trimming at the end must not
  // reach back into the start tag.
  const int64_t noted = static_cast<int64_t>(Output->Len());
  for (size_t k = start + 1; k < end; ++k) {
    const HtmlSegment& c = segments[k];
    if (c.Kind == HtmlTokenKind::kText) {
      Output->Write(c.Raw);
      continue;
    }
    if (c.Kind != HtmlTokenKind::kPhpIsland) continue;
    // An island that neither opens nor closes a block stays where it stands in the line; only
    // block islands are set apart.
    const bool block = c.PreDelta != 0 || c.NetDelta != 0;
    if (block && !Output->Bytes().ends_with('\n')) {
      const std::string_view out = Output->Bytes();
      // `out` and `lead` point into the output's own bytes, which the next write may move, so the
      // lead is copied before the break is written.
      const std::string_view lead = CurrentLineLead(out);
      const size_t line_start = out.find_last_of("\n\r") + 1;  // npos + 1 is 0
      // True when something other than blanks stands on the current line. After a line with two
      // blanks and `var a = `, a block island gets a break and the same two blanks before it;
      // after blanks alone it can stay.
      if (line_start + lead.size() != out.size()) {
        // A block island starts a line of its own, indented as the line it
        // interrupts.
        const std::string indent(lead);
        Output->WriteByte('\n');
        Output->Write(indent);
      }
    }
    Output->Write(c.Raw);
    if (block) {
      const std::string_view out = Output->Bytes();
      // A break already at the start of the next text segment is left to do the work, so no empty
      // line appears. When no such text follows before the end tag, the break is written here
      // unless the output already ends with one.
      const bool next_breaks = k + 1 < end && segments[k + 1].Kind == HtmlTokenKind::kText &&
                               !segments[k + 1].Raw.empty() &&
                               IsLineBreak(segments[k + 1].Raw.front());
      if (!next_breaks && !EndsWithBreak(out)) Output->WriteByte('\n');
    }
  }
  // Blanks after the content's last line break are the end tag's
  // indentation, written anew below.
  {
    const std::string_view out = Output->Bytes();
    const size_t kept = base::TrimRightBytes(out, kBlankSet).size();
    // Cuts only blanks that follow a break, and only behind the start tag, so blanks after code on
    // the same line remain part of the content.
    if (kept < out.size() && static_cast<int64_t>(kept) > noted && IsLineBreak(out[kept - 1])) {
      Output->Truncate(static_cast<int64_t>(kept));
    }
  }
  // Taken after the cut and before the break below, so the region covers the copied content and
  // neither the end tag's line break nor its indentation.
  const int64_t grown = static_cast<int64_t>(Output->Len());
  if (Spans != nullptr && grown > noted) {
    // Literal: no post-pass step may re-space what is copied byte for byte.
    Spans->regions.push_back({std::string(kLiteralKind), noted, grown});
  }
  // The end tag stands on a line of its own even when the source had it right after the content.
  if (!EndsWithBreak(Output->Bytes())) Output->WriteByte('\n');
  WriteUnits(units);
  std::string buf;
  Output->Write(html::SegmentTextWithIslands(segments[end], &buf));
  AtStart = false;
  LastInline = false;
  return end;
}

void ReemitState::ReemitLines(std::span<const std::string> tag_lines, int64_t depth,
                              const HtmlSegment& item) {
  const std::vector<std::string> lines =
      html::SplitSingleLine(std::vector<std::string>(tag_lines.begin(), tag_lines.end()));
  // Blocks that islands inside the tag open or close: (first line, change).
  std::vector<std::pair<size_t, int64_t>> changes;
  if (!item.Islands.empty()) {
    const std::string_view raw = item.Raw;
    // Holds the offset at which each line of the raw tag begins; the first line begins at 0.
    std::vector<size_t> starts{0};
    for (size_t p = raw.find('\n'); p != std::string_view::npos; p = raw.find('\n', p + 1)) {
      starts.push_back(p + 1);
    }
    size_t positive_line = static_cast<size_t>(-1);
    for (const CodeRegion& island : item.Islands) {
      const int64_t delta = island.NetDelta;
      const int64_t at = island.HostOffset - item.Offset;
      if (delta == 0 || at < 0 || at > static_cast<int64_t>(raw.size())) continue;
      // The last line start not beyond the island gives its line. With starts 0, 10 and 25 and an
      // island at 12, upper_bound answers index 2, so the line is 1. The first start is 0 and `at`
      // is not negative, so the result cannot fall below 0.
      const size_t b =
          static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
          1;
      size_t from = b;
      // An opening island shifts the lines after it and not its own, while a closing one already
      // moves its own line out. If a block was opened on the same line, the closing is put off as
      // well, so the two cancel out from the next line on.
      if (delta > 0 || positive_line == b) from = b + 1;
      if (delta > 0) positive_line = b;
      changes.emplace_back(from, delta);
    }
    // Pairs compare by line and then by change, so at the same line closings are applied before
    // openings.
    std::stable_sort(changes.begin(), changes.end());
  }
  const std::optional<int64_t>& wrap_indent = Settings.HtmlWrapAttributesIndentSize;
  // A wrap indent that is unset, 0 or negative falls back to the normal unit.
  const std::string attribute_indent = wrap_indent && *wrap_indent > 0
                                           ? std::string(static_cast<size_t>(*wrap_indent), ' ')
                                           : IndentUnit;
  const bool closer_own_line = html::WrapAttributesMode(Settings) == html::kExpandWrapMode;
  const std::string_view closer = base::TrimAsciiSpace(html::kSelfClosingCloser);
  int64_t c = depth;
  size_t used = 0;
  for (size_t j = 0; j < lines.size(); ++j) {
    // Lines after the first stand one level deeper than the tag. The same step applies again if
    // island changes or a closing bracket brought the level back to the tag's own.
    if (j > 0 && c == depth) c = depth + 1;
    for (; used < changes.size() && changes[used].first <= j; ++used) {
      c = std::max<int64_t>(0, c + changes[used].second);
    }
    // The first call writes the owed blank lines and clears them, so later lines of the tag get a
    // plain break. It relies on AtStart being cleared at the end of each pass.
    StartLine();
    const std::string_view line = lines[j];
    const std::string_view t = base::TrimAsciiSpace(line);
    const bool closing = closer_own_line && j > 0 && (t == ">" || t == closer);
    if (j == 0) {
      WriteUnits(c);
    } else if (closing) {
      // The bracket stands under the tag's own first line.
      c = depth;
      WriteUnits(depth);
    } else {
      // The last level is written with the attribute indent, which may be narrower or wider than a
      // unit. With c at 3, a unit of four spaces and a wrap indent of 2, the line starts after 8 +
      // 2 = 10 spaces.
      WriteUnits(c - 1);
      Output->Write(attribute_indent);
    }
    Output->Write(line);
    AtStart = false;
  }
}

}  // namespace phpq::format::php
