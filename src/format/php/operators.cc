/*
 * Writes PHP operators, assignments and casts with the blanks and line breaks around them. A
 * binary operation or concatenation becomes a chain of one OperatorLink, and PrintOperatorChain
 * prints the head and passes each link to WriteLink. Whether a line break is considered at all
 * depends on the operator token, so without a token both sides stay joined. A LandingLine names
 * the output line an operand starts on, and so it is set up before that operand is printed.
 */
#include "format/php/operators.h"

#include <string>

#include "ast/nodes.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/list_layout.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// `same_line_indent`: the indentation of the output line the chain is on
// while it has not broken yet (then a right operand lands there), else null.
void WriteLink(FormatState& state, std::string_view source, const OperatorLink& link,
               std::string_view indent, const std::string* same_line_indent) {
  TextBuffer& out = *state.CodeBuffer;
  if (link.op != nullptr) {
    // The break before the operator is tested first, so an operator with a line to itself in the
    // source ends up in front of its right operand.
    if (NewlineBeforeToken(source, link.left, link.op)) {
      const std::string next = ChainContinuationIndent(state, source, link.left, indent);
      out.WriteByte('\n');
      out.Write(next);
      out.Write(link.text);
      out.WriteByte(' ');
      LandingLine land(link.right, next);
      PrintOrCopy(state, source, link.right, indent);
      return;
    }
    if (NewlineAfterToken(source, link.op, link.right)) {
      const std::string next = ChainContinuationIndent(state, source, link.left, indent);
      out.WriteByte(' ');
      out.Write(link.text);
      out.WriteByte('\n');
      out.Write(next);
      // Here the operand itself opens the new line, hence the `true`. In the branch above the
      // operator stands before it.
      LandingLine land(link.right, next, true);
      PrintOrCopy(state, source, link.right, indent);
      return;
    }
  }
  out.WriteByte(' ');
  out.Write(link.text);
  out.WriteByte(' ');
  // Once the chain has broken, the head's line is no longer the output line, so no landing line is
  // given.
  if (same_line_indent == nullptr) {
    PrintOrCopy(state, source, link.right, indent);
    return;
  }
  LandingLine land(link.right, *same_line_indent);
  PrintOrCopy(state, source, link.right, indent);
}

// The indentation of a value that stays on the line after "=": its own
// source line's, else the statement's.
std::string BrokenValueIndent(const FormatState& state, std::string_view source,
                              const ast::Node* value, std::string_view indent,
                              bool deepen_concatenation) {
  const ast::Position* p = value != nullptr ? value->GetPosition() : nullptr;
  std::string_view line = p != nullptr ? LineIndentAt(source, p->StartPos) : std::string_view();
  // A value whose source line has no indentation, or that has no position, takes the statement's.
  std::string result(line.empty() ? indent : line);
  // A concatenation at the statement's own level would look like a new statement. It gets the
  // indentation that WriteLink works out for a continuation line from the same left operand.
  if (deepen_concatenation && result == indent) {
    if (const auto* concat = ast::As<ast::ExprBinaryConcat>(value)) {
      result = ChainContinuationIndent(state, source, concat->Left, indent);
    }
  }
  return result;
}

}  // namespace

void PrintOperatorChain(FormatState& state, std::string_view source, const ast::Node* head,
                        std::span<const OperatorLink> links, std::string_view indent) {
  TextBuffer& out = *state.CodeBuffer;
  // Taken before the head is printed, so a line feed inside the head also ends the one-line state.
  size_t scanned = out.Len();
  const std::string head_line = LineIndentOfNode(source, head);
  PrintOrCopy(state, source, head, indent);
  bool one_line = true;
  for (const OperatorLink& link : links) {
    if (one_line) {
      // Only the bytes written since the last look are searched.
      const std::string_view bytes = out.Bytes();
      // Goes from true to false once and stays there. In `$a . $b`, a break, then `. $c . $d`, the
      // links of `$b` and `$c` still get the head's line, `$c` breaks by itself, and `$d` gets
      // null.
      one_line = bytes.find('\n', scanned) == std::string_view::npos;
      scanned = bytes.size();
    }
    WriteLink(state, source, link, indent, one_line ? &head_line : nullptr);
  }
}

void PrintBinaryOperation(FormatState& state, std::string_view source, const ast::Node* left,
                          const lexer::Token* op, std::string_view op_text, const ast::Node* right,
                          std::string_view indent) {
  // The left operand is both the head to print and the link's `left`, which serves the break
  // tests. The link lives on this stack frame, and the span is valid only during the call.
  const OperatorLink link{left, op, op_text, right};
  PrintOperatorChain(state, source, left, {&link, 1}, indent);
}

void PrintConcatenation(FormatState& state, std::string_view source, const ast::Node* left,
                        const lexer::Token* op, const ast::Node* right, std::string_view indent) {
  PrintBinaryOperation(state, source, left, op, TokenTextOr(op, "."), right, indent);
}

void PrintAssignment(FormatState& state, std::string_view source, const ast::Node* target,
                     std::string_view op_text, const lexer::Token* op, const ast::Node* value,
                     std::string_view indent) {
  PrintOrCopy(state, source, target, indent);
  // Compound assignments pass no token, so their value is always joined to the operator.
  const bool broken_source = op != nullptr && NewlineAfterToken(source, op, value);
  // A value joined to the target's line continues from that output line;
  // one that keeps its own line, from there.
  const std::string value_line = broken_source
                                     ? BrokenValueIndent(state, source, value, indent, true)
                                     : LineIndentOfNode(source, target);
  std::string text;
  {
    LandingLine land(value, value_line, broken_source);
    // The value is rendered before the operator is written, because the choice between a line feed
    // and a blank depends on whether its text spans lines.
    text = RenderOrCopy(state, source, value, indent);
  }
  TextBuffer& out = *state.CodeBuffer;
  out.WriteByte(' ');
  out.Write(op_text);
  // A source break survives only in front of a value that still spans lines. `$a =` with `5` on
  // the next line becomes `$a = 5`.
  if (broken_source && text.find('\n') != std::string::npos) {
    out.WriteByte('\n');
    out.Write(value_line);
  } else {
    out.WriteByte(' ');
  }
  out.Write(text);
}

void PrintReferenceAssignment(FormatState& state, std::string_view source, const ast::Node* target,
                              std::string_view assign_text, const lexer::Token* assign,
                              std::string_view ampersand_text, const ast::Node* value,
                              std::string_view indent) {
  PrintOrCopy(state, source, target, indent);
  const std::string text = RenderOrCopy(state, source, value, indent);
  TextBuffer& out = *state.CodeBuffer;
  out.WriteByte(' ');
  out.Write(assign_text);
  if (assign != nullptr && NewlineAfterToken(source, assign, value) &&
      text.find('\n') != std::string::npos) {
    out.WriteByte('\n');
    // The ampersand opens the new line and the value follows it directly. A concatenation is not
    // indented deeper here, unlike in PrintAssignment.
    out.Write(BrokenValueIndent(state, source, value, indent, false));
  } else {
    out.WriteByte(' ');
  }
  out.Write(ampersand_text);
  out.Write(text);
}

void PrintCast(FormatState& state, std::string_view source, const lexer::Token* cast,
               std::string_view default_text, const ast::Node* operand, std::string_view indent) {
  TextBuffer& out = *state.CodeBuffer;
  // The spelling in the source is kept, so `(integer)` does not turn into `(int)`.
  out.Write(TokenTextOr(cast, default_text));
  const std::string_view mode =
      state.Options != nullptr ? std::string_view(state.Options->spaceAfterCast) : "";
  bool blank = false;
  if (mode == "always") {
    blank = true;
  } else if (mode == "preserve") {
    const ast::Position* p = operand != nullptr ? operand->GetPosition() : nullptr;
    if (cast != nullptr && p != nullptr) {
      const int64_t from = ClampOffset(cast->Pos.EndPos, source.size());
      const int64_t to = ClampOffset(p->StartPos, source.size());
      // One blank or tab anywhere before the operand is enough, and it is written as a single
      // blank: `(int)   $x` becomes `(int) $x`. A line feed alone does not count, so the operand
      // is then joined directly.
      for (int64_t k = from; k < to && !blank; ++k) {
        const char c = source[static_cast<size_t>(k)];
        blank = c == ' ' || c == '\t';
      }
    }
  }
  if (blank) out.WriteByte(' ');
  // No line break is written after the cast, so the operand continues the line on which the cast
  // starts.
  LandingLine land(operand, cast != nullptr ? LineIndentOfStart(source, cast->Pos.StartPos)
                                            : LineIndentOfNode(source, operand));
  PrintOrCopy(state, source, operand, indent);
}

}  // namespace phpq::format::php
