#pragma once

// With HTML formatting on, the page is written anew from its segment list:
// markup indented by element nesting, blank lines kept or collapsed by the
// settings, inline runs joined, multi-line comments re-indented as blocks,
// and start tags, PHP islands and raw content handed to their handlers.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/html/html_token.h"
#include "format/php/format_state.h"
#include "format/textbuf/pools.h"

namespace phpq::format::php {

class ReemitState {
 public:
  ReemitState(FormatState& state, FormatSettings& settings);
  ~ReemitState();
  ReemitState(const ReemitState&) = delete;
  ReemitState& operator=(const ReemitState&) = delete;

  void ReemitLoop(std::span<const html::HtmlSegment> segments);
  // The written document; the state is not used afterwards.
  std::string TakeOutput();

  // IndentUnit repeated level + BaseIndent + ExtraIndent times.
  std::string Indentation(int64_t level) const;
  // Starts a new line (with the blank lines still owed) unless nothing has
  // been written yet, then writes the indentation and text.
  void EmitLine(std::string_view text, int64_t level);
  // Continues the line when both the last piece and this one are inline.
  void EmitText(std::string_view text);

  void HandleText(std::span<const html::HtmlSegment> segments, size_t i);
  void HandleEndTag(const html::HtmlSegment& segment);
  void HandleComment(const html::HtmlSegment& segment);
  void HandleTemplateComment(const html::HtmlSegment& segment);
  // Each answers the index of the last segment it consumed.
  //
  // A start tag: closes an open element its name implies the end of, writes
  // short elements on one line, hands raw-content elements on, and opens the
  // element one level deeper.
  size_t HandleStart(std::span<const html::HtmlSegment> segments, size_t i);
  // A PHP island or template tag: written at the element depth plus the
  // block depth earlier islands opened; the depths updated for what follows.
  size_t HandleEmbedded(std::span<const html::HtmlSegment> segments, size_t i);
  // A raw-content element whose start tag is at i, laid out as tag_lines
  // (tag_text joined): its content formatted or kept, its end tag after it.
  // Answers the end tag's index, or i when it has none.
  size_t HandleContentElement(std::span<const html::HtmlSegment> segments, size_t i,
                              std::string_view tag_text, bool multi_line,
                              std::span<const std::string> tag_lines);
  // Content of a script that is no JavaScript, between segments start and
  // end: copied byte for byte, block islands on lines of their own.
  size_t ReemitRawContent(std::span<const html::HtmlSegment> segments, size_t start, size_t end,
                          std::string_view tag_text, int64_t depth, bool multi_line,
                          std::span<const std::string> tag_lines);
  // A start tag over several lines at `depth` units; islands inside it that
  // open or close blocks shift the attribute lines after them.
  void ReemitLines(std::span<const std::string> lines, int64_t depth,
                   const html::HtmlSegment& item);

  FormatState& State;
  FormatSettings& Settings;
  std::string IndentUnit;
  std::unique_ptr<TextBuffer> Output;
  std::unique_ptr<std::vector<std::string>> OpenElements;
  std::unique_ptr<std::vector<int64_t>> OpenIndents;
  int64_t Depth = 0;
  bool AtStart = true;
  int64_t PendingBlankLines = 0;
  int64_t ExtraIndent = 0;
  int64_t BaseIndent = 0;
  const NameSet& PreservedContentTags;
  const NameSet& NonIndentingElements;
  FormatRegionList* Spans;
  std::unique_ptr<std::vector<int64_t>> IslandStack;
  bool LastInline = false;

 private:
  void ReindentBlock(std::string_view text);
  void Push(std::string_view name);
  void Pop();
  // Ends the current line, with the blank lines still owed, unless nothing
  // has been written yet.
  void StartLine();
  // The indentation unit `units` times (none for 0 or less).
  void WriteUnits(int64_t units);
  // Depth of a start tag's line in units: element, base and block depth.
  int64_t TagUnits() const;
};

// Whether the text may continue the line of an inline piece before it: no
// line break, and a one-line template comment or, its lead blanks removed,
// not a tag.
bool IsInlinePiece(std::string_view text);

// The whole pass over a page's segments. Fixes an indent size of 0 or less
// in settings (the request's own record) and sorts the state's spans.
std::string Reemit(std::span<const html::HtmlSegment> segments, FormatState& state,
                   FormatSettings& settings);

}  // namespace phpq::format::php
