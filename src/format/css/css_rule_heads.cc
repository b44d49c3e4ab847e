// Rule heads (selector lists and at-rule preludes) and declarations. All
// splitting skips comments, quoted strings, parentheses and brackets.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "format/css/css_scanner.h"
#include "format/css/css_texts.h"

namespace phpq::format::css {
namespace {

constexpr std::string_view kWhite = " \t\r\n\f\v";
constexpr std::string_view kLineBlanks = " \t\r\n";

std::string_view Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(kWhite);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kWhite) - b + 1);
}

// Text with either marker is not respaced: LayoutSelectors at most splits it at commas, and
// NormalizeDeclaration returns it as it is.
bool HasVerbatimMarker(std::string_view s) {
  return s.find(kVerbatimPhp) != std::string_view::npos ||
         s.find(kVerbatimTemplate) != std::string_view::npos;
}

// Where a scan stands: in a comment, in a string, and how deep in
// parentheses and brackets.
struct NestState {
  bool comment = false;
  char quote = 0;
  int64_t parens = 0;
  int64_t brackets = 0;

  // Describes the state before the byte at hand, so callers ask this first and call Step
  // afterwards.
  bool TopLevel() const { return !comment && quote == 0 && parens == 0 && brackets == 0; }

  // Steps over the byte at i (and a second byte when it belongs to a
  // comment marker or an escape); returns the bytes taken. Only structural
  // bytes outside comments and strings change the depths.
  size_t Step(std::string_view s, size_t i) {
    const char c = s[i];
    const bool has_next = i + 1 < s.size();
    if (comment) {
      if (c == '*' && has_next && s[i + 1] == '/') {
        comment = false;
        return 2;
      }
      return 1;
    }
    if (quote != 0) {
      // The escaped byte is taken too, so \" does not end the string. At the end of the text only
      // 1 is returned, which keeps the caller's index within bounds.
      if (c == '\\') return has_next ? 2 : 1;
      if (c == quote) quote = 0;
      return 1;
    }
    switch (c) {
      case '/':
        if (has_next && s[i + 1] == '*') {
          comment = true;
          return 2;
        }
        break;
      case '"':
      case '\'':
        quote = c;
        break;
      case '(':
        ++parens;
        break;
      case ')':
        // Held at 0, since a negative depth would keep TopLevel false for the text that follows.
        // In "a), b" the comma still splits.
        parens = std::max<int64_t>(0, parens - 1);
        break;
      case '[':
        ++brackets;
        break;
      case ']':
        brackets = std::max<int64_t>(0, brackets - 1);
        break;
      default:
        break;
    }
    return 1;
  }
};

}  // namespace

// The parts are views into text, which must outlive them. ":is(a, b), c" gives ":is(a, b)" and
// "c"; empty parts are dropped, so "a,,b" gives two. After an unclosed quote, comment or
// parenthesis no comma splits, and the rest stays one part.
std::vector<std::string_view> SplitTopLevelCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  const std::string_view t = Trim(text);
  if (t.empty()) return parts;
  NestState state;
  size_t start = 0;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == ',' && state.TopLevel()) {
      const std::string_view part = Trim(t.substr(start, i - start));
      if (!part.empty()) parts.push_back(part);
      start = ++i;
      continue;
    }
    i += state.Step(t, i);
  }
  const std::string_view last = Trim(t.substr(std::min(start, t.size())));
  if (!last.empty()) parts.push_back(last);
  // Text made only of commas comes back whole, so text that is not blank yields at least one part.
  if (parts.empty()) parts.push_back(t);
  return parts;
}

// Blanks around a combinator are removed and then, if asked for, one is put back on each side: "a
// >b" becomes "a > b" or "a>b". Inside brackets and parentheses nothing changes, so "[x~=y]" and
// ":nth-child(2n + 1)" stay as written.
std::string SpaceCombinators(std::string_view text, bool space_around) {
  std::string out;
  out.reserve(text.size() + 8);
  NestState state;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if ((c == '+' || c == '>' || c == '~') && state.TopLevel()) {
      while (!out.empty() && kLineBlanks.find(out.back()) != std::string_view::npos) out.pop_back();
      // No blank goes before a combinator that opens the text, so "> a" does not gain a leading
      // one.
      if (space_around && !out.empty()) out.push_back(' ');
      out.push_back(c);
      ++i;
      while (i < text.size() && kLineBlanks.find(text[i]) != std::string_view::npos) ++i;
      if (space_around && i < text.size()) out.push_back(' ');
      continue;
    }
    const size_t n = state.Step(text, i);
    // Step may take two bytes, and both are copied, so escapes and comment markers stay intact.
    out.append(text.substr(i, n));
    i += n;
  }
  return std::string(Trim(out));
}

std::string NormalizeSelector(std::string_view text, bool space_around) {
  return SpaceCombinators(Trim(text), space_around);
}

// Returns at least one line. An empty head gives a single empty string, which WriteRuleHead
// recognises as a rule without a selector.
std::vector<std::string> LayoutSelectors(std::string_view head, const CssOptions& options) {
  const std::string_view s = Trim(head);
  if (s.empty()) return {std::string()};
  // The prelude of an at-rule is no selector list: the ">" and the comma in "@media (width >
  // 600px), print" are left alone.
  if (s.front() == '@') return {std::string(s)};
  const std::vector<std::string_view> parts = SplitTopLevelCommas(s);
  // A ">" in verbatim text could be taken for a combinator, so such a head is only split, never
  // respaced. When selectors share a line it is returned whole, with its commas as written.
  if (HasVerbatimMarker(s)) {
    if (options.NewlineBetweenSelectors && parts.size() > 1) {
      return std::vector<std::string>(parts.begin(), parts.end());
    }
    return {std::string(s)};
  }
  if (parts.size() <= 1) return {NormalizeSelector(s, options.SpaceAroundSelectorSeparator)};
  std::vector<std::string> lines;
  lines.reserve(parts.size());
  for (std::string_view part : parts) {
    lines.push_back(NormalizeSelector(part, options.SpaceAroundSelectorSeparator));
  }
  if (options.NewlineBetweenSelectors) return lines;
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.append(kSelectorJoiner);
    joined.append(lines[i]);
  }
  return {std::move(joined)};
}

// Only the first colon separates: "background : url(a:b)" is cut after "background", and the
// second colon stays in the value. Text with no colon, with nothing before it, or with a "{" is
// returned unchanged.
std::string NormalizeDeclaration(std::string_view text) {
  const size_t colon = text.find(':');
  if (HasVerbatimMarker(text) || colon == std::string_view::npos || colon == 0 ||
      text.find('{') != std::string_view::npos) {
    return std::string(text);
  }
  bool in_single = false;
  bool in_double = false;
  // An open quote at the colon means that the colon belongs to a string, as in "'a:b'", so the
  // text is not a property and its value.
  for (size_t i = 0; i < colon; ++i) {
    if (text[i] == '\'' && !in_double) in_single = !in_single;
    if (text[i] == '"' && !in_single) in_double = !in_double;
  }
  if (in_single || in_double) return std::string(text);
  std::string_view before = text.substr(0, colon);
  std::string_view after = text.substr(colon + 1);
  while (!before.empty() && kIndentBlanks.find(before.back()) != std::string_view::npos) {
    before.remove_suffix(1);
  }
  while (!after.empty() && kIndentBlanks.find(after.front()) != std::string_view::npos) {
    after.remove_prefix(1);
  }
  std::string out;
  out.reserve(before.size() + kPropertySeparator.size() + after.size());
  out.append(before).append(kPropertySeparator).append(after);
  return out;
}

// OnOpenBrace passes the depth before raising it, so the head is indented like the block around
// it. The text ends right after the "{"; the caller sets the line state for what follows.
void CssScanner::WriteRuleHead(std::string_view head, int64_t depth) {
  const std::vector<std::string> parts = LayoutSelectors(head, options_);
  // Segments can push the sum below zero: base 1, depth 0 and segment indent -2 give 0.
  const int64_t level = std::max<int64_t>(0, depth + base_indent_ + segment_indent_);
  // Indentation only where a line starts; after other text one blank.
  auto begin_line = [&] {
    if (AtPhysicalLineStart()) {
      WriteIndentAt(level);
    } else {
      WriteSeparatingSpace();
    }
  };
  const bool no_selector = parts.size() == 1 && parts[0].empty();
  if (expanded_) {
    if (!no_selector) {
      // In the expanded style "a, b" takes three lines: "a,", "b" and "{". Each line feed makes
      // the next begin_line indent.
      for (size_t i = 0; i < parts.size(); ++i) {
        begin_line();
        out_.Write(parts[i]);
        if (i + 1 < parts.size()) out_.WriteByte(',');
        out_.WriteByte('\n');
      }
    }
    begin_line();
    out_.WriteByte('{');
    return;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    begin_line();
    out_.Write(parts[i]);
    if (i + 1 < parts.size()) {
      out_.Write(",\n");
    } else if (parts[i].empty() && EndsWithBlank()) {
      // begin_line has just left a line start, indentation or a blank, so without a selector the
      // bare brace is enough.
      out_.WriteByte('{');
    } else {
      out_.Write(kBlockOpener);
    }
  }
}

}  // namespace phpq::format::css
