/*
 * Decides whether a bracketed list breaks over lines, renders its elements, joins them and
 * re-indents broken text. RenderListItems turns nodes into ListItems whose offsets point into the
 * source; JoinListItemsMultiLine goes back to those offsets to find the blank lines between
 * neighbours, so it must be given the source the nodes were parsed from. The functions keep no
 * state between calls and answer with new values.
 */
#include "format/php/list_layout.h"

#include "base/text.h"
#include "format/php/format_state.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

template <class Nodes>
std::vector<ListItem> RenderItems(const Nodes& nodes, std::string_view item_indent,
                                  const ItemRenderer& render) {
  std::vector<ListItem> items;
  for (const ast::Node* n : nodes) {
    const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
    // A ListItem needs offsets to be found in the source again, so a node without a position is
    // left out just like a null one.
    if (p == nullptr) continue;
    const std::string text = render(n, item_indent);
    const std::string_view trimmed = base::TrimAsciiSpace(text);
    if (trimmed.empty()) continue;
    items.push_back({p->StartPos, p->EndPos, std::string(trimmed)});
  }
  return items;
}

bool LineFeedIn(std::string_view source, int64_t from, int64_t to) {
  const int64_t start = from < 0 ? 0 : from;
  // An inverted range collapses to an empty one and an overlong one is cut, so the substr below
  // stays within the source.
  const int64_t end = ClampOffset(to < start ? start : to, source.size());
  if (start >= end) return false;
  return source.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)).find('\n') !=
         std::string_view::npos;
}

}  // namespace

bool WantsMultiLine(std::string_view mode, std::string_view inner, std::string_view one_line,
                    bool has_comment, bool has_trailing_comma, int64_t max_width) {
  if (mode == kLayoutAuto) {
    // The width is counted in bytes, not columns, and a line of exactly max_width still fits.
    return has_comment || has_trailing_comma || static_cast<int64_t>(one_line.size()) > max_width;
  }
  if (mode == kLayoutForceMulti) return true;
  // A comment breaks the list even here: on a single line, a "//" comment would swallow the
  // elements and the bracket after it.
  if (mode == kLayoutForceSingle) return has_comment;
  return inner.find('\n') != std::string_view::npos || has_comment || has_trailing_comma;
}

bool ContainsComment(std::string_view text) {
  bool line_start = true;
  char quote = 0;
  bool escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (quote != 0) {
      // The byte after a backslash is skipped, so in 'it\'s // x' the inner quote does not end the
      // string and the "//" stays string text.
      if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
        break;
      case '\n':
      case '\r':
        line_start = true;
        break;
      case '"':
      case '\'':
        quote = c;
        line_start = false;
        break;
      case '#':
        if (line_start) return true;
        break;
      case '/':
        if (i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) return true;
        line_start = false;
        break;
      default:
        line_start = false;
        break;
    }
  }
  return false;
}

bool EndsWithComma(std::string_view text) {
  const std::string_view t = base::TrimRightBytes(text, kTrimSet);
  return !t.empty() && t.back() == ',';
}

std::vector<ListItem> RenderListItems(std::string_view source, const ast::NodeList& nodes,
                                      std::string_view item_indent, const ItemRenderer& render) {
  (void)source;
  return RenderItems(nodes, item_indent, render);
}

std::vector<ListItem> RenderListItems(std::string_view source,
                                      const std::vector<const ast::Node*>& nodes,
                                      std::string_view item_indent, const ItemRenderer& render) {
  (void)source;
  return RenderItems(nodes, item_indent, render);
}

std::string JoinListItemsMultiLine(std::string_view source, int64_t from, int64_t limit,
                                   const std::vector<ListItem>& items, bool trailing_comma,
                                   std::string_view item_indent) {
  std::string out;
  if (items.empty()) return out;
  const int64_t end_of_source = static_cast<int64_t>(source.size());
  const int64_t stop = limit < end_of_source ? limit : end_of_source;
  int64_t pos = from;
  for (size_t i = 0; i < items.size(); ++i) {
    const ListItem& item = items[i];
    if (i > 0) out += '\n';
    // Starts behind the previous element's comma and stops at the first byte that is neither blank
    // nor line feed. For "1,\n\n\n2" the first line feed only ends the element's line and the
    // other two add one blank line each; in "1, // x\n\n2" the comment stops the scan and none is
    // added.
    if (i > 0 && pos < item.StartPos) {
      const size_t a = static_cast<size_t>(ClampOffset(pos, source.size()));
      const size_t b = static_cast<size_t>(ClampOffset(item.StartPos, source.size()));
      int breaks = 0;
      for (size_t k = a; k < b; ++k) {
        const char c = source[k];
        if (c == ' ' || c == '\t') continue;
        if (c != '\n') break;
        if (++breaks > 1) out += '\n';  // each line feed after the first: one blank line
      }
    }
    out += item_indent;
    out += item.Text;
    if (i + 1 < items.size() || trailing_comma) out += ',';
    pos = item.EndPos > 0 ? item.EndPos : item.StartPos;
    // Steps over the comma as well as blanks; left in place, it would end the next element's scan
    // before its first line feed.
    while (pos >= 0 && pos < stop) {
      const char c = source[static_cast<size_t>(pos)];
      if (c != ' ' && c != '\t' && c != ',') break;
      ++pos;
    }
  }
  return out;
}

std::string ReindentText(std::string_view text, std::string_view old_indent,
                         std::string_view new_indent, const std::vector<bool>& inside_literal) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size());
  size_t line = 0;
  for (std::string_view rest = text;; ++line) {
    const size_t nl = rest.find('\n');
    std::string_view l = rest.substr(0, nl);
    if (line > 0) out += '\n';
    // Lines beyond the end of the vector count as code, which is what makes its empty default
    // work.
    if (line < inside_literal.size() && inside_literal[line]) {
      out += l;  // a string's bytes are its value
    } else if (!base::TrimAsciiSpace(l).empty()) {
      if (line == 0) {
        l = base::TrimLeftBytes(l, kBlankSet);
      } else if (!old_indent.empty() && l.starts_with(old_indent)) {
        // Only the exact old prefix goes, so deeper nesting survives: moving from four blanks to
        // two, a line with six ends up with four. A line that does not start with the prefix keeps
        // its blanks behind the new indentation.
        l.remove_prefix(old_indent.size());
      }
      out += new_indent;
      out += l;
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

bool NewlineBeforeToken(std::string_view source, const ast::Node* node, const lexer::Token* token) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr || token == nullptr) return false;
  return LineFeedIn(source, p->EndPos, token->Pos.StartPos);
}

bool NewlineAfterToken(std::string_view source, const lexer::Token* token, const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr || token == nullptr) return false;
  return LineFeedIn(source, token->Pos.EndPos, p->StartPos);
}

std::string ContinuationIndent(const FormatState& state, std::string_view source,
                               const ast::Node* node, std::string_view current_indent) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return std::string(current_indent);
  const std::string_view line = LineIndentAt(source, p->StartPos);
  // The longer of the two by byte count wins. With eight blanks on the source line and four as
  // current_indent, a node behind "$a = " on that line gets eight blanks plus one unit.
  std::string base(line.size() >= current_indent.size() ? line : current_indent);
  // Back from the node's start over blanks: did it begin its own line?
  int64_t i = ClampOffset(p->StartPos, source.size()) - 1;
  while (i >= 0 && base::IsBlank(source[static_cast<size_t>(i)])) --i;
  const bool own_line =
      i < 0 || (source[static_cast<size_t>(i)] == '\n' || source[static_cast<size_t>(i)] == '\r');
  // Without any base the result is one unit, even for a node that began its own line, so a
  // continuation never sits at column zero here.
  if (base.empty()) return state.IndentUnit;
  if (!own_line) base += state.IndentUnit;
  return base;
}

}  // namespace phpq::format::php
