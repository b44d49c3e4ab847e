#pragma once

// Line edits between a document's text and its formatted text: a line diff
// limited to a range of lines (range formatting), the one edit spanning all
// changed lines (on-type formatting), and the whole replacement when a
// range's formatting changes lines outside it. Lines end as the protocol
// counts them ("\n", "\r\n" or a lone "\r"), so edits line up with the
// editor's lines whatever the document's breaks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace phpq::format::php {

struct FormatEdit {
  int64_t FromLine = 0;
  // Lines FromLine to ToLine - 1 are replaced with their breaks; -1 marks a
  // replacement of the whole document (FromLine 0, NewText the new text).
  int64_t ToLine = 0;
  // The replacing lines, each with its line break.
  std::string NewText;
  bool operator==(const FormatEdit&) const = default;
};

// One line: its text without its break, and the break ("" for a last line
// without one).
struct TextLine {
  std::string_view text;
  std::string_view brk;
};

// The lines of a text: the break at the very end ends the last line and
// opens none; an empty text has none.
std::vector<TextLine> SplitLines(std::string_view text);

// Spaces and tabs outside quoted strings dropped (a backslash in a string
// escapes the next byte); trailing carriage returns removed first.
std::string StripSpacingOutsideStrings(std::string_view line);
// The text after its first line when that line is blank; a blank text
// without a line feed becomes empty; else the text unchanged.
std::string DropLeadingBlankLine(std::string_view text);

// The single whole replacement when the line counts differ or a line
// outside [first, last] changed; else DiffToEdits.
std::vector<FormatEdit> ComputeEdits(std::string_view old_text, std::string_view new_text,
                                     int64_t first, int64_t last);
// The line diff of the two texts, edits only for differences starting in
// [first, last] (from 0, both included).
std::vector<FormatEdit> DiffToEdits(std::string_view old_text, std::string_view new_text,
                                    int64_t first, int64_t last);
// One edit from the first to the last changed line; the whole replacement
// when the line counts differ; none when only line breaks differ.
std::vector<FormatEdit> ChangedLineEdits(std::string_view old_text, std::string_view new_text);

// The line helpers, exposed for tests. Past the end a line reads as empty.
int64_t NextNonBlankLine(const std::vector<TextLine>& lines, int64_t index);
int64_t PrevNonBlankLine(const std::vector<TextLine>& lines, int64_t index);
bool ChangedOutsideRange(const std::vector<TextLine>& old_lines,
                         const std::vector<TextLine>& new_lines, int64_t first, int64_t last);

// The nearest loosely equal pair within 128 lines of (i0, j0), the pair
// itself left out; found false when there is none.
struct LineMatch {
  int64_t old_line = 0;
  int64_t new_line = 0;
  bool found = false;
};
LineMatch FindNearestMatch(std::string_view old_text, std::string_view new_text, int64_t i0,
                           int64_t j0);

}  // namespace phpq::format::php
