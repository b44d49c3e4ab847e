/*
 * Turns a PHP match expression into finished text per arm first and decides on the layout last.
 * The gaps around the subject and before each arrow are checked against the source, and a part
 * that is missing, unplaced or surrounded by other text sends the whole node to WriteVerbatim.
 * Those exits come before the first write to `out`, so the copy never follows a half-printed head.
 * The one-line form is composed in full in a scratch buffer because the choice of layout needs its
 * text; the broken form then reuses the same arm texts.
 */
#include "format/php/match_printer.h"

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/list_layout.h"
#include "format/php/paren_list.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// An end before the start counts as the start, so tokens out of order give an empty slice: from 5
// to 3 in a ten-byte source yields "" at offset 5, not a huge length from b - a.
std::string_view Slice(std::string_view source, int64_t from, int64_t to) {
  const int64_t a = ClampOffset(from, source.size());
  const int64_t b = ClampOffset(to < a ? a : to, source.size());
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

bool Blank(std::string_view text) { return base::TrimAsciiSpace(text).empty(); }

// A position with both offsets zero counts as not set, just like a missing one.
bool Positioned(const ast::Node* n) {
  const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  return p != nullptr && (p->StartPos != 0 || p->EndPos != 0);
}

}  // namespace

void PrintMatch(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent) {
  const auto* m = ast::As<ast::ExprMatch>(node);
  if (m == nullptr || m->MatchToken == nullptr || m->OpenParenToken == nullptr ||
      m->CloseParenToken == nullptr || m->OpenBraceToken == nullptr ||
      m->CloseBraceToken == nullptr || !Positioned(m->Expr)) {
    WriteVerbatim(state, source, node);
    return;
  }
  const int64_t from = m->OpenBraceToken->Pos.EndPos, to = m->CloseBraceToken->Pos.StartPos;
  const std::string_view interior = Slice(source, from, to);
  const ast::Position* subject = m->Expr->GetPosition();
  // The head keeps only its subject's text: anything else between its tokens
  // (a comment) keeps the whole construct as written.
  if (ContainsComment(interior) || TextBetweenItems(source, from, to, m->Arms) ||
      !Blank(Slice(source, m->MatchToken->Pos.EndPos, m->OpenParenToken->Pos.StartPos)) ||
      !Blank(Slice(source, m->OpenParenToken->Pos.EndPos, subject->StartPos)) ||
      !Blank(Slice(source, subject->EndPos, m->CloseParenToken->Pos.StartPos)) ||
      !Blank(Slice(source, m->CloseParenToken->Pos.EndPos, m->OpenBraceToken->Pos.StartPos))) {
    WriteVerbatim(state, source, node);
    return;
  }
  const std::string arm_indent = std::string(indent) + state.IndentUnit;
  const std::string_view separator = ListSeparator(state);
  ArgumentRenderer argument_render(state, source);
  const ItemRenderer render = argument_render;
  MemoRenderer memo(source, render);
  std::vector<ListItem> arms;
  for (const ast::Node* n : m->Arms) {
    const auto* arm = ast::As<ast::ExprMatchArm>(n);
    if (arm == nullptr || !Positioned(arm) || !Positioned(arm->Result) ||
        arm->DoubleArrowToken == nullptr) {
      WriteVerbatim(state, source, node);
      return;
    }
    std::string text;
    // Starting at the arm's own start means that an arm with neither a default token nor
    // conditions still has everything before its arrow checked below.
    int64_t head_end = arm->GetPosition()->StartPos;
    if (arm->DefaultToken != nullptr) {
      text = TokenTextOr(arm->DefaultToken, "default");
      head_end = arm->DefaultToken->Pos.EndPos;
    } else {
      for (uint32_t i = 0; i < arm->Conditions.size(); ++i) {
        const ast::Node* c = arm->Conditions[i];
        if (!Positioned(c)) {
          WriteVerbatim(state, source, node);
          return;
        }
        if (i > 0) text += separator;
        text += VerbatimText(source, c);
        // Ends up at the last condition's end, so the check below sees only what stands between it
        // and the arrow. For `1, 2, => $x` that is ", ", which is not blank.
        head_end = c->GetPosition()->EndPos;
      }
    }
    // A trailing comma after the conditions would be dropped.
    if (!Blank(Slice(source, head_end, arm->DoubleArrowToken->Pos.StartPos))) {
      WriteVerbatim(state, source, node);
      return;
    }
    text += kMatchArrow;
    // The result is rendered at the arm's indentation, one unit deeper than the match, and the
    // same text serves both layouts.
    text += base::TrimAsciiSpace(memo(arm->Result, arm_indent));
    const ast::Position* p = arm->GetPosition();
    // The arm's source span travels with its new text, since JoinListItemsMultiLine works from the
    // source as well as from the items.
    arms.push_back({p->StartPos, p->EndPos, std::move(text)});
  }
  const std::string_view keyword = TokenTextOr(m->MatchToken, "match");
  const std::string_view subject_text = VerbatimText(source, m->Expr);
  std::string inline_text;
  {
    ScratchCodeBuffer scratch(state);
    TextBuffer& b = scratch.Buffer();
    b.Write(keyword);
    b.Write(kMatchSubjectOpener);
    b.Write(subject_text);
    b.Write(arms.empty() ? kMatchEmptyBodyOpener : kMatchInlineBodyOpener);
    for (size_t i = 0; i < arms.size(); ++i) {
      if (i > 0) b.Write(separator);
      b.Write(arms[i].Text);
    }
    b.Write(arms.empty() ? kMatchEmptyBodyCloser : kMatchInlineBodyCloser);
    inline_text = scratch.Text();
  }
  // Taken only after the scratch buffer's block has closed, as `out` must refer to the real
  // output.
  TextBuffer& out = *state.CodeBuffer;
  const int64_t width = state.Options != nullptr ? state.Options->maxInlineWidth : 80;
  const std::string_view mode =
      state.Options != nullptr ? std::string_view(state.Options->matchArms) : std::string_view();
  // An empty match takes the one-line form whatever the mode or width, so the code below can count
  // on at least one arm.
  if (arms.empty() ||
      !WantsMultiLine(mode, interior, inline_text, false, EndsWithComma(interior), width)) {
    out.Write(inline_text);
    return;
  }
  out.Write(keyword);
  out.Write(kMatchSubjectOpener);
  out.Write(subject_text);
  out.Write(kMatchExpandedBodyOpener);
  out.Write(JoinListItemsMultiLine(source, from, to, arms, false, arm_indent));
  out.WriteByte('\n');
  // The closing brace goes back to the indentation of the match itself, while the arms stand at
  // `arm_indent`.
  out.Write(indent);
  out.WriteByte('}');
}

}  // namespace phpq::format::php
