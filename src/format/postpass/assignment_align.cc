// Alignment of the "=" of consecutive PHP assignments, and the operator
// finder the arrow and JavaScript steps share.
#include <cmath>

#include "format/postpass/line_frame.h"
#include "format/postpass/postpass_steps.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format {

// Kind 0 means no operator, 1 a plain "=" and 2 an arrow; the length equals the kind. Only the
// first hit outside strings, parentheses and brackets is reported, and a line comment before it
// ends the search with kind 0.
OperatorHit FindFirstOperator(std::string_view line) {
  char quote = 0;
  bool escape = false;
  int paren = 0, bracket = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (escape) {
      escape = false;
      continue;
    }
    if (quote != 0) {
      if (c == '\\') {
        escape = true;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '(') {
      ++paren;
      continue;
    }
    if (c == ')') {
      --paren;
      continue;
    }
    if (c == '[') {
      ++bracket;
      continue;
    }
    if (c == ']') {
      --bracket;
      continue;
    }
    // Tests for 1 or more because the counts can go negative: on a line starting with "]" the
    // bracket count is -1, and what follows still counts as top level.
    if (paren >= 1 || bracket >= 1) continue;
    if (c == '#' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) return {};
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      continue;
    }
    if (c != '=') continue;
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    const char prev = i > 0 ? line[i - 1] : '\0';
    if (next == '>') {
      // "<=>" compares; taking its "=>" for an arrow would split the
      // operator when aligning.
      if (prev == '<') {
        ++i;
        continue;
      }
      return {static_cast<int64_t>(i), 2, 2};
    }
    // Skips the first "=" of "==" or "==="; the later ones are refused below, since an "=" stands
    // before them.
    if (next == '=') continue;
    if (i == 0) return {0, 1, 1};
    if (std::string_view("=!<>+-*./%&|^?").find(prev) != std::string_view::npos) continue;
    return {static_cast<int64_t>(i), 1, 1};
  }
  return {};
}

// True when the last "<" before `pos` has no ">" after it, meaning the operator sits inside a tag.
// This keeps attributes as in "<div class=" out, and also an assignment that follows "<?php" on
// the same line.
bool HasUnclosedAngle(std::string_view line, int64_t pos) {
  const std::string_view before = line.substr(0, static_cast<size_t>(pos));
  const size_t lt = before.rfind('<');
  if (lt == std::string_view::npos) return false;
  return before.find('>', lt + 1) == std::string_view::npos;
}

bool IsAssignableTarget(std::string_view left) {
  const std::string_view s = Trimmed(left);
  if (s.empty()) return false;
  if (s.front() == '$') return true;
  // The strict size test makes the index of the byte after the keyword valid.
  return s.size() > kConstKeyword.size() && s.substr(0, kConstKeyword.size()) == kConstKeyword &&
         s[kConstKeyword.size()] == ' ';
}

// `wanted` 0 accepts either operator. The views in the result point into `line`, and `left` keeps
// the indentation, so widths measured on it are columns from the line start.
OperatorSplit SplitAtFirstOperator(std::string_view line, int wanted, bool require_target) {
  const OperatorHit hit = FindFirstOperator(line);
  if (hit.kind == 0 || (wanted != 0 && hit.kind != wanted)) return {};
  const std::string_view indent = Indentation(line);
  const std::string_view t = line.substr(indent.size());
  // A leading "*" marks the inner line of a block comment.
  if (!t.empty() && t.front() == '*') return {};
  if (t.substr(0, kBlockCommentOpener.size()) == kBlockCommentOpener) return {};
  // Only for "=": a quoted string cannot be assigned to, but it is the usual key before an arrow.
  if (hit.kind == 1 && !t.empty() && (t.front() == '\'' || t.front() == '"')) return {};
  const std::string_view left = TrimRightSet(line.substr(0, static_cast<size_t>(hit.pos)));
  if (IsBlankText(left) || HasUnclosedAngle(line, hit.pos)) return {};
  if (hit.kind == 1 && require_target && !IsAssignableTarget(left)) return {};
  OperatorSplit s;
  s.indent = indent;
  s.left = left;
  s.op = line.substr(static_cast<size_t>(hit.pos), static_cast<size_t>(hit.length));
  s.rest = line.substr(static_cast<size_t>(hit.pos + hit.length));
  s.kind = hit.kind;
  s.pos = hit.pos;
  return s;
}

// Removes one index only: "$a['x'][0]" becomes "$a['x']". Without a matching "[" the text comes
// back as it was.
std::string_view StripTrailingIndex(std::string_view s) {
  if (s.empty() || s.back() != ']') return s;
  int depth = 0;
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == ']') {
      ++depth;
    } else if (s[i] == '[' && --depth == 0) {
      return TrimRightSet(s.substr(0, i));
    }
  }
  return s;
}

// Decides which neighbours may share a column. All plain variables share one key; "$this->a" is
// keyed by "$this", and "$row['x']" by "$row". Anything not recognised is keyed by its own text,
// so it joins only an equal target.
GroupKey AssignmentGroupKey(std::string_view left) {
  const std::string_view s = Trimmed(left);
  if (s.empty()) return {GroupKey::kEmpty, {}};
  if (s.substr(0, kConstKeyword.size()) == kConstKeyword &&
      (s.size() == kConstKeyword.size() || s[kConstKeyword.size()] == ' ' ||
       s[kConstKeyword.size()] == '\t')) {
    return {GroupKey::kConstant, {}};
  }
  if (s.front() != '$') return {GroupKey::kOther, s};
  if (s.find('[') == std::string_view::npos && s.find(kMemberAccess) == std::string_view::npos) {
    return {GroupKey::kVariable, {}};
  }
  // The index goes first so that an access inside it is not mistaken for the target's own:
  // "$a[$b->c]" is an element of "$a", and "$o->list[0]" a property of "$o".
  const std::string_view t = StripTrailingIndex(s);
  const size_t arrow = t.rfind(kMemberAccess);
  if (arrow != std::string_view::npos && arrow > 0 && t.front() == '$') {
    return {GroupKey::kProperty, t.substr(0, arrow)};
  }
  if (!t.empty() && t.front() == '$' && t.find(kMemberAccess) == std::string_view::npos) {
    return {GroupKey::kElement, t};
  }
  return {GroupKey::kOther, s};
}

// Two widths of at most 40 always fit. Otherwise the new width must lie strictly between 0.4 and
// 2.5 times the geometric mean of the group: with a mean of 30, 60 fits and 80 does not. `count`
// must be at least 1.
bool GroupWidthFits(int64_t previous, int64_t width, int64_t count, double log_sum) {
  if (previous <= 40 && width <= 40) return true;
  const double mean = std::exp2(log_sum / static_cast<double>(count));
  const double ratio = static_cast<double>(width) / mean;
  return 2.5 * ratio > 1 && ratio < 2.5;
}

namespace {

// Width 0 counts like width 1, as the logarithm of 0 would be minus infinity and pull the mean
// down to 0.
double Log2Width(int64_t w) { return w > 0 ? std::log2(static_cast<double>(w)) : 0.0; }

}  // namespace

std::string AlignVariableAssignments(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  // Shared by the two lambdas below: `starts` resets it for a new group, and `joins` reads and
  // extends it, so it describes the group that was started last.
  struct Group {
    GroupKey key;
    double log_sum = 0;
    int64_t count = 0;
    int64_t previous = 0;
  } group;
  auto split = [&](const Line& line) -> std::optional<AlignItem> {
    const OperatorSplit s = SplitAtFirstOperator(line.text, 1);
    if (s.kind == 0) return std::nullopt;
    AlignItem item;
    item.indent = s.indent;
    item.left = s.left;
    item.after = std::string(s.op) + std::string(s.rest);
    item.kind = regions.KindAt(line.offset + s.pos);
    return item;
  };
  auto starts = [&](const AlignItem& item) {
    if (item.kind == kKeepKind || item.kind == kScriptKind) return false;
    const int64_t w = DisplayWidth(item.left);
    group = {AssignmentGroupKey(item.left), Log2Width(w), 1, w};
    return true;
  };
  auto joins = [&](const AlignItem& first, const AlignItem& item) {
    const int64_t w = DisplayWidth(item.left);
    if (item.kind != first.kind || !(AssignmentGroupKey(item.left) == group.key) ||
        !GroupWidthFits(group.previous, w, group.count, group.log_sum)) {
      return false;
    }
    // Reached only once the line is accepted; a refused line must not shift the mean or the
    // previous width.
    group.log_sum += Log2Width(w);
    ++group.count;
    group.previous = w;
    return true;
  };
  return AlignGroups(text, regions, split, starts, joins);
}

}  // namespace phpq::format
