// Alignment of trailing comments and of CSS declaration values.
#include "base/bracket_depth.h"
#include "format/postpass/line_frame.h"
#include "format/postpass/postpass_steps.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format {

// Returns the first "#" or "//" outside quotes, together with the marker found. The loop stops one
// byte early so that line[i + 1] can be read.
CommentStart FindCommentStart(std::string_view line) {
  char quote = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const char c = line[i];
    if (StepInQuote(c, &quote, &i)) continue;
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '#') {
      return {static_cast<int64_t>(i), "#"};
    } else if (c == '/' && line[i + 1] == '/') {
      return {static_cast<int64_t>(i), "//"};
    }
  }
  // The walk stops before the last byte: a "#" there counts when no quote
  // is open.
  if (quote == 0 && !line.empty() && line.back() == '#') {
    return {static_cast<int64_t>(line.size() - 1), "#"};
  }
  return {};
}

std::string AlignInlineComments(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  auto split = [&](const Line& line) -> std::optional<AlignItem> {
    const CommentStart start = FindCommentStart(line.text);
    // Turns away both a missing comment and one at column 0, which has no code before it.
    if (start.pos <= 0) return std::nullopt;
    const std::string_view code = TrimRightSet(line.text.substr(0, start.pos));
    // An indented comment on a line of its own stays where it is. Past this check `code` holds a
    // non-blank byte, so front() on the body is valid.
    if (IsBlankText(code)) return std::nullopt;
    const std::string_view indent = Indentation(code);
    const std::string_view body = code.substr(indent.size());
    if (body.front() == '*' || body.substr(0, 2) == kBlockCommentOpener) return std::nullopt;
    AlignItem item;
    item.indent = indent;
    // Includes the indentation, so the comment column is measured from the start of the line.
    item.left = code;
    item.after = std::string(line.text.substr(start.pos));
    item.kind = regions.KindAt(line.offset + start.pos);
    item.marker = start.marker;
    return item;
  };
  auto starts = [](const AlignItem& item) {
    if (item.kind == kKeepKind || item.kind == kStyleKind) return false;
    // In JavaScript "#" does not open a comment; it introduces private names, for instance.
    return !(item.kind == kScriptKind && item.marker == "#");
  };
  auto joins = [](const AlignItem& first, const AlignItem& item) {
    // "#" and "//" comments on neighbouring lines form separate groups, as do comments in
    // different kinds of region.
    return item.marker == first.marker && item.kind == first.kind;
  };
  return AlignGroups(text, regions, split, starts, joins);
}

// Returns the first colon outside quotes, comments, parentheses and square brackets, or -1. In
// "background: url(a:b)" that is the one at 10; the colon of "(min-width: 3px)" stays hidden.
int64_t FindCssColon(std::string_view line) {
  char quote = 0;
  base::BracketDepth brackets;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (StepInQuote(c, &quote, &i)) continue;
    if (line.substr(i, 2) == kBlockCommentOpener) {
      const size_t close = line.find(kBlockCommentCloser, i + 2);
      // The rest of the line is comment text, so no colon can follow.
      if (close == std::string_view::npos) return -1;
      i = close + 1;
      continue;
    }
    // Braces are counted but do not hide a colon.
    if (brackets.Step(c)) continue;
    switch (c) {
      case '\'':
      case '"':
        quote = c;
        break;
      case ':':
        // Tests the two counts instead of AtTop, because declarations normally stand inside
        // braces.
        if (brackets.paren == 0 && brackets.bracket == 0) return static_cast<int64_t>(i);
        break;
    }
  }
  return -1;
}

namespace {

// key + ":" + blanks + the value without its leading blanks.
std::optional<AlignItem> ColonItem(const Line& line, int64_t colon, const RegionIndex& regions) {
  // The key keeps its indentation, and one made of blanks alone yields no item.
  const std::string_view key = TrimRightSet(line.text.substr(0, colon));
  if (IsBlankText(key)) return std::nullopt;
  AlignItem item;
  item.indent = Indentation(line.text);
  item.left = key;
  // The colon stays attached to the key and the padding follows it, unlike the arrow and "="
  // items, whose operator moves with the value.
  item.before_pad = ":";
  // Dropping the old blanks lets the new padding alone set the value's column.
  item.after = std::string(TrimLeftSet(line.text.substr(colon + 1)));
  item.kind = regions.KindAt(line.offset + colon);
  return item;
}

}  // namespace

std::optional<AlignItem> CssDeclarationItem(const Line& line, const RegionIndex& regions) {
  const int64_t colon = FindCssColon(line.text);
  if (colon < 0) return std::nullopt;
  const std::string_view body = TrimLeftSet(line.text);
  // At-rules and comment lines may contain a colon without being declarations.
  if (body.empty() || body.front() == '@' || body.front() == '*' ||
      body.substr(0, 2) == kBlockCommentOpener) {
    return std::nullopt;
  }
  // A line with "{" is taken for a rule head, so the colon of "a:hover {" is not treated as one
  // between property and value.
  if (line.text.find('{') != std::string_view::npos || Trimmed(line.text) == "}" ||
      line.text.find(kCssExcludedA) != std::string_view::npos ||
      line.text.find(kCssExcludedB) != std::string_view::npos) {
    return std::nullopt;
  }
  return ColonItem(line, colon, regions);
}

// The refusals run before the colon search, since such lines can hold a colon that separates no
// property from its value.
std::optional<AlignItem> JsPropertyItem(const Line& line, const RegionIndex& regions) {
  const std::string_view t = TrimLeftSet(line.text);
  if (t.empty() || t.front() == '*' || t.front() == '<' || t.substr(0, 2) == kBlockCommentOpener ||
      t.substr(0, 2) == kLineCommentMarker) {
    return std::nullopt;
  }
  const std::string_view trimmed = Trimmed(line.text);
  // The full keyword list keeps out lines like "case 1:". A keyword directly followed by the
  // colon, as in "get: f", does not match, so it can still be a property.
  if (trimmed == "}" || trimmed == "]" || trimmed.starts_with(kJsExcludedBrace) ||
      trimmed.starts_with(kJsExcludedBracket) || BeginsWithKeyword(line.text, false)) {
    return std::nullopt;
  }
  const int64_t colon = FindJsColon(line.text);
  if (colon < 0) return std::nullopt;
  return ColonItem(line, colon, regions);
}

std::string AlignCssDeclarations(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  auto split = [&](const Line& line) { return CssDeclarationItem(line, regions); };
  // The splitter looks at lines of every region; this test confines the alignment to style
  // content.
  auto starts = [](const AlignItem& item) { return item.kind == kStyleKind; };
  auto joins = [](const AlignItem& first, const AlignItem& item) {
    return item.kind == first.kind;
  };
  return AlignGroups(text, regions, split, starts, joins);
}

}  // namespace phpq::format
