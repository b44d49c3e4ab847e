#pragma once

// What every post-pass step shares: lines cut at "\n" with their offsets,
// text widths, and the common alignment rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/postpass/regions.h"

namespace phpq::format {

struct Line {
  std::string_view text;
  int64_t offset = 0;  // of its first byte, in the step's input
};

// The piece after the last "\n" is a line too (empty when the text ends
// with "\n").
std::vector<Line> SplitLines(std::string_view text);

bool IsZeroWidthMark(char32_t cp);
// Code points, less zero-width marks; an invalid byte counts as one.
int64_t DisplayWidth(std::string_view text);

// For the line scanners: inside the quoted run `*quote` (0 for none) the
// byte c at *i is stepped over, a backslash taking the next byte with it
// and the closing quote ending the run. False outside a run.
inline bool StepInQuote(char c, char* quote, size_t* i) {
  if (*quote == 0) return false;
  if (c == '\\') {
    ++*i;
  } else if (c == *quote) {
    *quote = 0;
  }
  return true;
}

bool IsTrimByte(char c);
// The leading run of trim-set bytes.
std::string_view Indentation(std::string_view line);
std::string_view TrimRightSet(std::string_view text);
std::string_view TrimLeftSet(std::string_view text);
// White space only.
bool IsBlankText(std::string_view text);
// Without surrounding ASCII white space.
std::string_view Trimmed(std::string_view text);

// One line of an alignment group: the part before the padding (whose width
// is measured) and the text the step writes after the padding.
struct AlignItem {
  std::string_view indent;
  std::string_view left;
  std::string_view before_pad;  // written between left and the blanks
  std::string after;            // written after the blanks
  std::string_view kind;        // region kind at the step's anchor
  std::string_view marker;      // the comment step's marker
};

// The frame of the alignment steps: a line that `split` accepts and that
// `starts` allows opens a group; following lines join while they split,
// keep the first line's indentation and pass `joins`. Groups of two or more
// lines become left + (W - w + 1) blanks + after. Lines holding literal
// bytes neither start nor join a group.
template <class Split, class Starts, class Joins>
std::string AlignGroups(std::string_view text, const RegionIndex& regions, Split split,
                        Starts starts, Joins joins) {
  const std::vector<Line> lines = SplitLines(text);
  std::vector<std::optional<std::string>> rewritten(lines.size());
  auto literal = [&](const Line& l) {
    return regions.TouchesLiteral(l.offset, l.offset + static_cast<int64_t>(l.text.size()) + 1);
  };
  bool changed = false;
  size_t i = 0;
  while (i < lines.size()) {
    std::optional<AlignItem> first;
    if (!literal(lines[i])) first = split(lines[i]);
    if (!first || !starts(*first)) {
      ++i;
      continue;
    }
    std::vector<std::pair<size_t, AlignItem>> group;
    int64_t widest = DisplayWidth(first->left);
    group.emplace_back(i, std::move(*first));
    size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      if (literal(lines[j])) break;
      std::optional<AlignItem> next = split(lines[j]);
      if (!next || next->indent != group.front().second.indent ||
          !joins(group.front().second, *next)) {
        break;
      }
      widest = std::max(widest, DisplayWidth(next->left));
      group.emplace_back(j, std::move(*next));
    }
    if (group.size() >= 2) {
      for (auto& [index, item] : group) {
        std::string out(item.left);
        out.append(item.before_pad);
        out.append(static_cast<size_t>(widest - DisplayWidth(item.left) + 1), ' ');
        out += item.after;
        if (out != lines[index].text) {
          rewritten[index] = std::move(out);
          changed = true;
        }
      }
    }
    i = j;
  }
  if (!changed) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) out += '\n';
    out += rewritten[k] ? std::string_view(*rewritten[k]) : lines[k].text;
  }
  return out;
}

// Rewrites single lines: `fn` gives the new text of a line or nothing to
// keep it. Lines holding literal bytes are kept.
template <class Fn>
std::string RewriteLines(std::string_view text, const RegionIndex& regions, Fn fn) {
  const std::vector<Line> lines = SplitLines(text);
  std::string out;
  bool changed = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& l = lines[k];
    std::optional<std::string> next;
    if (!regions.TouchesLiteral(l.offset, l.offset + static_cast<int64_t>(l.text.size()) + 1)) {
      next = fn(l);
    }
    if (next && *next != l.text && !changed) {
      changed = true;
      out.reserve(text.size() + text.size() / 8);
      for (size_t m = 0; m < k; ++m) {
        out += lines[m].text;
        out += '\n';
      }
    }
    if (changed) {
      out += next ? std::string_view(*next) : l.text;
      if (k + 1 < lines.size()) out += '\n';
    }
  }
  return changed ? out : std::string(text);
}

}  // namespace phpq::format
