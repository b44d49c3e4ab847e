#pragma once

// The HTML formatter builds no tree: a document's host text is one flat list
// of segments, walked by index. These are the text operations the printers
// share.

#include <string>
#include <string_view>
#include <vector>

#include "format/html/html_token.h"
#include "format/textbuf/pools.h"

namespace phpq::format::html {

// Segment lists of whole documents: made for 512 segments, kept up to 65536.
TypedPool<HtmlSegment>& HtmlSegmentListPool();

// Whether text holds a character of kBreakSet.
bool HasBreak(std::string_view text);
// Whether nothing but ASCII white space is in text (U+00A0 is content).
bool IsBlankText(std::string_view text);

// The segment's Raw with its islands' code put back where they stood; Raw
// itself when it has none, else a view of *buf.
std::string_view SegmentTextWithIslands(const HtmlSegment& segment, std::string* buf);

// Runs of blanks and tabs become one space, except inside a "<?" ... "?>"
// piece that is no PHP opening tag. The text itself when no two blanks are
// adjacent, else a view of *buf.
std::string_view CollapseBlanks(std::string_view text, std::string* buf);

// Appends text to the last of lines (never empty), starting a new line at
// every line break; each piece collapsed.
void AppendTextLines(std::vector<std::string>& lines, std::string_view text);
// The same with the pieces as they stand; every line added for a break is
// marked in verbatim (grown with lines as needed).
void AppendVerbatimLines(std::vector<std::string>& lines, std::vector<bool>& verbatim,
                         std::string_view text);

// The pieces between line breaks ("\n", "\r" and "\r\n" one break each).
std::vector<std::string> SplitLines(std::string_view text);
// One line holding breaks is split, kTrimSet removed from the left of every
// line but the first; any other list comes back as it is.
std::vector<std::string> SplitSingleLine(std::vector<std::string> lines);

}  // namespace phpq::format::html
