/*
 * Lays out parenthesised lists, above all call arguments, inline, hugging the parenthesis or with
 * one item per line. PrintArgumentList first deals with lists that must be copied or are empty,
 * then lets LayoutParenList render the items and choose between inline and expanded, and may still
 * replace that choice by a joined or hugged form. Trying several layouts asks for the same nodes
 * again, so items are rendered through MemoRenderer, whose memo is shared by the nested lists on
 * the same thread. Interior offsets run from just after "(" up to, but not including, ")".
 */
#include "format/php/paren_list.h"

#include <map>
#include <tuple>
#include <utility>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/nested_constructs.h"
#include "format/php/php_texts.h"
#include "format/php/source_copy.h"

namespace phpq::format::php {
namespace {

std::string_view Option(const FormatState& state, const std::string FormatOptions::*field) {
  return state.Options != nullptr ? std::string_view(state.Options->*field) : std::string_view();
}

int64_t MaxWidth(const FormatState& state) {
  return state.Options != nullptr ? state.Options->maxInlineWidth : 80;
}

// The renders of one outermost list print, shared by the lists nested in
// it: a node is rendered at most once per indentation however many layouts
// its enclosing lists try.
struct RenderMemo {
  // The number of MemoRenderer objects alive on this thread. The texts are kept until it is back
  // at zero.
  int depth = 0;
  // The own-line flag and the indentation belong to the key because the same node can come out
  // differently under each. A std::map leaves its entries in place when others are added, which
  // keeps the references returned by MemoRenderer valid while nested lists add theirs.
  std::map<std::tuple<const ast::Node*, int64_t, bool, std::string>, std::string> texts;
};
thread_local RenderMemo memo;

// Looks at the half-open range from `from` to `to`, cut to the source. An empty or reversed range
// has no line feed.
bool LineFeedIn(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to, source.size());
  if (a >= b) return false;
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)).find('\n') !=
         std::string_view::npos;
}

const ast::Position* PositionOf(const ast::Node* n) {
  return n != nullptr ? n->GetPosition() : nullptr;
}

// Past the item's end over blanks, tabs and commas, up to `limit`.
int64_t AfterItem(std::string_view source, const ast::Position* p, int64_t limit) {
  // Stops at a line feed, so a break after the comma still counts as lying before the next item.
  // In `f(1 , 2)` the first item ends at 3 and the result is 6, the start of the `2`.
  int64_t pos = p->EndPos > 0 ? p->EndPos : p->StartPos;
  const int64_t stop = ClampOffset(limit, source.size());
  while (pos >= 0 && pos < stop) {
    const char c = source[static_cast<size_t>(pos)];
    if (c != ' ' && c != '\t' && c != ',') break;
    ++pos;
  }
  return pos;
}

// Only the gaps count: after "(", between items and before the end. A call whose single array
// argument spans lines, but starts and ends against the parentheses, has no break here.
bool HasLineBreakAroundItems(std::string_view source, const lexer::Token* open_paren,
                             const ast::NodeList& nodes, int64_t interior_end) {
  if (open_paren == nullptr) return false;
  int64_t prev = open_paren->Pos.EndPos;
  for (const ast::Node* n : nodes) {
    const ast::Position* p = PositionOf(n);
    // An item without a position is stepped over, so the next gap tested reaches across it.
    if (p == nullptr) continue;
    if (prev < p->StartPos && LineFeedIn(source, prev, p->StartPos)) return true;
    prev = p->EndPos;
  }
  return LineFeedIn(source, prev, interior_end);
}

bool FirstItemOnParenLine(std::string_view source, const lexer::Token* open_paren,
                          const ast::NodeList& nodes) {
  if (nodes.size() == 0 || open_paren == nullptr) return false;
  const ast::Position* p = PositionOf(nodes[0]);
  return p != nullptr && !LineFeedIn(source, open_paren->Pos.EndPos, p->StartPos);
}

bool IsHuggedClosureArgument(std::string_view source, const ast::NodeList& arguments,
                             const lexer::Token* open_paren) {
  if (arguments.size() != 1 || open_paren == nullptr) return false;
  const auto* arg = ast::As<ast::Argument>(arguments[0]);
  if (arg == nullptr || arg->Expr == nullptr || arg->Expr->node_type != ast::NodeType::ExprClosure)
    return false;
  const ast::Position* p = PositionOf(arg);
  return p != nullptr && !LineFeedIn(source, open_paren->Pos.EndPos, p->StartPos);
}

// Items are rendered at the call's own indentation, not one unit deeper, because they share the
// call's line. Those without a position are left out.
std::string JoinItemsInline(const FormatState& state, std::string_view source,
                            const ast::NodeList& nodes, std::string_view indent,
                            MemoRenderer& render) {
  (void)source;
  std::string out;
  bool first = true;
  for (const ast::Node* n : nodes) {
    if (PositionOf(n) == nullptr) continue;
    if (!first) out += ListSeparator(state);
    first = false;
    out += base::TrimAsciiSpace(render(n, indent));
  }
  return out;
}

bool TrailingFlag(std::string_view mode, bool source_has_one) {
  if (mode == "add") return true;
  if (mode == "remove") return false;
  // Every other mode, a missing option included, keeps what the source had.
  return source_has_one;
}

// The first argument after "(", later ones on lines of their own once the
// source (or "auto") broke before one; no text when the list does not
// qualify.
bool HugArgumentList(FormatState& state, std::string_view source, std::string_view callee,
                     std::string_view space, const lexer::Token* open_paren,
                     const ast::NodeList& arguments, int64_t interior_start, int64_t interior_end,
                     std::string_view indent, std::string_view mode, MemoRenderer& render,
                     std::string& out) {
  // Both refusals come before `out` is touched, so the caller can go on to another layout.
  if (!FirstItemOnParenLine(source, open_paren, arguments)) return false;
  if (mode == kLayoutPreserve &&
      !HasLineBreakAroundItems(source, open_paren, arguments, interior_end))
    return false;
  const std::string cont = std::string(indent) + state.IndentUnit;
  const int64_t a = ClampOffset(interior_start, source.size());
  const int64_t b = ClampOffset(interior_end < a ? a : interior_end, source.size());
  const bool trailing = TrailingFlag(
      Option(state, &FormatOptions::trailingCommaMultilineArgs),
      EndsWithComma(source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a))));
  out.assign(callee);
  out += space;
  out += '(';
  // Under "auto" the list counts as broken from the start, yet the first argument stays behind "("
  // because the breaks below are written only for i > 0.
  bool broken = mode == kLayoutAuto;
  int64_t prev = open_paren->Pos.EndPos;
  std::string last;
  size_t i = 0;
  for (const ast::Node* n : arguments) {
    const ast::Position* p = PositionOf(n);
    if (p == nullptr) continue;
    // Never goes back to false: after the first break each argument gets a line of its own. Under
    // "preserve", `f($a, $b,` followed by a line `$c, $d)` keeps `$a, $b` together and puts `$c`
    // and `$d` on separate lines.
    if (LineFeedIn(source, prev, p->StartPos)) broken = true;
    const bool at_cont = i > 0 && broken;
    // An argument that opens its own line is rendered one unit deeper and told so. One that
    // continues a line keeps the call's indentation.
    last =
        std::string(base::TrimAsciiSpace(render(n, at_cont ? cont : std::string(indent), at_cont)));
    if (i > 0) {
      if (broken) {
        out += kCommaTight;
        out += '\n';
        out += cont;
      } else {
        out += ListSeparator(state);
      }
    }
    out += last;
    prev = AfterItem(source, p, interior_end);
    ++i;
  }
  // When the last argument already ends in a closing bracket at the call's indentation, ")" goes
  // right behind it, as in `})`, and no trailing comma is added.
  if (EndsWithClosingLine(last, indent)) {
    out += ')';
    return true;
  }
  if (trailing) out += kCommaTight;
  out += '\n';
  out += indent;
  out += ')';
  return true;
}

}  // namespace

// Counts the renders really done on this thread, not the memo hits. The reference lets a caller
// set the count as well as read it.
int64_t& ListRenderCount() {
  thread_local int64_t count = 0;
  return count;
}

const std::string& MemoRenderer::operator()(const ast::Node* node, std::string_view indent,
                                            bool own_line) {
  const ast::Position* p = PositionOf(node);
  auto key = std::make_tuple(node, p != nullptr ? p->StartPos : -1, own_line, std::string(indent));
  // A hit returns the stored text without calling the renderer, however deep the node's own lists
  // go.
  auto it = memo.texts.find(key);
  if (it != memo.texts.end()) return it->second;
  ++ListRenderCount();
  // The value after a key or a label lands on the element's line.
  const ast::Node* after_head = nullptr;
  if (const auto* item = ast::As<ast::ExprArrayItem>(node); item != nullptr && item->Key != nullptr)
    after_head = item->Val;
  if (const auto* arg = ast::As<ast::Argument>(node);
      arg != nullptr && arg->ParameterNameToken != nullptr)
    after_head = arg->Expr;
  std::string text;
  {
    // The element may open its line, but a value behind a key or label never does, hence the fixed
    // `false` for it.
    LandingLine element(node, std::string(indent), own_line);
    LandingLine value(after_head, std::string(indent), false);
    // This call can come back here for nested lists and add entries, so the new text is stored
    // only afterwards, with a fresh insertion.
    text = render_(node, indent);
  }
  if (base::TrimAsciiSpace(text).empty()) text = std::string(VerbatimText(source_, node));
  return memo.texts.emplace(std::move(key), std::move(text)).first->second;
}

MemoRenderer::MemoRenderer(std::string_view source, const ItemRenderer& render)
    : source_(source), render_(render) {
  ++memo.depth;
}

// The keys hold bare node pointers, and entries kept beyond the outermost list could match another
// node that later gets the same address. References returned by operator() end here too.
MemoRenderer::~MemoRenderer() {
  if (--memo.depth == 0) memo.texts.clear();
}

// The returned function holds `this`, so it must not outlive the MemoRenderer.
ItemRenderer MemoRenderer::AsItemRenderer(bool own_line) {
  return [this, own_line](const ast::Node* n, std::string_view indent) {
    return (*this)(n, indent, own_line);
  };
}

std::string_view ListSeparator(const FormatState& state) {
  return Option(state, &FormatOptions::spaceAfterComma) == "never" ? kCommaTight : kCommaSeparator;
}

bool TextBetweenItems(std::string_view source, int64_t from, int64_t to,
                      const ast::NodeList& nodes) {
  int64_t pos = from;
  const auto gap_has_text = [&](int64_t end) {
    const int64_t a = ClampOffset(pos, source.size()), b = ClampOffset(end, source.size());
    for (int64_t k = a; k < b; ++k) {
      const char c = source[static_cast<size_t>(k)];
      if (c != ',' && kTrimSet.find(c) == std::string_view::npos && c != '\f' && c != '\v') {
        return true;
      }
    }
    return false;
  };
  for (const ast::Node* n : nodes) {
    const ast::Position* p = PositionOf(n);
    // Without a position the gaps around the item cannot be told, so the list counts as having
    // text there.
    if (p == nullptr) return true;
    if (gap_has_text(p->StartPos)) return true;
    // Moves only forward, so an item with a missing or smaller end does not reopen text already
    // passed.
    if (p->EndPos > pos) pos = p->EndPos;
  }
  return gap_has_text(to);
}

bool EndsWithClosingLine(std::string_view text, std::string_view indent) {
  const size_t nl = text.rfind('\n');
  if (nl == std::string_view::npos) return false;
  const std::string_view last = text.substr(nl + 1);
  // The last line must be exactly the indentation plus one bracket. With four blanks of
  // indentation, a last line of four blanks and `}` has 5 characters and fits, while one ending in
  // `})` has 6 and does not.
  if (last.size() != indent.size() + 1 || last.substr(0, indent.size()) != indent) return false;
  const char c = last.back();
  return c == ']' || c == ')' || c == '}';
}

ParenListLayout LayoutParenList(FormatState& state, std::string_view source, int64_t interior_start,
                                int64_t interior_end, const ast::NodeList& nodes,
                                std::string_view indent, std::string_view mode,
                                std::string_view trailing_mode, MemoRenderer& render) {
  const std::string item_indent = std::string(indent) + state.IndentUnit;
  const int64_t a = ClampOffset(interior_start, source.size());
  const int64_t b = ClampOffset(interior_end < a ? a : interior_end, source.size());
  const std::string_view interior =
      source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  // Items are rendered as if each had its own line one unit deeper, and the inline candidate below
  // is joined from these same texts. PrintArgumentList therefore joins anew when that candidate
  // turns out to span lines.
  const std::vector<ListItem> items =
      RenderListItems(source, nodes, item_indent, render.AsItemRenderer(true));
  ParenListLayout out;
  {
    ScratchCodeBuffer scratch(state);
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) scratch.Buffer().Write(ListSeparator(state));
      scratch.Buffer().Write(items[i].Text);
    }
    out.text = scratch.Text();
  }
  const bool trailing = EndsWithComma(interior);
  const bool comment = ContainsComment(interior);
  // The inline text is the default result and is replaced only if several lines are wanted. The
  // trailing comma mode matters only for the expanded form.
  if (!WantsMultiLine(mode, interior, out.text, comment, trailing, MaxWidth(state))) return out;
  out.expanded = true;
  out.text = JoinListItemsMultiLine(source, a, b, items, TrailingFlag(trailing_mode, trailing),
                                    item_indent);
  return out;
}

void PrintArgumentList(FormatState& state, std::string_view source, std::string_view callee,
                       const lexer::Token* open_paren, int64_t interior_start, int64_t interior_end,
                       const ast::NodeList& arguments, std::string_view indent,
                       const ItemRenderer& render) {
  TextBuffer& out = *state.CodeBuffer;
  const int64_t a = ClampOffset(interior_start, source.size());
  const int64_t b = ClampOffset(interior_end < a ? a : interior_end, source.size());
  const std::string_view interior =
      source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  // The list printers write no comment that stands between the arguments:
  // such a list, or one whose parts cannot be placed, is kept as written.
  if (open_paren == nullptr || TextBetweenItems(source, a, b, arguments)) {
    out.Write(callee);
    // With a token the copy starts at "(" itself, so that byte is written by hand only without
    // one. The copy stops before ")", which is added in either case.
    const int64_t from =
        open_paren != nullptr ? ClampOffset(open_paren->Pos.StartPos, source.size()) : a;
    if (open_paren == nullptr) out.WriteByte('(');
    if (from < b) {
      WriteSourceCopy(state, source,
                      source.substr(static_cast<size_t>(from), static_cast<size_t>(b - from)));
    }
    out.WriteByte(')');
    return;
  }
  const std::string space = SpaceBeforeCallParen(state, open_paren);
  // Comes after the text test, so parentheses holding just a comment were already copied above.
  // Blanks and line feeds between empty parentheses are dropped.
  if (arguments.size() == 0) {
    out.Write(callee);
    out.Write(space);
    out.Write(kEmptyParens);
    return;
  }
  // Lives until the function returns, so the layouts tried below share their renders.
  MemoRenderer memo_render(source, render);
  const std::string_view mode = Option(state, &FormatOptions::arguments);
  // Any unknown or missing mode acts as "preserve" in the decisions below, while LayoutParenList
  // gets the mode as it was set.
  const std::string_view preserve_or_other =
      (mode == kLayoutAuto || mode == kLayoutForceMulti || mode == kLayoutForceSingle)
          ? mode
          : kLayoutPreserve;
  ParenListLayout layout =
      LayoutParenList(state, source, a, b, arguments, indent, mode,
                      Option(state, &FormatOptions::trailingCommaMultilineArgs), memo_render);
  // Inline elements continue from the call's line, not from a line of their
  // own.
  if ((layout.expanded && preserve_or_other == kLayoutPreserve &&
       !HasLineBreakAroundItems(source, open_paren, arguments, b)) ||
      (!layout.expanded && layout.text.find('\n') != std::string::npos)) {
    // Reached when "preserve" expanded a list whose gaps have no break, or when the inline text
    // spans lines because of an item's own content. Rendering again at `indent` keeps the inner
    // lines of an array argument in step with the call instead of one unit too deep.
    layout.text = JoinItemsInline(state, source, arguments, indent, memo_render);
    layout.expanded = false;
  }
  if (!layout.expanded) {
    std::string_view blank;
    const std::string_view inside = Option(state, &FormatOptions::spacesInsideCallParens);
    if (inside == "always") blank = " ";
    // The character after "(" alone decides, and the blank goes on both sides: `f( $a)` becomes
    // `f( $a )`.
    if (inside == "preserve" && !interior.empty() && base::IsBlank(interior.front())) blank = " ";
    out.Write(callee);
    out.Write(space);
    out.WriteByte('(');
    out.Write(blank);
    out.Write(layout.text);
    out.Write(blank);
    out.WriteByte(')');
    return;
  }
  // Only expanded layouts get this far. A lone closure on the line of "(" stays there in every
  // mode, with its body indented from the call.
  if (IsHuggedClosureArgument(source, arguments, open_paren)) {
    out.Write(callee);
    out.Write(space);
    out.WriteByte('(');
    out.Write(base::TrimAsciiSpace(memo_render(arguments[0], indent)));
    out.WriteByte(')');
    return;
  }
  // The other two modes skip hugging and go straight to one item per line.
  if (preserve_or_other == kLayoutPreserve || mode == kLayoutAuto) {
    std::string hugged;
    if (HugArgumentList(state, source, callee, space, open_paren, arguments, a, b, indent,
                        preserve_or_other, memo_render, hugged)) {
      out.Write(hugged);
      return;
    }
  }
  // The last resort: the items stand one unit deeper, and ")" gets its own line at the call's
  // indentation.
  out.Write(callee);
  out.Write(space);
  out.Write(kExpandedParenOpener);
  out.Write(layout.text);
  out.WriteByte('\n');
  out.Write(indent);
  out.WriteByte(')');
}

}  // namespace phpq::format::php
