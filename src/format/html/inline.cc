/*
 * Prints inline markup in two ways. The element path walks from a start tag to its matching end
 * tag, gathers pointers to the segments between them, and has the printer rebuild the source lines
 * before it indents them. The run path writes neighbouring pieces into a pooled buffer as one
 * line, with a stack of open names to keep elements whole. Both paths report failure with ok false
 * and next left at the starting index, so nothing counts as consumed.
 */
#include "format/html/inline.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "format/html/element_sets.h"
#include "format/html/element_tables.h"
#include "format/html/html_texts.h"
#include "format/html/layout.h"
#include "format/html/segments.h"
#include "format/textbuf/pools.h"

namespace phpq::format::html {

namespace {

bool IsBlankLine(std::string_view line) { return base::TrimBytes(line, kTrimSet).empty(); }

bool HasLineFeedOrReturn(std::string_view text) {
  return text.find_first_of("\n\r") != std::string_view::npos;
}

bool IsBlankBreak(const HtmlSegment& s) {
  return s.Kind == HtmlTokenKind::kText && IsBlankText(s.Raw) && HasBreak(s.Raw);
}

// The printer below computes levels from line positions alone and ignores island deltas, so a tag
// with breaks may only hold islands that leave the level unchanged.
bool IslandsNeutral(const HtmlSegment& s) {
  for (const php::CodeRegion& island : s.Islands) {
    if (island.PreDelta != 0 || island.NetDelta != 0) return false;
  }
  return true;
}

// The lines of a start tag laid out at `level`, its islands put back.
std::vector<std::string> TagLines(const HtmlSegment& tag, std::string_view text, int64_t level,
                                  std::string_view indent_unit, const FormatSettings& settings,
                                  bool resplit) {
  // Layout reads Raw, where islands have zero width, so a copy carries the text with the islands
  // put back. The last argument below then has the attributes cut again from that text instead of
  // using the ones cut without islands.
  HtmlToken copy = tag;
  copy.Raw = text;
  std::vector<std::string> lines =
      LayoutTagAttributes(level, indent_unit, settings, copy, !tag.Islands.empty());
  // The preserve layout comes back as one string with breaks inside it, while the printer keeps
  // flags and levels for each line.
  if (resplit) lines = SplitSingleLine(std::move(lines));
  if (lines.empty()) lines.emplace_back(text);
  return lines;
}

void AppendIndent(std::string& out, std::string_view unit, int64_t level) {
  for (int64_t i = 0; i < level; ++i) out.append(unit);
}

}  // namespace

// Works in two passes: the first collects lines without caring about their indentation, the second
// trims each line and gives it its level. The three vectors beside lines are indexed by line
// number but grow only when needed, so they may be shorter than lines until the resize before the
// second pass.
std::string PrintInlineElement(std::span<const HtmlSegment* const> content, int64_t level,
                               std::string_view indent_unit, FormatSettings& settings,
                               const HtmlSegment& start_tag, const HtmlSegment& end_tag) {
  const std::string_view mode = WrapAttributesMode(settings);
  const bool keep_tags = mode == kVerbatimWrapMode;
  const bool resplit = mode.empty() || mode == kResplitWrapMode;
  std::string buf;

  std::vector<std::string> lines;
  std::vector<bool> verbatim;
  std::vector<bool> attribute_lines;
  // For a continuation line of a tag that began in the middle of a line, the index of that line;
  // the continuation is indented one level deeper than it.
  std::vector<int64_t> anchors;  // -1: none
  // Copied into a string of its own because buf is used again for the segments that follow.
  const std::string start_text(SegmentTextWithIslands(start_tag, &buf));
  if (!HasBreak(start_text)) {
    lines.push_back(start_text);
  } else if (keep_tags) {
    lines = SplitLines(start_text);
    verbatim.assign(lines.size(), true);
  } else {
    lines = TagLines(start_tag, start_text, level, indent_unit, settings, resplit);
  }

  // The last segment that is not a blank text: breaks after it only end the
  // current line.
  int64_t last_content = -1;
  for (size_t i = 0; i < content.size(); ++i) {
    const HtmlSegment& s = *content[i];
    if (!(s.Kind == HtmlTokenKind::kText && IsBlankText(s.Raw))) {
      last_content = static_cast<int64_t>(i);
    }
  }
  for (size_t i = 0; i < content.size(); ++i) {
    const HtmlSegment& s = *content[i];
    // A blank text with breaks opens a new line only if the current one holds something, except as
    // the first segment, where it always opens one. A blank break between two tags therefore gives
    // one new line however many breaks it holds, and no empty line in between.
    if (IsBlankBreak(s)) {
      const bool later_blank = last_content < static_cast<int64_t>(i);
      if (later_blank && !IsBlankLine(lines.back())) lines.emplace_back();
      if (i == 0) lines.emplace_back();
      if (!later_blank && !IsBlankLine(lines.back())) lines.emplace_back();
    } else if (s.Kind == HtmlTokenKind::kText) {
      AppendTextLines(lines, s.Raw);
    } else if (s.Kind == HtmlTokenKind::kStartTag && HasBreak(s.Raw)) {
      const std::string_view text = SegmentTextWithIslands(s, &buf);
      if (keep_tags) {
        AppendVerbatimLines(lines, verbatim, text);
        continue;
      }
      // The level passed here matters only to the width test of the auto mode, because the second
      // pass trims each line and indents it anew.
      const std::vector<std::string> tag_lines =
          TagLines(s, text, level + 1, indent_unit, settings, resplit);
      const size_t k = lines.size() - 1;
      // A tag that starts after other text is appended to that line and its further lines are
      // anchored there. A tag on a line of its own fills the blank line, and its further lines are
      // marked as attribute lines.
      const bool joined = !IsBlankLine(lines[k]);
      if (joined) {
        lines[k].append(tag_lines[0]);
      } else {
        lines[k] = tag_lines[0];
      }
      for (size_t j = 1; j < tag_lines.size(); ++j) {
        lines.push_back(tag_lines[j]);
        const size_t at = lines.size() - 1;
        if (anchors.size() < lines.size()) anchors.resize(lines.size(), -1);
        if (attribute_lines.size() < lines.size()) attribute_lines.resize(lines.size());
        if (joined) {
          anchors[at] = static_cast<int64_t>(k);
          continue;
        }
        const std::string_view t = base::TrimAsciiSpace(tag_lines[j]);
        const bool closer =
            j + 1 == tag_lines.size() &&
            (t == ">" || t == kSelfClosingCloser || t == base::TrimAsciiSpace(kSelfClosingCloser));
        // A closer alone on its line stays unmarked, so a text line after it returns to level + 1:
        // the look-back in the second pass inspects only the nearest line that is not blank.
        if (!closer) attribute_lines[at] = true;
      }
    } else {
      lines.back().append(SegmentTextWithIslands(s, &buf));
    }
  }

  const std::string end_text(SegmentTextWithIslands(end_tag, &buf));
  // A blank last line means the source had a break before the end tag, which then takes that line
  // for itself; otherwise it joins the last content. The size test keeps the start tag's own line
  // from being replaced.
  if (lines.size() >= 2 && IsBlankLine(lines.back())) {
    lines.back() = end_text;
  } else {
    lines.back().append(end_text);
  }

  verbatim.resize(lines.size());
  attribute_lines.resize(lines.size());
  anchors.resize(lines.size(), -1);
  std::vector<int64_t> levels(lines.size(), 0);
  std::string out;
  for (size_t j = 0; j < lines.size(); ++j) {
    if (j > 0) out.push_back('\n');
    const std::string_view t = base::TrimBytes(lines[j], kTrimSet);
    // Blank lines keep their line break but get no indentation.
    if (t.empty()) continue;
    if (keep_tags && j > 0 && verbatim[j]) {
      out.append(lines[j]);
      continue;
    }
    int64_t lvl;
    if (anchors[j] >= 0) {
      // An anchor is always an earlier line, so its level has already been set.
      lvl = levels[anchors[j]] + 1;
    } else {
      // The whole trimmed line must equal the end tag, ignoring ASCII case. An end tag that
      // follows text on its line stays at level + 1 with that text.
      const bool is_end = base::EqualsAsciiFold(t, end_text);
      lvl = j == 0 || is_end ? level : level + 1;
      if (attribute_lines[j]) {
        lvl = level + 2;
      } else if (j > 0 && !is_end && !t.starts_with(kExemptLinePrefix) &&
                 !(t.starts_with('<') && !t.starts_with(kNonTagLinePrefix))) {
        // A line of text or code directly after an attribute line, blank lines skipped, lines up
        // with it at level + 2. Lines that begin with a tag do not get here and stay at level + 1.
        for (size_t b = j; b-- > 0;) {
          if (IsBlankLine(lines[b])) continue;
          if (attribute_lines[b]) lvl = level + 2;
          break;
        }
      }
    }
    levels[j] = lvl;
    AppendIndent(out, indent_unit, lvl);
    out.append(t);
  }
  return out;
}

// The start tag itself need not be inline: a div holding only text qualifies, whereas the elements
// inside it must be in the inline table. Reaching the end of the segments without the matching end
// tag is a failure.
InlineText FormatInlineElement(std::span<const HtmlSegment> segments, size_t index, int64_t level,
                               std::string_view indent_unit, FormatSettings& settings) {
  InlineText fail{std::string(), index, false};
  if (index >= segments.size()) return fail;
  const HtmlSegment& start = segments[index];
  if (start.Kind != HtmlTokenKind::kStartTag || start.SelfClosing ||
      RawContentTags(settings).Contains(start.Name)) {
    return fail;
  }
  if (HasBreak(start.Raw) && !IslandsNeutral(start)) return fail;

  // Counts the open elements, the outer one included. Only the end tag met at depth 1 has its name
  // compared and finishes the element; deeper end tags just lower the count.
  int64_t depth = 1;
  // Set by text that is not blank, an inner start tag or an island, so an element holding nothing
  // or only white space is refused.
  bool has_content = false;
  std::vector<const HtmlSegment*> collected;
  collected.reserve(8);
  for (size_t k = index + 1; k < segments.size(); ++k) {
    const HtmlSegment& s = segments[k];
    switch (s.Kind) {
      case HtmlTokenKind::kText: {
        const bool blank = IsBlankText(s.Raw);
        // Directly inside the outer element a blank break is accepted and becomes a line break;
        // inside a nested element it makes the whole attempt fail.
        if (depth > 1 && blank && HasLineFeedOrReturn(s.Raw)) return fail;
        collected.push_back(&s);
        if (!blank) has_content = true;
        break;
      }
      case HtmlTokenKind::kStartTag:
        if (!IsInlineElement(s.Name)) return fail;
        if (HasLineFeedOrReturn(s.Raw) && !IslandsNeutral(s)) return fail;
        collected.push_back(&s);
        has_content = true;
        if (!s.SelfClosing) ++depth;
        break;
      case HtmlTokenKind::kEndTag:
        if (depth == 1) {
          if (s.Name != start.Name || !has_content) return fail;
          return {PrintInlineElement(collected, level, indent_unit, settings, start, s), k + 1,
                  true};
        }
        collected.push_back(&s);
        --depth;
        break;
      case HtmlTokenKind::kPhpIsland:
        if (s.NetDelta != 0 || s.PreDelta != 0 || HasLineFeedOrReturn(s.Raw)) return fail;
        collected.push_back(&s);
        has_content = true;
        break;
      case HtmlTokenKind::kComment:
      case HtmlTokenKind::kDoctype:
        return fail;
      default:
        break;
    }
  }
  return fail;
}

// Does not measure the tag: in auto mode with a line length of 80 even a short tag with one
// attribute gives true. An unset or unknown mode gives false.
bool WrapsAttributes(const FormatSettings& settings, const HtmlSegment& tag) {
  const std::string_view mode = WrapAttributesMode(settings);
  if (mode.empty() || mode == "preserve" || mode == "preserve-aligned") return false;
  if (tag.Attributes.empty()) return false;
  if (mode == "auto") return settings.HtmlWrapLineLength.value_or(0) > 0;
  return true;
}

namespace {

// What a run takes of a segment: all of it when it holds no break; of a text
// whose one line break follows its content, the content, and the run ends
// after it (the next piece starts a line either way). False: nothing.
bool RunPiece(const HtmlSegment& s, std::string_view raw, std::string_view* piece, bool* last) {
  *piece = raw;
  *last = false;
  if (!HasBreak(raw)) return true;
  if (s.Kind != HtmlTokenKind::kText) return false;
  const std::string_view body = base::TrimRightBytes(raw, kTrimSet);
  const std::string_view tail = raw.substr(body.size());
  // With "foo \n  " the body is "foo" and the tail holds one line feed, so "foo" is taken and the
  // run ends. With "foo\n\n" nothing is taken, which leaves the blank line to the caller. A lone
  // "\n" gives an empty piece that still counts as the run's last segment.
  if (HasBreak(body) || std::count(tail.begin(), tail.end(), '\n') != 1 ||
      tail.find('\r') != std::string_view::npos) {
    return false;
  }
  *piece = body;
  *last = true;
  return true;
}

}  // namespace

InlineText JoinInlineRun(std::span<const HtmlSegment> segments, size_t start,
                         FormatSettings& settings) {
  InlineText fail{std::string(), start, false};
  if (start >= segments.size()) return fail;
  const HtmlSegment& first = segments[start];
  // A text may begin on a line of its own: the run starts after its leading
  // white space, so a run that an earlier pass put on its own line is the
  // same run again. Any other break would end the run with nothing taken.
  std::string_view first_text = first.Raw;
  if (first.Kind == HtmlTokenKind::kText) {
    first_text = base::TrimLeftBytes(first_text, kTrimSet);
  }
  std::string_view piece;
  bool alone = false;
  if (!RunPiece(first, first_text, &piece, &alone)) return fail;
  const NameSet& no_format = RawContentTags(settings);
  if (first.Kind == HtmlTokenKind::kText) {
    if (IsBlankText(piece)) return fail;
  } else if (first.Kind == HtmlTokenKind::kStartTag) {
    // Only the first tag is asked whether its attributes wrap; later tags in the run need only be
    // inline and not raw-content elements.
    if (no_format.Contains(first.Name) || !IsInlineElement(first.Name) ||
        WrapsAttributes(settings, first)) {
      return fail;
    }
  } else {
    return fail;
  }

  BufferPool::Lease buffer = FormatterBufferPool().Take();
  TypedPool<std::string>::Lease open_names = FormatterStringListPool().Take();
  std::string scratch;
  size_t taken = 0;
  bool written = false;
  bool has_content = false;
  for (size_t k = start; k < segments.size(); ++k) {
    const HtmlSegment& s = segments[k];
    std::string_view raw;
    bool last = false;
    // The first segment uses its left-trimmed text again, since its leading break would otherwise
    // stop the run at once.
    if (!RunPiece(s, k == start ? first_text : std::string_view(s.Raw), &raw, &last)) break;
    // A break inside the switch leaves only the switch. This flag then stops the loop before the
    // segment is counted, so next points at the segment that ended the run.
    bool ends = false;
    switch (s.Kind) {
      case HtmlTokenKind::kText: {
        const std::string_view c = CollapseBlanks(raw, &scratch);
        if (!IsBlankText(raw)) has_content = true;
        // A text that collapses to nothing still separates its neighbours, so it becomes one space
        // once something has been written. If it comes last, the final trim removes that space.
        if (!c.empty() || !written) {
          buffer->Write(c);
          if (!c.empty()) written = true;
        } else {
          buffer->WriteByte(' ');
          written = true;
        }
        break;
      }
      case HtmlTokenKind::kStartTag:
        if (no_format.Contains(s.Name) || !IsInlineElement(s.Name)) {
          ends = true;
          break;
        }
        buffer->Write(SegmentTextWithIslands(s, &scratch));
        if (!s.SelfClosing) open_names->push_back(s.Name);
        written = has_content = true;
        break;
      case HtmlTokenKind::kEndTag:
        // With no element of the run open, this end tag belongs to an enclosing element, so the
        // run stops before it. An end tag that does not match the innermost open name fails the
        // whole run instead.
        if (open_names->empty()) {
          ends = true;
          break;
        }
        if (s.Name != open_names->back()) return fail;
        open_names->pop_back();
        buffer->Write(SegmentTextWithIslands(s, &scratch));
        written = true;
        break;
      case HtmlTokenKind::kPhpIsland:
        if (s.PreDelta != 0 || s.NetDelta != 0) {
          ends = true;
          break;
        }
        buffer->Write(s.Raw);
        written = true;
        break;
      default:
        ends = true;
        break;
    }
    if (ends) break;
    ++taken;
    if (last) break;
  }
  const std::string_view text = base::TrimBytes(buffer->Bytes(), kTrimSet);
  // An element still open here would be cut in two by the end of the run, so the run is refused as
  // a whole.
  if (taken == 0 || !has_content || !open_names->empty() || text.empty()) return fail;
  // The trimmed text is a view into the leased buffer and must be copied before the lease ends.
  return {std::string(text), start + taken, true};
}

}  // namespace phpq::format::html
