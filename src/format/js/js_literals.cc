/*
 * Rewrites or inspects the text of one token at a time, keeping no state between calls. Comment
 * re-indentation converts old and new indentation into steps and shifts the later lines by the
 * difference. Template spacing walks the literal and, at each substitution opener, asks a small
 * character scanner where the substitution closes, then rewrites what lies between. The island
 * test looks at the first word after the long tag. Unclosed input is not an error: the scanner
 * answers -1 and the caller copies the rest as it stands.
 */
#include "format/js/js_literals.h"

#include <algorithm>

#include "base/text.h"
#include "format/js/js_lines.h"
#include "format/js/js_texts.h"
#include "format/textbuf/pools.h"

namespace phpq::format::js {
namespace {

using base::IsBlank;

// Tells a regular expression from a division by the last significant character: after "(" or "=" a
// slash opens an expression, after ")" or a letter it divides. '\0' means nothing came before,
// which also allows an expression.
bool RegExpMayFollow(char p) {
  return p == '\0' || std::string_view("!%&(*+,-:;<=>?[{|").find(p) != std::string_view::npos;
}

}  // namespace

bool IsClosedBlockComment(std::string_view text) {
  const size_t o = text.find(kBlockCommentOpen);
  return o != std::string_view::npos &&
         text.find(kBlockCommentClose, o + kBlockCommentOpen.size()) != std::string_view::npos;
}

std::string ReindentBlockComment(std::string_view text, std::string_view old_indent,
                                 std::string_view new_indent, std::string_view unit) {
  const int64_t a = IndentWidth(old_indent, unit);
  const int64_t b = IndentWidth(new_indent, unit);
  std::string out;
  out.reserve(text.size() + 64);
  size_t start = 0;
  bool first = true;
  for (;;) {
    const size_t e = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, e - start);
    if (!first) out += '\n';
    const bool white = line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
    // The first line gets no indentation here because the caller has already written it; lines of
    // blanks are copied unchanged.
    if (first || white) {
      out += line;
    } else {
      size_t j = 0;
      while (j < line.size() && IsBlank(line[j])) ++j;
      const std::string_view content = line.substr(j);
      int64_t f = 0;
      size_t whole = 0;
      if (!unit.empty()) {
        // Counts whole units only. With a unit of four blanks, six leading blanks give f = 1 and
        // whole = 4, and the other two are written back after the new steps.
        while (whole + unit.size() <= j && line.substr(whole, unit.size()) == unit) {
          whole += unit.size();
          ++f;
        }
      }
      // With a = 1 and b = 3, a line at two steps goes to 2 + 3 - 1 = 4. Moving left stops at zero
      // instead of going negative.
      const int64_t steps =
          content.starts_with(kBlockCommentClose) ? b : std::max<int64_t>(f + b - a, 0);
      for (int64_t k = 0; k < steps; ++k) out += unit;
      if (!content.starts_with(kBlockCommentClose)) out += line.substr(whole, j - whole);
      out += content;
    }
    first = false;
    if (e >= text.size()) break;
    start = e + 1;
  }
  return out;
}

// Scans as code from `pos` with one brace already open, so braces inside strings, comments and
// regular expressions are not counted. For "a + {b: 1}.b}" the first "}" lowers the depth from 2
// to 1 and the last one is returned.
int64_t FindSubstitutionEnd(std::string_view text, int64_t pos) {
  enum Mode { kCode, kLineComment, kBlockComment, kString, kTemplate, kRegExp };
  Mode mode = kCode;
  char quote = 0;
  char p = 0;  // the last significant character; 0 for none
  int64_t depth = 1;
  const int64_t n = static_cast<int64_t>(text.size());
  for (int64_t i = std::max<int64_t>(pos, 0); i < n; ++i) {
    const char c = text[i];
    switch (mode) {
      case kCode:
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
          mode = kLineComment;
          ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
          mode = kBlockComment;
          ++i;
        } else if (c == '/') {
          if (RegExpMayFollow(p)) {
            mode = kRegExp;
          } else {
            p = c;
          }
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        } else if (c == '"' || c == '\'') {
          p = c;
          quote = c;
          mode = kString;
        } else if (c == '`') {
          p = c;
          mode = kTemplate;
        } else if (c == '{') {
          ++depth;
          p = c;
        } else if (c == '}') {
          if (depth == 1) return i;
          --depth;
          p = c;
        } else {
          p = c;
        }
        break;
      case kLineComment:
        if (c == '\n') mode = kCode;
        break;
      case kBlockComment:
        if (c == '*' && i + 1 < n && text[i + 1] == '/') {
          mode = kCode;
          ++i;
        }
        break;
      case kString:
        if (c == '\\') {
          ++i;
        } else if (c == quote) {
          mode = kCode;
          p = c;
        }
        break;
      case kTemplate:
        if (c == '\\') {
          ++i;
        } else if (c == '`') {
          mode = kCode;
          p = c;
        } else if (c == '$' && i + 1 < n && text[i + 1] == '{') {
          ++depth;
          p = '{';
          ++i;
        }
        break;
      case kRegExp:
        if (c == '\\') {
          ++i;
        } else if (c == '[') {
          // A "/" inside a character class does not end the expression, so the class is skipped as
          // a whole, escapes included.
          for (++i; i < n && text[i] != ']'; ++i) {
            if (text[i] == '\\') ++i;
          }
        } else if (c == '/') {
          mode = kCode;
          p = c;
        }
        break;
    }
  }
  return -1;
}

std::string SpaceTemplateSubstitutions(std::string_view text) {
  if (text.find(kSubstitutionOpen) == std::string_view::npos) return std::string(text);
  BufferPool::Lease buf = DefaultBufferPool().Take();
  buf->Reset();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '$' || i + 1 >= n || text[i + 1] != '{') {
      buf->WriteByte(text[i]);
      continue;
    }
    buf->Write(kSubstitutionOpen);
    const int64_t k = FindSubstitutionEnd(text, static_cast<int64_t>(i + 2));
    // Without a closing brace the rest is copied untouched, since its extent is unknown.
    if (k < 0) {
      buf->Write(text.substr(i + 2));
      return std::string(buf->Bytes());
    }
    const std::string_view inner = text.substr(i + 2, static_cast<size_t>(k) - (i + 2));
    if (inner.find_first_of(kSubstitutionKeep) == std::string_view::npos) {
      const size_t b = inner.find_first_not_of(kSubstitutionTrim);
      if (b != std::string_view::npos) {
        const size_t e = inner.find_last_not_of(kSubstitutionTrim);
        buf->WriteByte(' ');
        buf->Write(inner.substr(b, e - b + 1));
        buf->WriteByte(' ');
      }
    } else {
      buf->Write(inner);
    }
    buf->WriteByte('}');
    // Resumes on the closing brace just written; the loop's own increment steps past it.
    i = static_cast<size_t>(k);
  }
  return std::string(buf->Bytes());
}

bool IsStatementRegion(std::string_view bytes) {
  if (!bytes.starts_with(kIslandLongOpen)) return false;
  std::string_view rest = bytes.substr(kIslandLongOpen.size());
  const size_t b = rest.find_first_not_of(kIslandBlanks);
  if (b == std::string_view::npos) return false;
  rest = rest.substr(b);
  // Searching from index 1 keeps the word at least one character long, even when it starts with a
  // word-ending character.
  const size_t e = rest.find_first_of(kIslandWordEnd, 1);
  const std::string_view word = rest.substr(0, e == std::string_view::npos ? rest.size() : e);
  // Upper-case ASCII letters of the word are folded before the comparison but those of the list
  // are not, so entries of kIslandOutputWords must be lower case to match.
  return !std::any_of(kIslandOutputWords.begin(), kIslandOutputWords.end(),
                      [&](std::string_view w) {
                        if (w.size() != word.size()) return false;
                        for (size_t i = 0; i < w.size(); ++i) {
                          char c = word[i];
                          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                          if (c != w[i]) return false;
                        }
                        return true;
                      });
}

}  // namespace phpq::format::js
