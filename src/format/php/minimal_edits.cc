/*
 * Compares two texts line by line with one cursor in each and turns the differences into line
 * edits. DiffToEdits walks equal lines in step, builds replacements only while the old cursor is
 * inside the range, and elsewhere merely realigns the cursors through NearestMatch. Within the
 * range, FindAnchorLine and FindResumeLine use the unchanged lines around it to decide which new
 * lines belong to it. Comparison has several grades, from Exact through LinesSame to Loose, and
 * the choice of grade decides whether a difference becomes an edit or just a point to realign on.
 * ComputeEdits and ChangedLineEdits fall back to replacing the whole document when line counts
 * differ.
 */
#include "format/php/minimal_edits.h"

#include <algorithm>
#include <optional>

#include "format/php/php_texts.h"

namespace phpq::format::php {
namespace {

// How far a re-synchronisation looks ahead on each side.
constexpr int64_t kMatchWindow = 128;

std::string_view WithoutTrailingCr(std::string_view s) {
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

bool BlankText(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

std::string_view TrimLeftBlanks(std::string_view s) {
  const size_t at = s.find_first_not_of(kBlankSet);
  return at == std::string_view::npos ? std::string_view() : s.substr(at);
}

// One side of a comparison: its lines and, computed once when first asked,
// each line's text without spacing outside strings.
class Side {
 public:
  // The lines are views into `text`, which must outlive the Side.
  explicit Side(std::string_view text) : lines_(SplitLines(text)), stripped_(lines_.size()) {}

  int64_t size() const { return static_cast<int64_t>(lines_.size()); }
  const std::vector<TextLine>& lines() const { return lines_; }
  // An index outside the text reads as an empty line, so the diff can let one cursor run past its
  // end while the other still has lines. Such a line also equals a blank one.
  std::string_view operator[](int64_t i) const {
    return i >= 0 && i < size() ? lines_[static_cast<size_t>(i)].text : std::string_view();
  }
  // The line with its break; a last line without one gets none.
  std::string_view WithBreak(int64_t i) const {
    if (i < 0 || i >= size()) return {};
    const TextLine& l = lines_[static_cast<size_t>(i)];
    // Joins text and break into one view without copying. This relies on SplitLines cutting both
    // from the same buffer, with the break directly after the text.
    return std::string_view(l.text.data(), l.text.size() + l.brk.size());
  }
  // Not const because it fills the cache, which is why Loose and NearestMatch take their sides by
  // mutable reference.
  const std::string& Stripped(int64_t i) {
    static const std::string kEmpty;
    if (i < 0 || i >= size()) return kEmpty;
    std::optional<std::string>& s = stripped_[static_cast<size_t>(i)];
    if (!s) s = StripSpacingOutsideStrings(lines_[static_cast<size_t>(i)].text);
    return *s;
  }

 private:
  // Must stay declared before `stripped_`, whose initializer reads the size of `lines_`.
  std::vector<TextLine> lines_;
  std::vector<std::optional<std::string>> stripped_;
};

bool Exact(std::string_view a, std::string_view b) {
  return WithoutTrailingCr(a) == WithoutTrailingCr(b);
}
bool Blank(std::string_view a) { return BlankText(WithoutTrailingCr(a)); }
// Two blank lines are the same even when their spacing differs, whereas Exact tells "" from "  ".
bool LinesSame(std::string_view a, std::string_view b) {
  return Exact(a, b) || (Blank(a) && Blank(b));
}
bool LinesSameIgnoringIndent(std::string_view a, std::string_view b) {
  if (LinesSame(a, b)) return true;
  const std::string_view x = TrimLeftBlanks(WithoutTrailingCr(a));
  return !x.empty() && x == TrimLeftBlanks(WithoutTrailingCr(b));
}
// The cached stripped text is compared last, after the cheaper tests. It is what makes `$a=1;`
// match `$a = 1;`.
bool Loose(Side& a, int64_t i, Side& b, int64_t j) {
  return LinesSameIgnoringIndent(a[i], b[j]) || a.Stripped(i) == b.Stripped(j);
}

int64_t NextNonBlank(const Side& s, int64_t index) {
  for (int64_t i = std::max<int64_t>(index, 0); i < s.size(); ++i) {
    if (!Blank(s[i])) return i;
  }
  return -1;
}
int64_t PrevNonBlank(const Side& s, int64_t index) {
  for (int64_t i = std::min(index, s.size() - 1); i >= 0; --i) {
    if (!Blank(s[i])) return i;
  }
  return -1;
}

struct Found {
  int64_t at = 0;
  bool found = false;
};

// The new line after the nearest non-blank old line above the range that
// the new text holds at or above b. A range start past the old lines is
// clamped to the last one.
Found FindAnchorLine(const Side& a, const Side& b, int64_t f, int64_t cursor) {
  const int64_t m = b.size();
  if (m == 0) return {cursor, false};
  const int64_t top = std::min(cursor, m - 1);
  // Old lines are tried from the range upwards and, for each, new lines from the cursor upwards,
  // so the closest old line with any counterpart wins. The result may be the new line count when
  // the match is the last line, so the caller checks for that.
  for (int64_t k = PrevNonBlank(a, std::min(f - 1, a.size() - 1)); k >= 0;
       k = PrevNonBlank(a, k - 1)) {
    for (int64_t x = top; x >= 0; --x) {
      if (LinesSame(a[k], b[x])) return {x + 1, true};
    }
  }
  return {cursor, false};
}

// Where the new text takes up again the old text after the range: the first
// new line at or after the cursor equal to the first non-blank old line
// after the range, whose next non-blank line also matches the old one's.
Found FindResumeLine(const Side& a, const Side& b, int64_t t, int64_t cursor) {
  const int64_t m = b.size();
  const int64_t c = NextNonBlank(a, t + 1);
  // With nothing but blanks after the range, all remaining new lines belong to it.
  if (c < 0) return {m, true};
  const int64_t d = NextNonBlank(a, c + 1);
  for (int64_t k = std::max<int64_t>(cursor, 0); k < m; ++k) {
    if (!LinesSame(b[k], a[c])) continue;
    // The second line guards against common lines such as `}`: if the old text goes on with `}`
    // and `return;`, a `}` in the new text followed by something else is passed over. When no
    // second old line exists, the first match is enough.
    if (d >= 0) {
      const int64_t e = NextNonBlank(b, k + 1);
      if (e < 0 || !LinesSame(b[e], a[d])) continue;
    }
    return {k, true};
  }
  return {m, false};
}

LineMatch NearestMatch(Side& a, Side& b, int64_t i0, int64_t j0) {
  LineMatch best;
  // One more than the largest possible distance, 128 + 128, so the first match found is always
  // taken.
  int64_t best_distance = 2 * kMatchWindow + 1;
  const int64_t i_end = std::min(i0 + kMatchWindow, a.size() - 1);
  const int64_t j_end = std::min(j0 + kMatchWindow, b.size() - 1);
  for (int64_t i = i0; i <= i_end; ++i) {
    for (int64_t j = j0; j <= j_end; ++j) {
      if (i == i0 && j == j0) continue;
      if (!Loose(a, i, b, j)) continue;
      const int64_t distance = (i - i0) + (j - j0);
      // Being strict, it leaves a tie to the pair with the smaller old line: (i0, j0 + 2) is kept
      // over (i0 + 2, j0).
      if (distance < best_distance) {
        best = {i, j, true};
        best_distance = distance;
      }
      // Later new lines for this old line can only be further away.
      break;
    }
  }
  return best;
}

bool AnyNonBlank(const Side& s, int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i) {
    if (!Blank(s[i])) return true;
  }
  return false;
}

bool OnlySpacingAndSemicolons(std::string_view s) {
  return s.find_first_not_of(" \t\n\r;") == std::string_view::npos;
}

void AppendLine(std::string& out, const Side& s, int64_t i) { out += s.WithBreak(i); }

// A replacement that does not reach the end of the old text ends with a
// line break, so that the line after it is not joined to it.
void EndWithBreak(std::string& replacement, int64_t to_line, int64_t old_count) {
  if (replacement.empty() || to_line >= old_count) return;
  const char last = replacement.back();
  if (last != '\n' && last != '\r') replacement += '\n';
}

}  // namespace

std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      ++i;
      continue;
    }
    // "\r\n" is taken as one break, so "a\r\nb\rc" gives the lines a, b and c with the breaks
    // "\r\n", "\r" and "".
    const size_t brk = (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    lines.push_back({text.substr(start, i - start), text.substr(i, brk)});
    i += brk;
    start = i;
  }
  if (start < n) lines.push_back({text.substr(start), {}});
  return lines;
}

std::string StripSpacingOutsideStrings(std::string_view line) {
  line = WithoutTrailingCr(line);
  std::string out;
  out.reserve(line.size());
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      out += c;
      // Copies the escaped byte along with the backslash, so that in `'a\' b'` the middle quote
      // does not end the string and the space after it is kept.
      if (c == '\\' && i + 1 < line.size()) {
        out += line[++i];
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == ' ' || c == '\t') continue;
    out += c;
    if (c == '"' || c == '\'') quote = c;
  }
  return out;
}

std::string DropLeadingBlankLine(std::string_view text) {
  const size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return BlankText(text) ? std::string() : std::string(text);
  // With "\r\n" breaks the text before the line feed is "\r", which is blank, so the whole break
  // goes.
  if (BlankText(text.substr(0, lf))) return std::string(text.substr(lf + 1));
  return std::string(text);
}

int64_t NextNonBlankLine(const std::vector<TextLine>& lines, int64_t index) {
  for (int64_t i = std::max<int64_t>(index, 0); i < static_cast<int64_t>(lines.size()); ++i) {
    if (!Blank(lines[static_cast<size_t>(i)].text)) return i;
  }
  return -1;
}

int64_t PrevNonBlankLine(const std::vector<TextLine>& lines, int64_t index) {
  for (int64_t i = std::min<int64_t>(index, static_cast<int64_t>(lines.size()) - 1); i >= 0; --i) {
    if (!Blank(lines[static_cast<size_t>(i)].text)) return i;
  }
  return -1;
}

bool ChangedOutsideRange(const std::vector<TextLine>& a, const std::vector<TextLine>& b,
                         int64_t first, int64_t last) {
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    const int64_t k = static_cast<int64_t>(i);
    // Only line texts are compared; a line whose break alone changed counts as unchanged.
    if ((k < first || k > last) && !Exact(a[i].text, b[i].text)) return true;
  }
  return false;
}

LineMatch FindNearestMatch(std::string_view old_text, std::string_view new_text, int64_t i0,
                           int64_t j0) {
  Side a(old_text), b(new_text);
  return NearestMatch(a, b, i0, j0);
}

std::vector<FormatEdit> ComputeEdits(std::string_view old_text, std::string_view new_text,
                                     int64_t first, int64_t last) {
  // Past this check both texts have the same number of lines and agree outside the range, apart
  // from their breaks.
  if (ChangedOutsideRange(SplitLines(old_text), SplitLines(new_text), first, last)) {
    return {FormatEdit{0, -1, std::string(new_text)}};
  }
  return DiffToEdits(old_text, new_text, first, last);
}

std::vector<FormatEdit> DiffToEdits(std::string_view old_text, std::string_view new_text, int64_t f,
                                    int64_t t) {
  Side A(old_text), B(new_text);
  const int64_t n = A.size(), m = B.size();
  // A range end past the old lines (a client's huge line number) ends at
  // them: the line after the range must be computable.
  t = std::min(t, n);
  std::vector<FormatEdit> edits;
  int64_t a = 0, b = 0;
  while (a < n || b < m) {
    if (Exact(A[a], B[b])) {
      ++a, ++b;
      continue;
    }
    if (f <= a && a <= t) {
      if (a == f) {
        const Found p = FindAnchorLine(A, B, f, b);
        // Moves the new cursor only backwards, to lines that realigning above the range had
        // skipped, and only if the line there loosely matches the first old line of the range.
        if (p.found && p.at < b && p.at < m && Loose(A, f, B, p.at)) b = p.at;
      }
      const Found resume = FindResumeLine(A, B, t, b);
      const int64_t r = resume.at;
      int64_t j = a;
      std::string replacement;
      while (true) {
        if (j >= n && b >= m) break;
        // Past the range, the replacement stops as soon as both sides agree again.
        if (j > a && j > t && Loose(A, j, B, b)) break;
        if (b >= r) {
          j = std::max(j, t + 1);
          break;
        }
        // Inside the range one new line is taken for each old one.
        if (j <= t) {
          AppendLine(replacement, B, b);
          ++j, ++b;
          continue;
        }
        // The old range is used up but new lines remain before the resume point: one old line
        // turned into three takes its other two here. Without a resume point the surplus is left
        // out, as nothing shows where it would end.
        if (resume.found) {
          for (; b < r; ++b) AppendLine(replacement, B, b);
        }
        break;
      }
      // The line above is blank and stays, so a blank line at the start of the replacement would
      // double it.
      if (a == f && a > 0 && a < n && !Blank(A[a]) && Blank(A[a - 1])) {
        replacement = DropLeadingBlankLine(replacement);
      }
      const bool blank = BlankText(replacement);
      // Old lines with code are not given up for a replacement of mere spacing and semicolons: no
      // edit is made and the old cursor moves past them. Purely blank old lines can still be
      // removed.
      const bool holds_code = AnyNonBlank(A, a, j);
      if ((blank && j == a) || (blank && resume.found && b >= r && holds_code) ||
          (OnlySpacingAndSemicolons(replacement) && holds_code)) {
        a = j;
        continue;
      }
      // Lines past the old end stand at its end.
      const int64_t from = std::min(a, n), to = std::min(j, n);
      EndWithBreak(replacement, to, n);
      edits.push_back({from, to, std::move(replacement)});
      a = j;
      continue;
    }
    // Outside the range no edit is made; this only finds where both texts agree again. Each branch
    // below moves at least one cursor forward, which keeps the loop finite.
    const LineMatch g = NearestMatch(A, B, a, b);
    if (!g.found) {
      ++a, ++b;
    } else if (a >= f || g.old_line < f) {
      a = g.old_line, b = g.new_line;
    } else if (g.old_line > f) {
      ++a, ++b;
    } else {
      // The match lies exactly on the first line of the range. It is trusted only if the next
      // non-blank lines agree too, or if either text has none left.
      const int64_t x = NextNonBlank(A, g.old_line + 1);
      const int64_t y = NextNonBlank(B, g.new_line + 1);
      if (x < 0 || y < 0 || Loose(A, x, B, y)) {
        a = g.old_line, b = g.new_line;
      } else {
        ++a, ++b;
      }
    }
  }
  return edits;
}

std::vector<FormatEdit> ChangedLineEdits(std::string_view old_text, std::string_view new_text) {
  const Side A(old_text), B(new_text);
  if (A.size() != B.size()) return {FormatEdit{0, -1, std::string(new_text)}};
  int64_t i = 0;
  while (i < A.size() && Exact(A[i], B[i])) ++i;
  // Also covers two empty texts, so `A.size() - 1` below is never negative.
  if (i == A.size()) return {};
  int64_t j = A.size() - 1;
  while (j > i && Exact(A[j], B[j])) --j;
  std::string text;
  for (int64_t k = i; k <= j; ++k) AppendLine(text, B, k);
  EndWithBreak(text, j + 1, A.size());
  return {FormatEdit{i, j + 1, std::move(text)}};
}

}  // namespace phpq::format::php
