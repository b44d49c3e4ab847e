/*
 * Walks a page's segments once, front to back, and writes them into one pooled buffer. The loop
 * first tries to join a run of inline pieces starting at the current segment and otherwise hands
 * the segment to a handler chosen by its kind; a handler that takes in several segments answers
 * the last index it used. The handlers work together through shared state: the element depth with
 * its stacks, the extra depth opened by template blocks, the blank lines owed to the next line
 * start, and the flag telling whether the line may be continued. Blank text writes nothing itself
 * and only changes that state, so segments have to be handled strictly in order.
 */
#include "format/php/reemit.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "format/html/element_sets.h"
#include "format/html/element_tables.h"
#include "format/html/html_texts.h"
#include "format/html/inline.h"
#include "format/html/segments.h"
#include "format/php/format_embedded.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::php {

namespace {

using html::HtmlSegment;
using html::HtmlTokenKind;

// The size floor rules out texts of up to three bytes, where an opener and a closer could both
// match by sharing a byte.
bool IsTemplateComment(std::string_view text) {
  return text.size() > 3 && text.starts_with(tplblocks::kCommentOpener) &&
         text.ends_with(tplblocks::kCommentCloser);
}

bool IsBlankLine(std::string_view line) { return base::TrimAsciiSpace(line).empty(); }

size_t LeadBlanks(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

void TraceSegment(size_t i, const HtmlSegment& s) {
  std::fprintf(stderr, "DEBUG reemitLoop segment[%zu] kind=%d islands=%zu raw=%.*s\n", i,
               static_cast<int>(s.Kind), s.Islands.size(), static_cast<int>(s.Raw.size()),
               s.Raw.data());
}

}  // namespace

bool IsInlinePiece(std::string_view text) {
  // The break test comes before the template comment test, so a comment over several lines is not
  // inline. Text made only of lead blanks is not inline either, because nothing is left to look at
  // after the trim.
  if (text.empty() || html::HasBreak(text)) return false;
  if (IsTemplateComment(text)) return true;
  const std::string_view rest = base::TrimLeftBytes(text, html::kLeadBlankSet);
  return !rest.empty() && rest[0] != '<';
}

// BaseIndent is worked out once here from the state's two levels; changing those levels during the
// walk does not move later lines.
ReemitState::ReemitState(FormatState& state, FormatSettings& settings)
    : State(state),
      Settings(settings),
      IndentUnit(state.IndentUnit),
      Output(FormatterBufferPool().Get()),
      OpenElements(FormatterStringListPool().Get()),
      OpenIndents(FormatterIntListPool().Get()),
      BaseIndent(state.IndentLevel + state.TemplateIndent),
      PreservedContentTags(html::RawContentTags(settings)),
      NonIndentingElements(html::NonIndentingTags(settings)),
      Spans(state.LanguageSpans),
      IslandStack(FormatterIntListPool().Get()) {
  // A pooled buffer may still hold bytes from an earlier use, so it is emptied before the first
  // write.
  Output->Reset();
}

ReemitState::~ReemitState() {
  // The pools drop what grew beyond their keep limits.
  if (Output) FormatterBufferPool().Put(std::move(Output));
  FormatterStringListPool().Put(std::move(OpenElements));
  FormatterIntListPool().Put(std::move(OpenIndents));
  FormatterIntListPool().Put(std::move(IslandStack));
}

std::string ReemitState::TakeOutput() { return Output->String(); }

std::string ReemitState::Indentation(int64_t level) const {
  // The sum may be negative, since callers pass Depth - 1 even at depth 0; that gives no
  // indentation. With level 2, BaseIndent 1, ExtraIndent 1 and a unit of four spaces, the result
  // is 16 spaces.
  const int64_t n = level + BaseIndent + ExtraIndent;
  std::string out;
  if (n <= 0) return out;
  out.reserve(IndentUnit.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) out.append(IndentUnit);
  return out;
}

void ReemitState::EmitLine(std::string_view text, int64_t level) {
  if (!AtStart) {
    Output->WriteByte('\n');
    // The first break ends the current line and each owed one adds an empty line, so two owed
    // lines write three breaks. Blank lines are owed only once something has been written, so
    // nothing is left over when this branch is skipped at the start.
    for (int64_t k = 0; k < PendingBlankLines; ++k) Output->WriteByte('\n');
    PendingBlankLines = 0;
  }
  Output->Write(Indentation(level));
  Output->Write(text);
  AtStart = false;
}

void ReemitState::EmitText(std::string_view text) {
  const bool inline_piece = IsInlinePiece(text);
  // Both pieces have to be inline: a tag before or after forces a new line at the element depth.
  // The flag is updated after the choice, so it still describes the previous piece here.
  if (LastInline && inline_piece) {
    Output->Write(text);
    AtStart = false;
  } else {
    EmitLine(text, Depth);
  }
  LastInline = inline_piece;
}

void ReemitState::StartLine() {
  // AtStart is left as it is, so a caller clears it after writing its own indentation and text.
  if (AtStart) return;
  Output->WriteByte('\n');
  for (int64_t k = 0; k < PendingBlankLines; ++k) Output->WriteByte('\n');
  PendingBlankLines = 0;
}

void ReemitState::WriteUnits(int64_t units) {
  for (int64_t k = 0; k < units; ++k) Output->Write(IndentUnit);
}

int64_t ReemitState::TagUnits() const {
  return std::max<int64_t>(0, ExtraIndent + BaseIndent + Depth);
}

void ReemitState::Push(std::string_view name) {
  OpenElements->emplace_back(name);
  // The block depth at the time of opening is kept beside the name, so HandleEmbedded can tell
  // which elements were opened inside a block that ends. Both stacks grow and shrink in step;
  // Depth is not touched here and is the caller's to change.
  OpenIndents->push_back(ExtraIndent);
}

void ReemitState::Pop() {
  OpenElements->pop_back();
  OpenIndents->pop_back();
}

void ReemitState::ReemitLoop(std::span<const HtmlSegment> segments) {
  const bool debug = FormatterDebug();
  if (debug) {
    std::fprintf(stderr, "DEBUG reemitLoop segments=%zu\n", segments.size());
    for (size_t i = 0; i < segments.size(); ++i) TraceSegment(i, segments[i]);
  }
  std::string buf;
  // There is no increment in the header because the two paths advance differently. A joined run
  // has to answer an index beyond i for the walk to go on, while the handler path moves ahead by
  // at least one.
  for (size_t i = 0; i < segments.size();) {
    const HtmlSegment& s = segments[i];
    if (debug) TraceSegment(i, s);
    // Joining is tried before the kind is looked at, so a start tag or island that begins an
    // inline run does not reach its handler.
    html::InlineText run = html::JoinInlineRun(segments, i, Settings);
    if (run.ok) {
      if (debug) {
        std::fprintf(stderr, "DEBUG reemitLoop[%zu] inline run %s next=%zu length=%zu\n", i,
                     run.text.c_str(), run.next, run.next - i);
      }
      // A run whose text begins after a line break starts a line.
      if (s.Kind == HtmlTokenKind::kText && html::HasBreak(s.Raw)) LastInline = false;
      EmitText(run.text);
      // So does the piece after a run that took the line break ending it.
      const HtmlSegment& end = segments[run.next - 1];
      if (end.Kind == HtmlTokenKind::kText && html::HasBreak(end.Raw)) LastInline = false;
      // The run answers the index after it: no increment, so the segment
      // after the run is handled too.
      i = run.next;
      continue;
    }
    size_t last = i;
    switch (s.Kind) {
      case HtmlTokenKind::kText:
        // Template comments arrive as text segments and are told apart only by their delimiters.
        if (IsTemplateComment(s.Raw)) {
          HandleTemplateComment(s);
        } else {
          if (debug) std::fprintf(stderr, "DEBUG reemitLoop[%d] -> handleText\n", int(i));
          HandleText(segments, i);
        }
        break;
      case HtmlTokenKind::kStartTag:
        if (debug) std::fprintf(stderr, "DEBUG reemitLoop[%d] -> handleStart\n", int(i));
        last = HandleStart(segments, i);
        if (debug) {
          std::fprintf(stderr, "DEBUG reemitLoop[%d] handleStart returned i=%d\n", int(i),
                       int(last));
        }
        break;
      case HtmlTokenKind::kEndTag:
        HandleEndTag(s);
        break;
      case HtmlTokenKind::kComment:
        HandleComment(s);
        break;
      case HtmlTokenKind::kDoctype:
        EmitText(html::SegmentTextWithIslands(s, &buf));
        break;
      case HtmlTokenKind::kPhpIsland:
        if (debug) std::fprintf(stderr, "DEBUG reemitLoop[%d] -> handleEmbedded\n", int(i));
        last = HandleEmbedded(segments, i);
        break;
      // Other kinds write nothing, but the walk still moves past them.
      default:
        break;
    }
    // A handler never moves the walk back.
    i = std::max(last, i) + 1;
  }
}

void ReemitState::HandleText(std::span<const HtmlSegment> segments, size_t i) {
  const HtmlSegment& s = segments[i];
  std::string_view text = s.Raw;
  // Inside a raw-content element left open on the stack, blanks are content, so the text is passed
  // on untrimmed.
  const bool preserve =
      !OpenElements->empty() && PreservedContentTags.Contains(OpenElements->back());
  if (!preserve) text = base::TrimAsciiSpace(text);
  if (FormatterDebug() && !s.Raw.empty() && (s.Raw[0] == ' ' || s.Raw[0] == '\t')) {
    std::fprintf(stderr, "DEBUG handleText first=%d raw=%.*s\n", s.Raw[0],
                 static_cast<int>(s.Raw.size()), s.Raw.data());
  }
  // The trimmed view still points into s.Raw, so the distance between the two data pointers is the
  // length of the prefix that was cut off.
  if (!text.empty()) {
    // Text after a line break of its own is not glued to the piece before
    // it: that would join two words.
    if (text.data() != s.Raw.data() &&
        s.Raw.substr(0, text.data() - s.Raw.data()).find('\n') != std::string_view::npos) {
      LastInline = false;
    }
    EmitText(text);
  } else if (!AtStart) {
    // Blank text turns into owed lines: three breaks mean two empty lines, and a limit of 2 cuts
    // the count to 2 and leaves one. An unset preserve setting counts as on; only an explicit
    // false drops the lines.
    int64_t count = std::count(s.Raw.begin(), s.Raw.end(), '\n');
    if (count < 2 || (Settings.HtmlPreserveNewLines && !*Settings.HtmlPreserveNewLines)) {
      // A single break normally owes no empty line. The exception is a statement island followed
      // by an island that opens a block without closing one first, which gets one empty line
      // between them.
      if (count == 1 && i > 0 && i + 1 < segments.size()) {
        const HtmlSegment& before = segments[i - 1];
        const HtmlSegment& after = segments[i + 1];
        if (before.Kind == HtmlTokenKind::kPhpIsland && after.Kind == HtmlTokenKind::kPhpIsland &&
            base::TrimAsciiSpace(before.Raw).starts_with(html::kStatementIslandOpener) &&
            after.NetDelta > 0 && after.PreDelta == 0) {
          PendingBlankLines = 1;
        }
      }
    } else {
      if (Settings.HtmlMaxPreserveNewLines) {
        count = std::min(count, std::max<int64_t>(0, *Settings.HtmlMaxPreserveNewLines));
      }
      PendingBlankLines = std::max<int64_t>(0, count - 1);
    }
  }
  // A break anywhere in the text, also at its end, stops the next piece from joining this line.
  if (s.Raw.find('\n') != std::string_view::npos) LastInline = false;
}

void ReemitState::HandleEndTag(const HtmlSegment& segment) {
  const std::string& name = segment.Name;
  std::string buf;
  const std::string_view text = html::SegmentTextWithIslands(segment, &buf);
  if (!AtStart && html::IsExtraLinerTag(Settings, name, true) && PendingBlankLines <= 0) {
    PendingBlankLines = 1;
  }
  // Start tags of these elements neither raise Depth nor push a name, so the end tag returns
  // before anything is popped or lowered and stands one level out, as its start tag does.
  if (NonIndentingElements.Contains(name)) {
    EmitLine(text, Depth - 1);
    return;
  }
  const std::span<const std::string_view> children = html::ContainerChildren(name);
  if (!children.empty()) {
    // Children whose end tags were left out are closed by their container. If li is a child of ul,
    // closing ul at Depth 3 with li open pops li and lowers Depth to 2, then the lines below pop
    // ul and lower it to 1.
    while (!OpenElements->empty() && html::NameIn(children, OpenElements->back())) {
      --Depth;
      Pop();
    }
  }
  if (!OpenElements->empty() && OpenElements->back() == name) Pop();
  // Depth falls before the text is written, so the end tag lines up with its start tag.
  if (!html::IsVoidElement(name) && Depth > 0) --Depth;
  EmitText(text);
}

void ReemitState::HandleComment(const HtmlSegment& segment) {
  std::string buf;
  const std::string_view text = html::SegmentTextWithIslands(segment, &buf);
  if (text.find('\n') != std::string_view::npos &&
      base::TrimLeftBytes(text, html::kLeadBlankSet).starts_with(html::kCommentOpener)) {
    ReindentBlock(text);
    return;
  }
  EmitText(text);
}

void ReemitState::HandleTemplateComment(const HtmlSegment& segment) {
  if (segment.Raw.find('\n') != std::string_view::npos) {
    ReindentBlock(segment.Raw);
  } else {
    EmitText(segment.Raw);
  }
}

void ReemitState::ReindentBlock(std::string_view text) {
  std::vector<std::string_view> lines;
  // A text ending in a line break yields a last empty entry, so the break survives when the lines
  // are joined again.
  for (size_t start = 0;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  size_t common = 0;
  bool have_common = false;
  // The first line is left out because its lead says nothing about how the rest was indented.
  // Leads of 6, 8 and 6 give 6, so those lines keep 0, 2 and 0 blanks beyond the new indentation
  // and the block keeps its shape.
  for (size_t j = 1; j < lines.size(); ++j) {
    if (IsBlankLine(lines[j])) continue;
    const size_t lead = LeadBlanks(lines[j]);
    if (!have_common || lead < common) common = lead;
    have_common = true;
  }
  if (!AtStart) {
    Output->WriteByte('\n');
    for (int64_t k = 0; k < PendingBlankLines; ++k) Output->WriteByte('\n');
    PendingBlankLines = 0;
  }
  const std::string indent = Indentation(Depth);
  for (size_t j = 0; j < lines.size(); ++j) {
    if (j > 0) Output->WriteByte('\n');
    std::string_view line = lines[j];
    // A blank line gets neither indentation nor its old blanks, only the break before it.
    if (IsBlankLine(line)) continue;
    if (j > 0 && common > 0) line.remove_prefix(std::min(common, LeadBlanks(line)));
    Output->Write(indent);
    Output->Write(line);
  }
  AtStart = false;
  LastInline = false;
}

std::string Reemit(std::span<const HtmlSegment> segments, FormatState& state,
                   FormatSettings& settings) {
  // The order matters: the tab width falls back to the indent size, so that has to be settled
  // first. With both at 0, both become 4.
  if (settings.IndentSize <= 0) settings.IndentSize = 4;
  if (settings.TabWidth <= 0) settings.TabWidth = settings.IndentSize;
  std::string result;
  {
    ReemitState r(state, settings);
    r.ReemitLoop(segments);
    // The text is copied out before the scope ends, because the destructor hands the buffer back
    // to the pool.
    result = r.TakeOutput();
  }
  if (state.LanguageSpans != nullptr) {
    // Sorts the whole list, entries that were in it before this pass included. Entries with the
    // same start may change places, since std::sort is not stable.
    std::sort(state.LanguageSpans->regions.begin(), state.LanguageSpans->regions.end(),
              [](const FormatRegion& a, const FormatRegion& b) { return a.Start < b.Start; });
  }
  return result;
}

}  // namespace phpq::format::php
