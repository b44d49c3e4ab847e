// Alignment of PHP "=>": several items on one line, and consecutive lines of
// array elements, match arms and property hooks.
#include <cctype>

#include "base/bracket_depth.h"
#include "format/postpass/line_frame.h"
#include "format/postpass/postpass_steps.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format {

namespace {

// The cast is needed because std::isalnum is undefined for negative char values, which bytes of
// UTF-8 text can be.
bool InTypeRun(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("_ \t&,<>?[\\]{|}").find(c) != std::string_view::npos;
}

}  // namespace

// `pos` is the index of the "=" in "=>". Blanks before it are skipped and a ")" found there
// answers true: in "fn($x) => $x" the arrow is at 7 and the ")" at 5. In "'a' => 1" the walk stops
// at the quote, and in "$k => 1" it passes the k and stops at the "$", so both answer false. An
// arrow with nothing but blanks before it is false too.
bool IsArrowFunctionArrow(std::string_view line, int64_t pos) {
  int64_t i = pos - 1;
  while (i >= 0 && (line[i] == ' ' || line[i] == '\t')) --i;
  if (i < 0) return false;
  if (line[i] == ')') return true;
  if (!InTypeRun(line[i])) return false;
  while (i >= 0 && InTypeRun(line[i])) --i;
  return i >= 0 && line[i] == ')';
}

// Records only top-level hits, with depth counted from the start of this line. "'a' => 1, 'bbb' =>
// 2" gives arrows 4 and 16 and comma 8. Both lists come out in ascending order, which
// AlignItemsInLine relies on.
LineArrows ScanLineArrows(std::string_view line) {
  LineArrows out;
  char quote = 0;
  base::BracketDepth brackets;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Must run before the other checks, so that commas, brackets and comment openers inside a
    // string are not taken for code.
    if (StepInQuote(c, &quote, &i)) continue;
    if (line.substr(i, kBlockCommentOpener.size()) == kBlockCommentOpener) {
      const size_t close = line.find(kBlockCommentCloser, i + kBlockCommentOpener.size());
      if (close == std::string_view::npos) break;
      // Lands on the last byte of the closer, since the loop's own increment steps past it. A
      // comment left open on this line ends the scan, and the hits found before it are kept.
      i = close + kBlockCommentCloser.size() - 1;
      continue;
    }
    if (c == '#' || line.substr(i, 2) == "//") break;
    if (brackets.Step(c)) continue;
    switch (c) {
      case '\'':
      case '"':
        quote = c;
        break;
      case ',':
        if (brackets.AtTop()) out.commas.push_back(static_cast<int64_t>(i));
        break;
      case '=':
        if (i + 1 < line.size() && line[i + 1] == '>') {
          // The "=" of "<=>" is also followed by ">", so the byte before it has to be looked at.
          const bool spaceship = i > 0 && line[i - 1] == '<';
          if (!spaceship && brackets.AtTop() &&
              !IsArrowFunctionArrow(line, static_cast<int64_t>(i))) {
            out.arrows.push_back(static_cast<int64_t>(i));
          }
          ++i;
        }
        break;
    }
  }
  return out;
}

namespace {

// Keyed items of one line, split at the arrows (or colons) and the commas
// of its top level; the line rebuilt with every value one column after the
// widest key. `sep` is written between the padding and the value. Returns
// nothing when a key is blank or the items overlap.
std::optional<std::string> AlignItemsInLine(std::string_view line,
                                            const std::vector<int64_t>& marks,
                                            const std::vector<int64_t>& commas, size_t mark_len,
                                            std::string_view before_pad, std::string_view sep,
                                            bool key_after_previous_mark) {
  // `key` is a view into the line, and `key_start` and `mark` are byte offsets in it; the padding
  // is computed in display columns instead.
  struct Item {
    size_t key_start;
    std::string_view key;
    size_t mark;
  };
  std::vector<Item> items;
  int64_t widest = 0;
  for (size_t m = 0; m < marks.size(); ++m) {
    const size_t mark = static_cast<size_t>(marks[m]);
    size_t start = 0;
    // Commas are ascending, so the last one before the mark wins. Without one the key starts at
    // the first non-blank byte of the line.
    for (int64_t c : commas) {
      if (static_cast<size_t>(c) < mark) start = static_cast<size_t>(c) + 1;
    }
    while (start < mark && (line[start] == ' ' || line[start] == '\t')) ++start;
    const std::string_view key = TrimRightSet(line.substr(start, mark - start));
    if (IsBlankText(key)) return std::nullopt;
    // With no comma between two marks, the second key would begin before the first mark, as in "$a
    // => $b => 1". Such a line is given up as a whole.
    if (key_after_previous_mark && m > 0 && start < static_cast<size_t>(marks[m - 1])) {
      return std::nullopt;
    }
    items.push_back({start, key, mark});
    widest = std::max(widest, DisplayWidth(key));
  }
  std::string out;
  size_t end = 0;  // of the previous item
  for (const Item& item : items) {
    // Catches the same overlap when `key_after_previous_mark` is false: the previous value then
    // reaches beyond the start of this key.
    if (item.key_start < end) return std::nullopt;
    // Copies what lies between the items unchanged: the indentation before the first key, the
    // blanks after a comma, and items without a mark, such as the 2 in "'a' => 1, 2, 'b' => 3".
    out.append(line.substr(end, item.key_start - end));
    out.append(item.key);
    out.append(before_pad);
    // The widest key gets exactly one blank. With keys "'a'" and "'bbb'" the widths are 3 and 5,
    // so they get 3 blanks and 1.
    out.append(static_cast<size_t>(widest - DisplayWidth(item.key) + 1), ' ');
    out.append(sep);
    size_t value = item.mark + mark_len;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
    size_t value_end = line.size();
    for (int64_t c : commas) {
      if (static_cast<size_t>(c) > item.mark) {
        // The value keeps its comma, so the comma stays directly behind it and the next gap starts
        // after it.
        value_end = static_cast<size_t>(c) + 1;
        break;
      }
    }
    // Both are unsigned, so a smaller end would make the length below wrap around.
    if (value_end < value) value_end = value;
    out.append(line.substr(value, value_end - value));
    end = value_end;
  }
  out.append(line.substr(end));
  return out;
}

}  // namespace

// Gives the JavaScript step access to the file-local routine. That caller passes ":" as
// `before_pad`, which puts the mark directly behind the key and the padding after it; the arrow
// step leaves it empty, so there the padding comes first.
std::optional<std::string> AlignKeyedItems(std::string_view line, const std::vector<int64_t>& marks,
                                           const std::vector<int64_t>& commas, size_t mark_len,
                                           std::string_view before_pad, std::string_view sep,
                                           bool key_after_previous_mark) {
  return AlignItemsInLine(line, marks, commas, mark_len, before_pad, sep, key_after_previous_mark);
}

std::string AlignArrowsInLine(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  return RewriteLines(text, regions, [&](const Line& l) -> std::optional<std::string> {
    const LineArrows scan = ScanLineArrows(l.text);
    // One arrow has nothing to line up with. The check also makes the front() below valid.
    if (scan.arrows.size() < 2) return std::nullopt;
    // The region of the first arrow decides for the whole line. Kept regions are accepted here,
    // whereas AlignArrowBlocks lets no group start in one.
    const std::string_view kind = regions.KindAt(l.offset + scan.arrows.front());
    if (kind != kHostKind && kind != kKeepKind) return std::nullopt;
    return AlignItemsInLine(l.text, scan.arrows, scan.commas, 2, "", kArrowText, true);
  });
}

// `h` is the trimmed text before a "{". When it ends in ")", the walk goes back to the matching
// "(", so nested calls in the subject do no harm: "$x = match (f(1))" leaves "$x = match". The
// blank demanded before the word keeps "rematch (1)" out.
bool IsMatchHeader(std::string_view h) {
  if (h.empty()) return false;
  if (h == kMatchHeaderWhole) return true;
  if (h.size() >= kMatchHeaderSuffix.size() &&
      h.substr(h.size() - kMatchHeaderSuffix.size()) == kMatchHeaderSuffix) {
    return true;
  }
  if (h.back() != ')') return false;
  int depth = 0;
  for (size_t i = h.size(); i-- > 0;) {
    if (h[i] == ')') {
      ++depth;
    } else if (h[i] == '(' && --depth == 0) {
      std::string_view before = TrimRightSet(h.substr(0, i));
      return before == "match" ||
             (before.size() > 6 && before.substr(before.size() - 6) == " match");
    }
  }
  return false;
}

// True when only name characters follow the last "$": "public string $name" passes, while
// "$this->x" fails at the "-" and "if ($x)" at the ")".
bool EndsWithVariable(std::string_view h) {
  h = TrimRightSet(h);
  if (h.empty()) return false;
  const size_t dollar = h.rfind('$');
  if (dollar == std::string_view::npos) return false;
  for (char c : h.substr(dollar + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

namespace {

std::vector<ArrowMode> ArrowModes(const std::vector<Line>& lines, ArrowMode wanted) {
  std::vector<ArrowMode> modes(lines.size(), ArrowMode::kNone);
  // These carry over from line to line, because an array or match usually spans several; only the
  // quote state starts afresh on each line.
  int brackets = 0, braces = 0, match_depth = 0, hook_depth = 0;
  bool match = false, hook = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string_view t = lines[n].text;
    char quote = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (StepInQuote(c, &quote, &i)) continue;
      switch (c) {
        case '\'':
        case '"':
        case '`':
          quote = c;
          break;
        case '[':
          ++brackets;
          break;
        case ']':
          --brackets;
          break;
        case '{': {
          ++braces;
          // While a match or hook is open, inner braces are only counted, so the outermost one
          // decides the mode until it closes.
          if (!match && !hook) {
            const std::string_view header = Trimmed(t.substr(0, i));
            if (IsMatchHeader(header)) {
              match = true;
              // Holds the depth after the increment, so the "}" case must compare before it
              // decrements. A match opened at depth 0 stores 1 and ends at the "}" met while
              // `braces` is 1.
              match_depth = braces;
            } else {
              hook = EndsWithVariable(header);
              if (hook) hook_depth = braces;
            }
          }
          break;
        }
        case '}':
          if (hook && braces == hook_depth) hook = false;
          if (match && braces == match_depth) match = false;
          --braces;
          break;
        case '=':
          if (i + 1 < t.size() && t[i + 1] == '>') {
            // Arrays nested in a match or hook do not count as arrays; inside a match, every arrow
            // gives its line the match mode.
            if (wanted == ArrowMode::kArray && brackets >= 1 && !match && !hook) {
              modes[n] = ArrowMode::kArray;
            } else if (wanted == ArrowMode::kMatch && match) {
              modes[n] = ArrowMode::kMatch;
            } else if (wanted == ArrowMode::kHook && hook) {
              modes[n] = ArrowMode::kHook;
            }
          }
          break;
      }
    }
  }
  return modes;
}

}  // namespace

std::string AlignArrowBlocks(std::string_view text, ArrowMode mode, const FormatRegionList& list) {
  const RegionIndex regions(list);
  // Modes depend on brackets opened on earlier lines, so they are worked out for the whole text
  // before any line is split.
  const std::vector<ArrowMode> modes = ArrowModes(SplitLines(text), mode);
  // AlignGroups walks the lines in order; the mode of the line at hand is
  // found by its offset.
  const std::vector<Line> lines = SplitLines(text);
  size_t cursor = 0;
  auto mode_of = [&](const Line& line) {
    while (cursor + 1 < lines.size() && lines[cursor].offset < line.offset) ++cursor;
    while (cursor > 0 && lines[cursor].offset > line.offset) --cursor;
    return modes[cursor];
  };
  auto split = [&](const Line& line) -> std::optional<AlignItem> {
    if (mode_of(line) != mode) return std::nullopt;
    // Besides the mode, the line's first operator outside parentheses and brackets must be an
    // arrow. "$f = fn() => 1" is dropped because its "=" comes first.
    const OperatorSplit s = SplitAtFirstOperator(line.text, 2);
    if (s.kind == 0) return std::nullopt;
    AlignItem item;
    item.indent = s.indent;
    item.left = s.left;
    // The operator leads this part, so the padding goes in front of "=>".
    item.after = std::string(s.op) + std::string(s.rest);
    item.kind = regions.KindAt(line.offset + s.pos);
    return item;
  };
  auto starts = [](const AlignItem& item) {
    return item.kind != kKeepKind && item.kind != kScriptKind;
  };
  auto joins = [](const AlignItem&, const AlignItem&) { return true; };
  return AlignGroups(text, regions, split, starts, joins);
}

}  // namespace phpq::format
