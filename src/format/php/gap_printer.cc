/*
 * Prints the source between two printed nodes, splitting it at PHP tags into host text and code.
 * PrintGap walks the gap, switches state.InPhp at each tag it accepts, and records every island it
 * opens as a region that ties a code offset to a host offset. An island left open at the end of
 * the gap is completed by a later call that meets its closing tag, so gaps have to be printed in
 * source order with one state. PrintPhpGap handles the PHP pieces, which hold comments and line
 * breaks, and decides whether a comment stays on the line of the code before it.
 */
#include "format/php/gap_printer.h"

#include <string>

#include "base/text.h"
#include "format/php/comments.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// False for an empty buffer, so callers that need a line in progress test the length as well.
bool EndsWith(const TextBuffer& b, char c) { return b.Len() > 0 && b.Bytes().back() == c; }

// Needs a buffer that is not empty; the callers have just checked its last byte.
void DropLast(TextBuffer& b) { b.Truncate(static_cast<int64_t>(b.Len()) - 1); }

// Whether the source line holding `at` has anything but blanks before it.
bool CodeBeforeOnLine(std::string_view source, size_t at) {
  // Scans back to the line break or the start of the source: "} ?>" has code before the tag, "
  // ?>" has none.
  for (size_t i = at; i > 0; --i) {
    const char c = source[i - 1];
    if (IsLineBreak(c)) return false;
    if (!base::IsBlank(c)) return true;
  }
  return false;
}

void WriteIndentUnits(FormatState& state, int64_t levels) {
  for (int64_t i = 0; i < levels; ++i) state.CodeBuffer->Write(state.IndentUnit);
}

// The closing tag of an island, at `tag` in the source: on the code's line
// when the output or the source has code before it there, else on a line
// of its own at `levels`.
void WriteCloseTag(FormatState& state, std::string_view source, size_t tag, int64_t levels) {
  TextBuffer& code = *state.CodeBuffer;
  if (code.Len() > 0 && !EndsWith(code, '\n')) {
    code.Write(kSameLineCloseTag);
  } else if (CodeBeforeOnLine(source, tag)) {
    // The statement printer may have ended the line already, although the source has the tag right
    // behind the code. That one break is taken back so that the tag joins the line again.
    if (EndsWith(code, '\n')) DropLast(code);
    code.Write(kSameLineCloseTag);
  } else {
    WriteIndentUnits(state, levels);
    code.Write(kCloseTag);
  }
}

// Returns end when there are only blanks. Callers test the byte it stops at for a line break, so
// it must not step over one.
size_t SkipBlanks(std::string_view text, size_t i, size_t end) {
  while (i < end && base::IsBlank(text[i])) ++i;
  return i;
}

}  // namespace

int64_t IslandNetDelta(std::string_view code) { return BraceBalance(code); }

void PrintGap(FormatState& state, std::string_view source, int64_t from, int64_t to,
              std::string_view indent) {
  const size_t end = static_cast<size_t>(ClampOffset(to, source.size()));
  // Everything before piece has been printed, and cursor scans ahead of it. A gap that is empty or
  // reversed after clamping prints nothing.
  size_t piece = static_cast<size_t>(ClampOffset(from, source.size()));
  if (piece >= end) return;
  TextBuffer& code = *state.CodeBuffer;
  TextBuffer& host = *state.HostBuffer;
  // Each piece is scanned once for its strings and comments.
  std::string_view text = source.substr(piece, end - piece);
  CommentOrStringWalk walk(text);
  size_t cursor = piece;
  // The walk's offsets count from piece, so piece, text and walk have to change together;
  // otherwise inside would ask about the wrong byte.
  auto restart = [&](size_t at) {
    piece = cursor = at;
    text = source.substr(piece, end - piece);
    walk = CommentOrStringWalk(text);
  };
  // Host text has no PHP strings, so the walk counts only in PHP; an apostrophe in markup must not
  // hide the tag after it.
  auto inside = [&](size_t at) {
    return state.InPhp && walk.InsideAt(static_cast<int64_t>(at - piece));
  };
  for (;;) {
    if (cursor >= end) {
      // The remainder goes to the side that is active at the end of the gap.
      if (piece < end) {
        if (state.InPhp) {
          PrintPhpGap(state, source.substr(piece, end - piece), indent);
        } else {
          host.Write(source.substr(piece, end - piece));
        }
      }
      return;
    }
    const char c = source[cursor];
    if (c == '<') {
      const OpenTag tag = OpenTagAt(text, static_cast<int64_t>(cursor - piece));
      if (tag.kind != OpenTagKind::kNone && !inside(cursor)) {
        host.Write(source.substr(piece, cursor - piece));
        // Both offsets are taken before the tag is written: the island's code begins with its tag,
        // and its place in the host is right behind the markup just copied.
        const int64_t host_start = static_cast<int64_t>(host.Len());
        const int64_t code_start = static_cast<int64_t>(code.Len());
        cursor += static_cast<size_t>(tag.length);
        state.InPhp = true;
        if (tag.kind == OpenTagKind::kEcho) {
          code.Write(kEchoTag);
          cursor = SkipBlanks(source, cursor, end);
        } else {
          code.Write(kLongTag);
          const size_t next = SkipBlanks(source, cursor, end);
          if (next < end && IsLineBreak(source[next])) {
            code.WriteByte('\n');
            state.AfterOpenTag = false;
            // Every blank line after the opening tag is kept.
            size_t run = next + 1;
            // Each break byte counts, so CR LF would count twice; FormatText has turned it into
            // "\n" by now. For "<?php\n\n$x" two breaks are written and the cursor stops at "$x".
            while (run < end && IsLineBreak(source[run])) {
              code.WriteByte('\n');
              ++run;
            }
            cursor = SkipBlanks(source, run, end);
          } else if (next < end) {
            cursor = next;
            // PrintPhpGap writes the blank before a block comment itself. It recognises the tag by
            // the buffer ending in the long tag, which a blank written here would prevent.
            if (source.substr(cursor, kBlockCommentOpener.size()) != kBlockCommentOpener) {
              code.WriteByte(' ');
            }
            state.AfterOpenTag = true;
          } else {
            cursor = next;
            // The gap ends at the tag, so the next printed node goes on the same line after this
            // blank.
            code.WriteByte(' ');
            state.AfterOpenTag = true;
          }
        }
        const std::string_view rest = source.substr(cursor, end - cursor);
        const int64_t close = FindCloseTag(rest);
        if (close < 0) {
          PrintPhpGap(state, rest, indent);
          // The region has no end yet; CloseLastIsland is called once the closing tag turns up.
          CodeRegion region = NewGapIslandRegion();
          region.CodeStart = code_start;
          region.HostOffset = host_start;
          region.BaseLevel = state.IndentLevel;
          state.Regions.push_back(std::move(region));
          return;
        }
        // An island that opens and closes inside this gap.
        const std::string_view island =
            base::TrimRightBytes(rest.substr(0, static_cast<size_t>(close)), kBlankSet);
        // The island's code is copied as written, apart from the blanks before its closing tag.
        code.Write(island);
        const int64_t delta = IslandNetDelta(island);
        const size_t tag_at = cursor + static_cast<size_t>(close);
        // The tag stands at the level the island's own braces lead to. At level 0 with a delta of
        // -1 the sum is -1, which is raised to 0.
        const int64_t levels = state.IndentLevel + delta;
        WriteCloseTag(state, source, tag_at, levels < 0 ? 0 : levels);
        CodeRegion region = NewClosedIslandRegion();
        region.CodeStart = code_start;
        // Read after the closing tag is written, so the region includes it.
        region.CodeEnd = static_cast<int64_t>(code.Len());
        region.HostOffset = host_start;
        region.BaseLevel = state.IndentLevel;
        region.NetDelta = delta;
        state.Regions.push_back(std::move(region));
        state.InPhp = false;
        restart(tag_at + kCloseTag.size());
        continue;
      }
    } else if (c == '?' && state.InPhp && cursor + 1 < end && source[cursor + 1] == '>' &&
               !inside(cursor)) {
      // Outside PHP a "?>" is host text. Inside, what stands before it in
      // the gap is PHP (comments, line breaks) and stays in the code.
      if (cursor > piece) PrintPhpGap(state, source.substr(piece, cursor - piece), indent);
      WriteCloseTag(state, source, cursor, state.IndentLevel);
      state.InPhp = false;
      state.CloseLastIsland();
      restart(cursor + kCloseTag.size());
      continue;
    }
    ++cursor;
  }
}

// A comment that follows code on its line is written there first, and the rest is handled by a
// second call. Other comments are reformatted onto lines of their own, or copied if that is not
// possible; a gap without comments yields only line breaks.
void PrintPhpGap(FormatState& state, std::string_view gap_text, std::string_view indent) {
  TextBuffer& code = *state.CodeBuffer;
  const bool at_line_start = EndsWith(code, '\n');
  const std::string_view text = base::TrimLeftBytes(gap_text, kBlankSet);
  bool trailing = false;
  if (!at_line_start) {
    if (text.substr(0, kLineCommentOpener.size()) == kLineCommentOpener ||
        text.substr(0, kHashCommentOpener.size()) == kHashCommentOpener) {
      trailing = true;
    } else if (text.substr(0, kBlockCommentOpener.size()) == kBlockCommentOpener) {
      const size_t closer = text.find(kBlockCommentCloser);
      const size_t lf = text.find('\n');
      trailing = closer != std::string_view::npos && (lf == std::string_view::npos || closer < lf);
    }
  }
  if (trailing) {
    // Zero stands for the whole text, used when no line break ends the comment.
    size_t comment_end = 0;
    if (text.substr(0, kBlockCommentOpener.size()) == kBlockCommentOpener) {
      const size_t closer = text.find(kBlockCommentCloser);
      comment_end = closer == std::string_view::npos ? 0 : closer + kBlockCommentCloser.size();
      // Further comments on the same line trail the code too: split off,
      // they would start a line of their own, and print differently again.
      while (comment_end > 0) {
        const size_t next = SkipBlanks(text, comment_end, text.size());
        const std::string_view rest = text.substr(next);
        if (rest.substr(0, kLineCommentOpener.size()) == kLineCommentOpener ||
            rest.substr(0, kHashCommentOpener.size()) == kHashCommentOpener) {
          const size_t lf = text.find('\n', next);
          comment_end = lf == std::string_view::npos ? 0 : lf;
          break;
        }
        if (rest.substr(0, kBlockCommentOpener.size()) != kBlockCommentOpener) break;
        const size_t close = rest.find(kBlockCommentCloser);
        const size_t lf = rest.find('\n');
        // A further block comment that runs over a line break is left for the rest.
        if (close == std::string_view::npos || (lf != std::string_view::npos && lf < close)) break;
        comment_end = next + close + kBlockCommentCloser.size();
      }
    } else {
      const size_t lf = text.find('\n');
      comment_end = lf == std::string_view::npos ? 0 : lf;
    }
    const std::string_view comment =
        base::TrimAsciiSpace(comment_end == 0 ? text : text.substr(0, comment_end));
    if (code.Len() > 0 && !EndsWith(code, '\n')) {
      // One blank at most is dropped and one is written, so a blank that already follows the tag
      // or the code is not doubled.
      if (EndsWith(code, ' ')) DropLast(code);
      code.WriteByte(' ');
      code.Write(comment);
    } else if (code.Len() == 0) {
      state.WriteIndentation();
      code.Write(comment);
    }
    // The break is needed after a line comment, which would otherwise swallow the code that
    // follows.
    code.WriteByte('\n');
    state.AfterOpenTag = false;  // the comment ended the tag's line
    if (comment_end == 0 || comment_end >= text.size()) return;
    // The rest starts at the beginning of a line.
    PrintPhpGap(state, text.substr(comment_end), indent);
    return;
  }
  const CommentLines reformatted = ReformatComments(gap_text, indent);
  if (reformatted.ok) {
    const std::string_view out = code.Bytes();
    // The size test keeps the subtraction from wrapping around, as the long tag has five bytes.
    // The view into the buffer is read before the writes below change it.
    const bool after_tag = out.size() > 4 && out.substr(out.size() - kLongTag.size()) == kLongTag;
    const bool inline_open =
        after_tag && !reformatted.lines.empty() &&
        std::string_view(reformatted.lines.front()).substr(0, kBlockCommentOpener.size()) ==
            kBlockCommentOpener;
    for (size_t i = 0; i < reformatted.lines.size(); ++i) {
      const std::string& line = reformatted.lines[i];
      if (i > 0) {
        code.WriteByte('\n');
      } else if (inline_open) {
        // A block comment that followed the opening tag stays on the tag's line.
        code.WriteByte(' ');
      } else if (code.Len() > 0 && !EndsWith(code, '\n')) {
        code.WriteByte('\n');
      }
      code.Write(line);
    }
    if (inline_open) {
      // The next statement goes on on the comment's last line, unless it
      // stood on a line of its own.
      const std::string_view tail = base::TrimRightBytes(gap_text, kBlankSet);
      if (!tail.empty() && tail.back() == '\n') {
        if (!EndsWith(code, '\n')) code.WriteByte('\n');
      } else if (!EndsWith(code, ' ') && !EndsWith(code, '\n')) {
        code.WriteByte(' ');
      }
    } else {
      code.WriteByte('\n');
    }
  } else if (!base::TrimAsciiSpace(gap_text).empty()) {
    // Comments laid out in a way the reformatting does not take (a block
    // comment opened after another on one line): kept as written.
    if (code.Len() > 0 && !EndsWith(code, '\n') && !EndsWith(code, ' ')) code.WriteByte(' ');
    code.Write(base::TrimRightBytes(text, kBlankSet));
  } else {
    // A gap of blanks alone has no breaks and writes nothing.
    int64_t breaks = 0;
    for (char ch : gap_text) breaks += ch == '\n';
    if ((code.Len() == 0 || !EndsWith(code, '\n')) && breaks > 0) {
      code.WriteByte('\n');
      --breaks;
    }
    // At the start of a line the first break counts as written already, so a gap with three breaks
    // adds two, which leaves two blank lines.
    for (int64_t i = 1; i < breaks; ++i) code.WriteByte('\n');
  }
  // A line ended here: what follows writes its own indentation.
  if (EndsWith(code, '\n')) state.AfterOpenTag = false;
}

}  // namespace phpq::format::php
