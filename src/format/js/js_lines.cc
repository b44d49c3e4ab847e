#include "format/js/js_lines.h"

#include <algorithm>
#include <array>
#include <deque>

#include "base/text.h"
#include "format/js/js_texts.h"

namespace phpq::format::js {
namespace {

// Hand-written scans: these run over every line, and the library's set
// searches look each character up in the set.
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsLineBlank(char c) {
  for (char b : kLineBlanks) {
    if (c == b) return true;
  }
  return false;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWhite(s[b])) ++b;
  while (e > b && IsWhite(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view TrimRightBlanks(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsLineBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

std::string_view LeadingBlanks(std::string_view s) {
  size_t j = 0;
  while (j < s.size() && IsLineBlank(s[j])) ++j;
  return s.substr(0, j);
}

// Lower-cased copy into a small buffer: the tests only look at a line's
// first few dozen characters.
struct Lower {
  explicit Lower(std::string_view s) {
    n = std::min(s.size(), buf.size());
    for (size_t i = 0; i < n; ++i) {
      const char c = s[i];
      buf[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    whole = n == s.size();
  }
  std::string_view View() const { return {buf.data(), n}; }
  // Equality needs the whole line.
  bool Equals(std::string_view w) const { return whole && View() == w; }
  std::array<char, 64> buf{};
  size_t n = 0;
  bool whole = true;
};

using base::StartsWithAny;

// One flag byte per line: up to 32 lines in place, then on the heap.
class LineFlags {
 public:
  static constexpr uint8_t kProtected = 1;
  static constexpr uint8_t kVerbatim = 2;

  void Reset(size_t n) {
    size_ = n;
    if (n > small_.size()) {
      big_.assign(n, 0);
    } else {
      std::fill(small_.begin(), small_.end(), 0);
    }
  }
  uint8_t* Data() { return size_ > small_.size() ? big_.data() : small_.data(); }
  uint8_t& operator[](size_t i) { return Data()[i]; }
  size_t Size() const { return size_; }

 private:
  std::array<uint8_t, 32> small_{};
  std::vector<uint8_t> big_;
  size_t size_ = 0;
};

// The lines of a text being edited: views of the text or of owned edits.
struct Lines {
  std::vector<std::string_view> at;
  std::deque<std::string> owned;
  LineFlags flags;
  // Filled by the brace pass for the continuation pass: each line's width
  // and first character that is no white space ('\0' for none).
  std::vector<int64_t> width;
  std::vector<char> first;

  // The text Split cut the lines from.
  std::string_view source;

  void Split(std::string_view text) {
    source = text;
    // Printed scripts run to a few dozen bytes a line: room for most of them
    // without a counting pass over the text first.
    at.reserve(text.size() / 32 + 16);
    size_t start = 0;
    for (;;) {
      const size_t e = text.find('\n', start);
      if (e == std::string_view::npos) {
        at.push_back(text.substr(start));
        break;
      }
      at.push_back(text.substr(start, e - start));
      start = e + 1;
    }
  }
  std::string_view Own(std::string s) {
    owned.push_back(std::move(s));
    return owned.back();
  }
  void MarkVerbatim(const std::vector<int64_t>* verbatim) {
    if (verbatim == nullptr) return;
    for (int64_t l : *verbatim) {
      if (l >= 0 && static_cast<size_t>(l) < at.size()) {
        flags[static_cast<size_t>(l)] |= LineFlags::kProtected | LineFlags::kVerbatim;
      }
    }
  }
  void ExportVerbatim(std::vector<int64_t>* verbatim) {
    if (verbatim == nullptr) return;
    verbatim->clear();
    for (size_t i = 0; i < at.size(); ++i) {
      if (flags[i] & LineFlags::kVerbatim) verbatim->push_back(static_cast<int64_t>(i));
    }
  }
  // Re-indenting is recorded as a level and applied when joining, so that a
  // line moved by several walks is built once.
  static constexpr int64_t kMaxLevel = 256;
  std::vector<int32_t> level;  // -1: as it stands
  std::string_view unit;
  int64_t SetLevel(size_t i, int64_t n) {
    if (level.empty()) level.assign(at.size(), -1);
    n = std::clamp<int64_t>(n, 0, kMaxLevel);
    level[i] = static_cast<int32_t>(n);
    return n;
  }
  std::string Join() const {
    size_t n = at.size();
    for (std::string_view l : at) n += l.size();
    std::string out;
    out.reserve(n);
    // Lines that still stand one after the other in the text they were cut
    // from go over as one piece.
    const char* run = nullptr;
    const char* run_end = nullptr;
    auto flush = [&] {
      if (run != nullptr) out.append(run, static_cast<size_t>(run_end - run));
      run = nullptr;
    };
    for (size_t i = 0; i < at.size(); ++i) {
      const std::string_view l = at[i];
      if (!level.empty() && level[i] >= 0) {
        flush();
        if (i > 0) out += '\n';
        for (int32_t k = 0; k < level[i]; ++k) out += unit;
        out += l.substr(LeadingBlanks(l).size());
        continue;
      }
      if (run != nullptr && i > 0 && l.data() == run_end + 1 && *run_end == '\n') {
        run_end = l.data() + l.size();
        continue;
      }
      flush();
      if (i > 0) out += '\n';
      run = l.data();
      run_end = l.data() + l.size();
    }
    flush();
    return out;
  }
};

bool On(const std::optional<bool>& v) { return v.has_value() && *v; }

}  // namespace

int64_t IndentWidth(std::string_view line, std::string_view unit) {
  const int64_t w = std::max<int64_t>(std::count(unit.begin(), unit.end(), ' '), 0);
  const int64_t step = w > 0 ? w : 4;
  int64_t levels = 0, blanks = 0;
  for (char c : line) {
    if (c == '\t') {
      ++levels;
      blanks = 0;
    } else if (c == ' ') {
      if (++blanks == step) {
        ++levels;
        blanks = 0;
      }
    } else {
      break;
    }
  }
  return levels + (blanks > 0 ? 1 : 0);
}

bool IsCommentLine(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty()) return false;
  if (t.starts_with(kLineCommentMark) || t.starts_with(kBlockCommentOpen) ||
      t.starts_with(kBlockCommentClose)) {
    return true;
  }
  return t[0] == '*' && (t.size() == 1 || t[1] == ' ' || t[1] == '\t' || t[1] == '/');
}

// A header that begins with a prefix ends with its condition's ")" (or a
// brace pulled up before): after anything else ("if (a) return {") the brace
// is no block's, and a line break before it would change what the script does.
// The parenthesis opened first must be the one that closes at the end, so
// that a braceless body ("if (a) f(function () {") is no header either.
bool EndsHeader(std::string_view h) {
  if (h.empty()) return false;
  if (h.back() == '{') return true;
  if (h.back() != ')') return false;
  const size_t open = h.find('(');
  if (open == std::string_view::npos) return false;
  int64_t depth = 0;
  char quote = 0;
  for (size_t i = open; i < h.size(); ++i) {
    const char b = h[i];
    if (quote != 0) {
      if (b == '\\') {
        ++i;
      } else if (b == quote) {
        quote = 0;
      }
    } else if (b == '"' || b == '\'' || b == '`') {
      quote = b;
    } else if (b == '(') {
      ++depth;
    } else if (b == ')' && --depth == 0) {
      return i + 1 == h.size();
    }
  }
  return false;
}

bool IsFunctionOrControlHeader(std::string_view line, bool for_functions, bool for_control) {
  const std::string_view t = Trim(line);
  if (t.empty()) return false;
  const Lower h(t);
  if (!for_functions && h.View().starts_with(kFunctionHeaderPrefix)) return EndsHeader(h.View());
  if (for_control) return false;
  return (StartsWithAny(h.View(), kControlHeaderPrefixes) && EndsHeader(h.View())) ||
         h.Equals(kControlHeaderWords[0]) || h.Equals(kControlHeaderWords[1]);
}

// Whether the line is a header (without its brace) whose "{" the switches
// put on a line of its own.
bool PushesBrace(std::string_view line, bool for_functions, bool for_control) {
  const std::string_view t = Trim(line);
  if (t.empty()) return false;
  const Lower h(t);
  if (for_functions && h.View().starts_with(kFunctionHeaderPrefix)) return EndsHeader(h.View());
  if (!for_control) return false;
  return (StartsWithAny(h.View(), kControlHeaderPrefixes) && EndsHeader(h.View())) ||
         std::any_of(kControlHeaderWords.begin(), kControlHeaderWords.end(),
                     [&](std::string_view w) { return h.Equals(w); });
}

bool EndsWithBlockOpener(std::string_view line, bool for_functions, bool for_control) {
  const std::string_view t = Trim(line);
  if (t.empty() || t == "{" || t.back() != '{' || t.ends_with(kExemptSuffix)) return false;
  const Lower h(Trim(t.substr(0, t.size() - 1)));
  return PushesBrace(h.View(), for_functions, for_control);
}

bool IsSwitchHeader(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.back() != '{') return false;
  return StartsWithAny(Lower(Trim(t.substr(0, t.size() - 1))).View(), kSwitchHeaderPrefixes);
}

bool IsCaseLabelLine(std::string_view line) {
  const Lower h(Trim(line));
  const std::string_view t = h.View();
  if (t.starts_with(kDefaultLabelWord)) return true;
  return t.starts_with(kCaseLabelWord) && t.size() > kCaseLabelWord.size() &&
         (t[kCaseLabelWord.size()] == ' ' || t[kCaseLabelWord.size()] == '\t');
}

namespace {

inline bool IsLoneBrace(std::string_view l) {
  // Most lines end in something else: one look at the last byte.
  if (l.empty() || (l.back() != '{' && !IsWhite(l.back()))) return false;
  size_t j = 0;
  while (j < l.size() && IsWhite(l[j])) ++j;
  if (j == l.size() || l[j] != '{') return false;
  for (++j; j < l.size(); ++j) {
    if (!IsWhite(l[j])) return false;
  }
  return true;
}

// The brace pass on `in` (split, verbatim lines marked); the result goes to
// `lines`. Returns whether any line changed.
bool PlaceBraces(Lines& in, Lines& lines, std::string_view unit, const FormatSettings& settings) {
  const bool f = On(settings.JsPlaceOpenBraceOnNewLineForFunctions);
  const bool c = On(settings.JsPlaceOpenBraceOnNewLineForControlBlocks);
  const bool s = !settings.JsIndentSwitchCase.has_value() || *settings.JsIndentSwitchCase;
  bool changed = false;
  // Step 1: block comments from their first to their last line.
  // The lines are views of one text: its openers are found once over the
  // whole of it, not line by line.
  bool inside = false;
  const std::string_view src = in.source;
  size_t next_open = src.find(kBlockCommentOpen);
  for (size_t i = 0; i < in.at.size(); ++i) {
    if (in.flags[i] & LineFlags::kVerbatim) continue;
    const std::string_view l = in.at[i];
    if (inside) {
      in.flags[i] |= LineFlags::kProtected;
      if (l.find(kBlockCommentClose) != std::string_view::npos) inside = false;
      continue;
    }
    if (next_open == std::string_view::npos) continue;
    const size_t off = static_cast<size_t>(l.data() - src.data());
    while (next_open != std::string_view::npos && next_open < off) {
      next_open = src.find(kBlockCommentOpen, next_open + 1);
    }
    if (next_open == std::string_view::npos ||
        next_open + kBlockCommentOpen.size() > off + l.size()) {
      continue;
    }
    const size_t o = next_open - off;
    in.flags[i] |= LineFlags::kProtected;
    inside = l.find(kBlockCommentClose, o + kBlockCommentOpen.size()) == std::string_view::npos;
  }

  // Step 2: push braces down (nothing to push with both switches off). A
  // line whose end lies inside a template or an island (the next line
  // begins inside it) keeps its "{": it is theirs.
  std::vector<std::string_view> pushed;
  std::vector<uint8_t> pushed_flags;
  if (!f && !c) {
    pushed = std::move(in.at);
    pushed_flags.assign(in.flags.Data(), in.flags.Data() + in.flags.Size());
  } else {
    pushed.reserve(in.at.size());
    pushed_flags.reserve(in.at.size());
  }
  for (size_t i = 0; (f || c) && i < in.at.size(); ++i) {
    const std::string_view l = in.at[i];
    const uint8_t fl = in.flags[i];
    const bool ends_inside = i + 1 < in.at.size() && (in.flags[i + 1] & LineFlags::kVerbatim) != 0;
    if ((f || c) && !(fl & LineFlags::kProtected) && !ends_inside && EndsWithBlockOpener(l, f, c)) {
      pushed.push_back(TrimRightBlanks(l.substr(0, l.rfind('{'))));
      pushed_flags.push_back(fl);
      pushed.push_back(in.Own(std::string(LeadingBlanks(l)) + "{"));
      pushed_flags.push_back(0);
      changed = true;
      continue;
    }
    pushed.push_back(l);
    pushed_flags.push_back(fl);
  }

  // Step 3: pull lone braces up; the merged line is asked again about the
  // line that follows. The list is compacted in place.
  size_t w = 0;
  for (size_t j = 0; j < pushed.size(); ++j) {
    const std::string_view l = pushed[j];
    if (w > 0 && !(pushed_flags[j] & LineFlags::kProtected) &&
        !(pushed_flags[w - 1] & LineFlags::kProtected) && IsLoneBrace(l) &&
        IsFunctionOrControlHeader(pushed[w - 1], f, c)) {
      pushed[w - 1] =
          in.Own(std::string(TrimRightBlanks(pushed[w - 1])) + std::string(kBraceSuffix));
      changed = true;
      continue;
    }
    // A lone brace under a header whose brace is pushed down stands where a
    // pushed one would, so that a second run finds what the first made.
    if (w > 0 && !(pushed_flags[j] & LineFlags::kProtected) &&
        !(pushed_flags[w - 1] & LineFlags::kProtected) && IsLoneBrace(l) &&
        PushesBrace(pushed[w - 1], f, c) && LeadingBlanks(l) != LeadingBlanks(pushed[w - 1])) {
      pushed[w] = in.Own(std::string(LeadingBlanks(pushed[w - 1])) + "{");
      pushed_flags[w] = pushed_flags[j];
      ++w;
      changed = true;
      continue;
    }
    pushed[w] = l;
    pushed_flags[w] = pushed_flags[j];
    ++w;
  }
  pushed.resize(w);
  pushed_flags.resize(w);
  lines.owned = std::move(in.owned);
  lines.at = std::move(pushed);
  std::vector<uint8_t>& flags = pushed_flags;
  lines.flags.Reset(lines.at.size());
  std::copy(flags.begin(), flags.end(), lines.flags.Data());

  // Step 4: block bodies at least one step under their opener. Widths are
  // kept per line so that the walks only compare numbers.
  const size_t n = lines.at.size();
  std::vector<int64_t>& width = lines.width;
  width.resize(n);
  lines.first.resize(n);
  std::vector<uint8_t> kind(n);  // 0 skip, 1 closer, 2 other
  std::vector<size_t> openers;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view t = Trim(lines.at[i]);
    lines.first[i] = t.empty() ? '\0' : t[0];
    const bool prot = (lines.flags[i] & LineFlags::kProtected) != 0;
    width[i] = IndentWidth(lines.at[i], unit);
    kind[i] = prot || t.empty() ? 0 : t[0] == '}' ? 1 : 2;
    if (!prot && !t.empty() && t.back() == '{' && !IsCommentLine(t) &&
        (t.size() == 1 || !t.ends_with(kExemptSuffix))) {
      openers.push_back(i);
    }
  }
  // The walks of openers that are never closed each run to the end; past a
  // budget of 256 walks' worth of lines (deeper than any script nests) the
  // rest stays as printed, so that such a text costs linear time.
  int64_t budget = Lines::kMaxLevel * static_cast<int64_t>(n) + 4096;
  lines.unit = unit;
  for (size_t k : openers) {
    const int64_t o = width[k];
    const bool sw = !s && IsSwitchHeader(lines.at[k]);
    for (size_t l = k + 1; l < n && budget > 0; ++l, --budget) {
      if (kind[l] == 0) continue;
      const int64_t u = width[l];
      if (kind[l] == 1) {
        if (u <= o) break;
        continue;
      }
      // At the deepest level a line has nowhere further to go.
      if (u <= o && u < Lines::kMaxLevel && !(sw && IsCaseLabelLine(lines.at[l]))) {
        const int64_t level = lines.SetLevel(l, o + 1);
        width[l] = unit.empty() ? 0 : level;
        changed = true;
      }
    }
    if (budget <= 0) break;
  }
  return changed;
}

bool IndentContinuations(Lines& lines, std::string_view unit) {
  bool changed = false;
  // The nearest line above that is no "+" line; measured only when a "+"
  // line asks.
  int64_t anchor_line = -1;
  // The brace pass leaves each line's width and first character behind.
  const bool known = lines.width.size() == lines.at.size() && lines.first.size() == lines.at.size();
  for (size_t i = 0; i < lines.at.size(); ++i) {
    if (lines.flags[i] & LineFlags::kVerbatim) continue;
    const std::string_view l = lines.at[i];
    char first = '\0';
    if (known) {
      first = lines.first[i];
    } else {
      size_t j = 0;
      while (j < l.size() && IsWhite(l[j])) ++j;
      if (j < l.size()) first = l[j];
    }
    if (first == '\0') continue;
    if (first != '+') {
      anchor_line = static_cast<int64_t>(i);
      continue;
    }
    if (anchor_line < 0) continue;
    const size_t a = static_cast<size_t>(anchor_line);
    const int64_t anchor = known ? lines.width[a] : IndentWidth(lines.at[a], unit);
    if ((known ? lines.width[i] : IndentWidth(l, unit)) < anchor + 1) {
      lines.unit = unit;
      lines.SetLevel(i, anchor + 1);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::string PlaceBracesOnNewLine(std::string_view text, std::string_view unit,
                                 const FormatSettings& settings,
                                 std::vector<int64_t>* verbatim_lines) {
  if (text.find('\n') == std::string_view::npos) return std::string(text);
  Lines in, lines;
  in.Split(text);
  in.flags.Reset(in.at.size());
  in.MarkVerbatim(verbatim_lines);
  PlaceBraces(in, lines, unit, settings);
  lines.ExportVerbatim(verbatim_lines);
  return lines.Join();
}

std::string IndentContinuationLines(std::string_view text, std::string_view unit,
                                    const std::vector<int64_t>* verbatim_lines) {
  if (text.find('\n') == std::string_view::npos || unit.empty()) return std::string(text);
  Lines lines;
  lines.Split(text);
  lines.flags.Reset(lines.at.size());
  lines.MarkVerbatim(verbatim_lines);
  IndentContinuations(lines, unit);
  return lines.Join();
}

void RunLinePasses(std::string& text, std::string_view unit, const FormatSettings& settings,
                   const std::vector<int64_t>& verbatim_lines) {
  if (text.find('\n') == std::string::npos) return;
  Lines in, lines;
  in.Split(text);
  in.flags.Reset(in.at.size());
  in.MarkVerbatim(&verbatim_lines);
  bool changed = PlaceBraces(in, lines, unit, settings);
  if (!unit.empty()) changed = IndentContinuations(lines, unit) || changed;
  if (changed) text = lines.Join();
}

}  // namespace phpq::format::js
