/*
 * Goes through the text once, from "<" to "<", and reports each construct to the visitor in
 * document order. Bounds and tokens come from the tag functions; after a start tag with raw
 * content the position jumps to the matching end tag, which the next round visits like any other
 * tag.
 */
#include "format/html/tag_walk.h"

#include <algorithm>

#include "format/html/element_sets.h"
#include "format/html/tags.h"

namespace phpq::format::html {

namespace {

constexpr bool StartsTag(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!';
}

}  // namespace

int64_t WalkTags(std::string_view text, FormatSettings& settings, Delimiters delimiters,
                 TagWalkVisitor& visitor) {
  const NameSet& raw_content = RawContentTags(settings);
  const int64_t n = static_cast<int64_t>(text.size());
  int64_t tags = 0;
  // Lines are counted on from the last tag, which gives LineAtOffset's
  // answer without recounting from the start at every tag.
  int64_t counted_to = 0;
  int64_t line = 1;
  for (int64_t pos = 0; pos < n;) {
    if (text[pos] != '<' || pos + 1 >= n) {
      ++pos;
      continue;
    }
    const char next = text[pos + 1];
    if (next == '?') {
      const PhpBlockEnd block = SkipPhpBlock(text, pos);
      if (!block.found) {
        ++pos;
        continue;
      }
      // The block's end is its last byte, while the visitor gets the offset after it; -1 is kept
      // apart, since adding 1 would make it 0.
      visitor.Php(pos, block.end < 0 ? -1 : block.end + 1);
      if (block.end < 0) break;
      pos = block.end + 1;
      continue;
    }
    // A "<" before anything else, as in "a < b" or "<3", is plain text.
    if (!StartsTag(next)) {
      ++pos;
      continue;
    }
    const int64_t end = FindTagEnd(text, pos);
    if (end < 0) {
      visitor.Unclosed(pos);
      break;
    }
    line += std::count(text.begin() + counted_to, text.begin() + pos, '\n');
    counted_to = pos;
    const HtmlToken token = ClassifyTag(text.substr(pos, end + 1 - pos), line, delimiters);
    ++tags;
    visitor.Tag(pos, end + 1, line, token);
    pos = end + 1;
    if (token.Kind == HtmlTokenKind::kStartTag && !token.SelfClosing &&
        raw_content.Contains(token.Name)) {
      const int64_t close = FindClosingTag(text, pos, token.Name);
      visitor.RawContent(token.Name, pos, close);
      if (close < 0) break;
      // This is the "<" of the end tag, not the byte after the tag, so the end tag gets its own
      // Tag call and is counted.
      pos = close;
    }
  }
  return tags;
}

}  // namespace phpq::format::html
