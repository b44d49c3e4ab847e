/*
 * Cuts text into lines and measures and trims them for the post-pass steps. Nothing here copies
 * text: lines and trimmed pieces are views into the caller's buffer, which has to outlive them.
 * Two notions of blank are kept apart, the space-and-tab trim set for indentation and padding, and
 * ASCII white space for whole-line tests.
 */
#include "format/postpass/line_frame.h"

#include "base/text.h"
#include "base/utf8.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format {

// "a\nb\n" gives "a" at 0, "b" at 2 and "" at 4; empty text gives one empty line. A "\r" before
// the break stays in the line.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back({text.substr(start), static_cast<int64_t>(start)});
      return lines;
    }
    lines.push_back({text.substr(start, nl - start), static_cast<int64_t>(start)});
    start = nl + 1;
  }
}

bool IsZeroWidthMark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
         (cp >= 0x2060 && cp <= 0x206F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Tabs and wide characters count as one column each, and a letter followed by U+0301 counts as one
// in total.
int64_t DisplayWidth(std::string_view text) {
  int64_t width = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++width;
      ++i;
      continue;
    }
    size_t length = 1;
    const char32_t cp = base::DecodeRune(text.substr(i), &length);
    if (!IsZeroWidthMark(cp)) ++width;
    i += length;
  }
  return width;
}

bool IsTrimByte(char c) { return kTrimSet.find(c) != std::string_view::npos; }

std::string_view Indentation(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && IsTrimByte(line[n])) ++n;
  return line.substr(0, n);
}

std::string_view TrimRightSet(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsTrimByte(text[n - 1])) --n;
  return text.substr(0, n);
}

std::string_view TrimLeftSet(std::string_view text) {
  return text.substr(Indentation(text).size());
}

// Empty text counts as blank.
bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (!base::IsAsciiSpace(c)) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) { return base::TrimAsciiSpace(text); }

}  // namespace phpq::format
