/*
 * Rebuilds an array literal from its rendered items, or copies it from the source when rebuilding
 * would lose something. The items are rendered first, since both the check of the text between
 * them and the choice of layout need the results. The one-line form is then built aside and
 * measured, and only when it is refused are the items written on lines of their own. The check and
 * the broken form walk the gaps with the same steps, so what the first accepts the second can
 * write.
 */
#include "format/php/array_literal.h"

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/comments.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/list_layout.h"
#include "format/php/paren_list.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// Without options the value is empty, which the comparisons in this file treat like a setting that
// forces nothing.
std::string_view Option(const FormatState& state, const std::string FormatOptions::*field) {
  return state.Options != nullptr ? std::string_view(state.Options->*field) : std::string_view();
}

std::string_view Slice(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to < a ? a : to, source.size());
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// Steps over blanks and commas but stops at a line feed, so the line breaks stay in the next gap,
// where blank lines are counted. For "1, // a" with the item ending at offset 1 the result is 3,
// the start of the comment.
int64_t AfterItem(std::string_view source, const ListItem& item, int64_t limit) {
  int64_t pos = item.EndPos > 0 ? item.EndPos : item.StartPos;
  const int64_t stop = ClampOffset(limit, source.size());
  while (pos >= 0 && pos < stop) {
    const char c = source[static_cast<size_t>(pos)];
    if (c != ' ' && c != '\t' && c != ',') break;
    ++pos;
  }
  return pos;
}

bool OnlyBlanks(std::string_view text) { return base::TrimAsciiSpace(text).empty(); }

enum class Gaps { kBlank, kComments, kUnwritable };

// What the stretches between items hold: white space only, comments the
// broken form writes again, or something it would not write (anything
// after the last item included).
Gaps ClassifyGaps(std::string_view source, int64_t from, int64_t to,
                  const std::vector<ListItem>& items, std::string_view item_indent) {
  // Must advance exactly as WriteExpandedListWithComments does, or a comment could be accepted
  // here and not written there. Without items the whole interior is the stretch after the last
  // one, so a lone comment makes the array unwritable.
  int64_t pos = from;
  Gaps result = Gaps::kBlank;
  for (const ListItem& item : items) {
    if (pos < item.StartPos) {
      const std::string_view gap = Slice(source, pos, item.StartPos);
      if (!OnlyBlanks(gap)) {
        if (!ReformatComments(gap, item_indent).ok) return Gaps::kUnwritable;
        result = Gaps::kComments;
      }
    }
    pos = AfterItem(source, item, to);
  }
  return OnlyBlanks(Slice(source, pos, to)) ? result : Gaps::kUnwritable;
}

// The item lines of the broken form, the comments and blank lines before
// each item kept; false when there is no item.
bool WriteExpandedListWithComments(TextBuffer& out, std::string_view source, int64_t from,
                                   int64_t to, const std::vector<ListItem>& items,
                                   std::string_view item_indent, bool trailing_comma) {
  if (items.empty()) return false;
  int64_t pos = from;
  for (size_t i = 0; i < items.size(); ++i) {
    const ListItem& item = items[i];
    if (pos < item.StartPos) {
      const std::string_view gap = Slice(source, pos, item.StartPos);
      CommentLines comments = ReformatComments(gap, item_indent);
      if (comments.ok) {
        for (const std::string& line : comments.lines) {
          out.Write(line);
          out.WriteByte('\n');
        }
      } else {
        // One line feed merely ends the line before, so only those beyond the first are blank
        // lines: a gap with two breaks keeps one blank line.
        int breaks = 0;
        for (char c : gap) breaks += c == '\n' ? 1 : 0;
        for (int k = 1; k < breaks; ++k) out.WriteByte('\n');
      }
    }
    out.Write(item_indent);
    out.Write(item.Text);
    if (i + 1 < items.size() || trailing_comma) out.Write(kCommaTight);
    out.WriteByte('\n');
    pos = AfterItem(source, item, to);
  }
  // Drops the line feed of the last item; the caller writes its own before the closer.
  out.Truncate(static_cast<int64_t>(out.Len()) - 1);
  return true;
}

}  // namespace

void PrintArrayLiteral(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent) {
  const auto* array = ast::As<ast::ExprArray>(node);
  if (array == nullptr || array->OpenBracketToken == nullptr ||
      array->CloseBracketToken == nullptr) {
    WriteVerbatim(state, source, node);
    return;
  }
  // A trailing comma ends the items with an empty one; a hole anywhere else
  // would be closed by the rebuilt list.
  std::vector<const ast::Node*> nodes;
  for (uint32_t i = 0; i < array->Items.size(); ++i) {
    const ast::Node* item = array->Items[i];
    const bool positioned = item != nullptr && item->GetPosition() != nullptr;
    // Only the final slot may be empty, as in "[1, ]". A hole such as the one in "[, $a]" decides
    // which element is meant, so that array is copied.
    if (!positioned && i + 1 == array->Items.size()) break;
    if (!positioned) {
      WriteVerbatim(state, source, node);
      return;
    }
    nodes.push_back(item);
  }
  const std::string_view syntax = Option(state, &FormatOptions::shortArraySyntax);
  // Any value but the two forced ones keeps the source's form, told by whether the "array" keyword
  // is there.
  const bool long_form = syntax == "force-long"    ? true
                         : syntax == "force-short" ? false
                                                   : array->ArrayToken != nullptr;
  const std::string_view opener = long_form ? kLongArrayOpener : kShortArrayOpener;
  const std::string_view closer = long_form ? kLongArrayCloser : kShortArrayCloser;
  const int64_t from = ClampOffset(array->OpenBracketToken->Pos.EndPos, source.size());
  int64_t to = ClampOffset(array->CloseBracketToken->Pos.StartPos, source.size());
  if (to < from) to = from;
  const std::string_view interior = Slice(source, from, to);
  const bool trailing = EndsWithComma(interior);

  // The items are rendered for the broken form first, one unit deeper than the array; the one-line
  // form starts from the same texts.
  const std::string item_indent = std::string(indent) + state.IndentUnit;
  ArgumentRenderer argument_render(state, source);
  const ItemRenderer render = argument_render;
  MemoRenderer memo(source, render);
  const std::vector<ListItem> items =
      RenderListItems(source, nodes, item_indent, memo.AsItemRenderer(true));
  const Gaps gaps = ClassifyGaps(source, from, to, items, item_indent);
  // Has to come before the first write to the output, as the copy replaces the whole literal.
  if (gaps == Gaps::kUnwritable) {
    WriteVerbatim(state, source, node);
    return;
  }
  // A comment between items (also one the interior scan does not see, as a
  // "#" after other text) keeps the broken form, where it is written.
  const bool comment = ContainsComment(interior) || gaps == Gaps::kComments;
  const auto join = [&](const std::vector<ListItem>& from_items) {
    ScratchCodeBuffer scratch(state);
    TextBuffer& b = scratch.Buffer();
    b.Write(opener);
    for (size_t i = 0; i < from_items.size(); ++i) {
      if (i > 0) b.Write(ListSeparator(state));
      b.Write(from_items[i].Text);
    }
    b.Write(closer);
    return scratch.Text();
  };
  std::string inline_text = join(items);
  TextBuffer& out = *state.CodeBuffer;
  const int64_t width = state.Options != nullptr ? state.Options->maxInlineWidth : 80;
  if (!WantsMultiLine(Option(state, &FormatOptions::arrays), interior, inline_text, comment,
                      trailing, width)) {
    // Inline items continue from the array's line, not from lines of their own.
    if (inline_text.find('\n') != std::string::npos) {
      // An item that spans lines carries the deeper indentation on its later lines, which would be
      // one unit too far when the item starts on the array's own line. Single-line items need no
      // second rendering.
      inline_text = join(RenderListItems(source, nodes, indent, memo.AsItemRenderer(false)));
    }
    out.Write(inline_text);
    return;
  }
  const std::string_view trailing_mode =
      Option(state, &FormatOptions::trailingCommaMultilineArrays);
  // Without "add" or "remove" the source decides: a comma before the closer stays, and none is
  // added.
  const bool trailing_flag = trailing_mode == "add"      ? true
                             : trailing_mode == "remove" ? false
                                                         : trailing;
  out.Write(opener);
  out.WriteByte('\n');
  // False means there are no items. The closer then follows on the next line, or after one blank
  // line if the source had a blank line inside.
  if (WriteExpandedListWithComments(out, source, from, to, items, item_indent, trailing_flag)) {
    out.WriteByte('\n');
  } else if (HasBlankLineInside(source, from, to)) {
    out.WriteByte('\n');
  }
  out.Write(indent);
  out.Write(closer);
}

}  // namespace phpq::format::php
