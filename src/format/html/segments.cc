/*
 * Cuts and squeezes segment text for the printers. One loop finds the line breaks for all the line
 * builders, and another collapses blanks, which AppendTextLines applies to each piece on its own.
 * Where a text may need no change, the function returns a view of its input and fills the caller's
 * buffer only otherwise, so a result holds only while both the input and that buffer stay as they
 * are.
 */
#include "format/html/segments.h"

#include <cstring>

#include "base/text.h"
#include "format/html/html_texts.h"

namespace phpq::format::html {

namespace {

constexpr bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// Calls piece(text) for each piece between line breaks.
template <class F>
void ForEachLine(std::string_view text, F&& piece) {
  // A text without a break gives one piece, and a break at the end gives an empty last one:
  // "a\r\nb\n" yields "a", "b" and "".
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    piece(text.substr(start, i - start), false);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  piece(text.substr(start), true);
}

// True for "<?xml" and for a "<?" that ends the text, false for "<?=" and for the long PHP tag in
// either letter case.
bool OpensPiece(std::string_view text, size_t i) {
  if (text[i] != '<' || i + 1 >= text.size() || text[i + 1] != '?') return false;
  if (i + 2 < text.size() && text[i + 2] == '=') return false;
  if (i + 5 <= text.size() && base::EqualsAsciiFold(text.substr(i + 2, 3), kPhpLongTagName)) {
    return false;
  }
  return true;
}

}  // namespace

TypedPool<HtmlSegment>& HtmlSegmentListPool() {
  static TypedPool<HtmlSegment>* pool = new TypedPool<HtmlSegment>(512);
  return *pool;
}

bool HasBreak(std::string_view text) {
  return text.find_first_of(kBreakSet) != std::string_view::npos;
}

bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (!base::IsAsciiSpace(c)) return false;
  }
  return true;
}

std::string_view SegmentTextWithIslands(const HtmlSegment& segment, std::string* buf) {
  if (segment.Islands.empty()) return segment.Raw;
  const std::string_view raw = segment.Raw;
  buf->clear();
  size_t copied = 0;
  for (const php::CodeRegion& island : segment.Islands) {
    // Both offsets count from the start of the host, so their difference is a place in Raw: a tag
    // at 100 with an island at 109 gets the code before its byte 9.
    int64_t at = island.HostOffset - segment.Offset;
    // An island the tag scanning misplaced still lands inside the text.
    if (at < 0) at = 0;
    if (at > static_cast<int64_t>(raw.size())) at = static_cast<int64_t>(raw.size());
    if (copied < static_cast<size_t>(at)) {
      buf->append(raw.substr(copied, at - copied));
      copied = static_cast<size_t>(at);
    }
    // Two islands at the same place come out in list order, since copied does not move between
    // them.
    buf->append(island.Text);
  }
  buf->append(raw.substr(copied));
  return *buf;
}

std::string_view CollapseBlanks(std::string_view text, std::string* buf) {
  bool adjacent = false;
  for (size_t i = 1; i < text.size() && !adjacent; ++i) {
    // A lone tab survives only if this test finds nothing: "a\tb" comes back as it is, but "a\tb
    // c" is rebuilt as "a b c".
    adjacent = IsBlankByte(text[i]) && IsBlankByte(text[i - 1]);
  }
  if (!adjacent) return text;
  buf->clear();
  buf->reserve(text.size());
  bool in_piece = false;
  bool after_blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_piece) {
      buf->push_back(c);
      if (c == '?' && i + 1 < text.size() && text[i + 1] == '>') {
        buf->push_back('>');
        ++i;
        in_piece = false;
      }
    } else if (c == '<' && OpensPiece(text, i)) {
      buf->push_back(c);
      // Blanks before the piece must not swallow the one that follows its "?>".
      after_blank = false;
      in_piece = true;
    } else if (IsBlankByte(c)) {
      if (!after_blank) buf->push_back(' ');
      after_blank = true;
    } else {
      buf->push_back(c);
      after_blank = false;
    }
  }
  return *buf;
}

void AppendTextLines(std::vector<std::string>& lines, std::string_view text) {
  if (lines.empty()) lines.emplace_back();
  std::string buf;
  bool first = true;
  ForEachLine(text, [&](std::string_view piece, bool) {
    // The first piece continues the last line, so consecutive calls can build up one line.
    if (!first) lines.emplace_back();
    first = false;
    lines.back().append(CollapseBlanks(piece, &buf));
  });
}

void AppendVerbatimLines(std::vector<std::string>& lines, std::vector<bool>& verbatim,
                         std::string_view text) {
  if (lines.empty()) lines.emplace_back();
  bool first = true;
  ForEachLine(text, [&](std::string_view piece, bool) {
    if (!first) {
      lines.emplace_back();
      // The list may lag behind lines, because AppendTextLines adds lines without touching it; the
      // gap is filled with false.
      if (verbatim.size() < lines.size()) verbatim.resize(lines.size());
      verbatim[lines.size() - 1] = true;
    }
    first = false;
    lines.back().append(piece);
  });
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(4);
  ForEachLine(text, [&](std::string_view piece, bool) { lines.emplace_back(piece); });
  return lines;
}

std::vector<std::string> SplitSingleLine(std::vector<std::string> lines) {
  if (lines.size() != 1 || !HasBreak(lines[0])) return lines;
  std::vector<std::string> split = SplitLines(lines[0]);
  for (size_t i = 1; i < split.size(); ++i) {
    // The trimmed view points into split[i] itself, so a new string is built before the old one is
    // replaced.
    split[i] = std::string(base::TrimLeftBytes(split[i], kTrimSet));
  }
  return split;
}

}  // namespace phpq::format::html
