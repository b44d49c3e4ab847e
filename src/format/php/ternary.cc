/*
 * Prints a PHP conditional expression either on one line or with one line per branch, depending on
 * whether the source breaks a line next to a separator. PartSpans supplies the offsets from which
 * the helpers inspect the gaps between parts. PrintTernary renders the operands to strings first
 * and writes only when all of them succeeded; otherwise, or when a comment would be lost, it
 * writes the source text unchanged. TernaryKeepsTrailingComment decides about the one comment that
 * a broken layout can carry.
 */
#include "format/php/ternary.h"

#include <string>
#include <utility>
#include <vector>

#include "ast/nodes.h"
#include "format/php/clause_comment.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/list_layout.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"

namespace phpq::format::php {
namespace {

// The source between two offsets, clamped; empty when they are out of order.
std::string_view Stretch(std::string_view source, int64_t from, int64_t to) {
  // Clamping both ends and refusing a reversed pair means that offsets from a damaged tree give an
  // empty stretch and not an exception from substr.
  const int64_t a = ClampOffset(from, source.size()), b = ClampOffset(to, source.size());
  if (a >= b) return {};
  return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// Like StartOf, reads through the position without a test; HasPosition has to be asked first.
int64_t EndOf(const ast::Node* n) { return n->GetPosition()->EndPos; }
int64_t StartOf(const ast::Node* n) { return n->GetPosition()->StartPos; }
bool HasPosition(const ast::Node* n) { return n != nullptr && n->GetPosition() != nullptr; }

// The ternary's parts in source order, as offset pairs (absent ones left
// out).
std::vector<std::pair<int64_t, int64_t>> PartSpans(const ast::ExprTernary* t) {
  // For `$a ?: $b` there is no then branch, so its span is missing and the "?" and ":" spans
  // follow each other directly.
  std::vector<std::pair<int64_t, int64_t>> spans;
  const auto node = [&](const ast::Node* n) {
    if (HasPosition(n)) spans.emplace_back(StartOf(n), EndOf(n));
  };
  const auto token = [&](const lexer::Token* k) {
    if (k != nullptr) spans.emplace_back(k->Pos.StartPos, k->Pos.EndPos);
  };
  node(t->Cond);
  token(t->QuestionToken);
  node(t->TrueExpr);
  token(t->ColonToken);
  node(t->FalseExpr);
  return spans;
}

// Whether the source breaks a line next to "?" or ":": only there does the
// ternary take its broken form. A line feed inside a branch (a closure's
// body, a broken argument list) is the branch's own, so that a branch that
// expands does not break the ternary the next time.
bool BrokenAtSeparators(std::string_view source, const ast::ExprTernary* t) {
  const auto spans = PartSpans(t);
  // Looks at the gap between each part and the one before it. `$a` with `? $b : $c` on the next
  // line has its line feed in the first gap and counts as broken.
  for (size_t i = 1; i < spans.size(); ++i) {
    if (Stretch(source, spans[i - 1].second, spans[i].first).find('\n') != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Whether a gap between the parts holds anything but white space.
bool GapHoldsText(std::string_view source, const ast::ExprTernary* t) {
  const auto spans = PartSpans(t);
  for (size_t i = 1; i < spans.size(); ++i) {
    for (char c : Stretch(source, spans[i - 1].second, spans[i].first)) {
      if (kTrimSet.find(c) == std::string_view::npos) return true;
    }
  }
  return false;
}

}  // namespace

size_t CountCommentStarts(std::string_view text) {
  size_t count = 0;
  // Holds the quote character of the open string, or 0 outside one; a double quote inside single
  // quotes thus does not end the string.
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') {
        // Steps over the escaped character, so the quote in `'it\'s #1'` does not close the string
        // and the "#" is not counted.
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      ++count;
    } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      // The scan moves on by one character only, so markers inside a comment add to the count: `//
      // see #12` gives 2. Callers compare with 0 or 1, so a higher count makes them keep the
      // source as written.
      ++count;
    }
  }
  return count;
}

bool TernaryKeepsTrailingComment(std::string_view source, const ast::Node* node) {
  const auto* t = ast::As<ast::ExprTernary>(node);
  if (t == nullptr || !HasPosition(t->TrueExpr) || t->ColonToken == nullptr) return false;
  // Exactly one opener must lie between the then branch and ":"; the tests below then make sure
  // that there is none elsewhere.
  if (CountCommentStarts(Stretch(source, EndOf(t->TrueExpr), t->ColonToken->Pos.StartPos)) != 1) {
    return false;
  }
  if (t->QuestionToken != nullptr) {
    const lexer::Token* q = t->QuestionToken;
    if (HasPosition(t->Cond) &&
        CountCommentStarts(Stretch(source, EndOf(t->Cond), q->Pos.StartPos)) != 0) {
      return false;
    }
    if (CountCommentStarts(Stretch(source, q->Pos.EndPos, StartOf(t->TrueExpr))) != 0) {
      return false;
    }
  }
  // Comments inside an operand count against it too, for instance in the body of a closure used as
  // a branch.
  for (const ast::Node* part : {t->Cond, t->TrueExpr, t->FalseExpr}) {
    if (ContainsComment(NodeSource(source, part))) return false;
  }
  if (HasPosition(t->FalseExpr) &&
      CountCommentStarts(Stretch(source, t->ColonToken->Pos.EndPos, StartOf(t->FalseExpr))) != 0) {
    return false;
  }
  return true;
}

void PrintTernary(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view indent) {
  const auto* t = ast::As<ast::ExprTernary>(node);
  if (t == nullptr || t->Cond == nullptr || t->FalseExpr == nullptr) {
    WriteVerbatim(state, source, node);
    return;
  }
  const std::string_view whole = VerbatimText(source, node);
  const bool full = t->TrueExpr != nullptr;
  // Rendered before the layout is chosen, as both layouts start with it. An empty result means it
  // could not be rendered, and the whole expression is copied.
  const std::string cond = RenderOrCopy(state, source, t->Cond, indent);
  if (cond.empty()) {
    state.CodeBuffer->Write(whole);
    return;
  }
  TextBuffer& out = *state.CodeBuffer;
  if (!BrokenAtSeparators(source, t)) {
    // On one line: a comment between the parts would be lost.
    if (GapHoldsText(source, t)) {
      out.Write(whole);
      return;
    }
    // Empty on purpose in the short form, which is why the test below looks at `then` only when
    // `full` is set.
    const std::string then = full ? RenderOrCopy(state, source, t->TrueExpr, indent) : "";
    const std::string other = RenderOrCopy(state, source, t->FalseExpr, indent);
    if ((full && then.empty()) || other.empty()) {
      out.Write(whole);
      return;
    }
    out.Write(cond);
    if (full) {
      out.Write(kTernaryInlineQuestion);
      out.Write(then);
      out.Write(kTernaryInlineColon);
    } else {
      out.Write(kTernaryInlineShort);
    }
    out.Write(other);
    return;
  }
  const std::string next = std::string(indent) + state.IndentUnit;
  std::string_view comment;
  if (full && t->ColonToken != nullptr) {
    comment = TrailingClauseComment(source, t->TrueExpr, t->ColonToken);
  }
  const bool keep_comment = !comment.empty() && TernaryKeepsTrailingComment(source, node);
  // The broken layout has room for the one kept comment only; if that does not apply, a comment
  // anywhere in the expression leads to the copy.
  if (!keep_comment && ContainsComment(whole)) {
    out.Write(whole);
    return;
  }
  std::string then, other;
  {
    // Each branch gets a block of its own, so the landing line of the first has ended before the
    // second is set.
    LandingLine land(t->TrueExpr, next);
    if (full) then = RenderOrCopy(state, source, t->TrueExpr, next);
  }
  {
    LandingLine land(t->FalseExpr, next);
    other = RenderOrCopy(state, source, t->FalseExpr, next);
  }
  // The last point at which the copy is possible: nothing has been written to the buffer so far.
  if ((full && then.empty()) || other.empty()) {
    out.Write(whole);
    return;
  }
  // `$a`, `$b` and `$c` with a trailing note give `$a`, then `? $b // note`, then `: $c`, the last
  // two at `next`.
  out.Write(cond);
  out.WriteByte('\n');
  out.Write(next);
  if (full) {
    out.Write(kTernaryLineQuestion);
    out.Write(then);
    if (keep_comment) {
      out.Write(kTernaryCommentGap);
      out.Write(comment);
    }
    out.WriteByte('\n');
    out.Write(next);
    out.Write(kTernaryLineColon);
  } else {
    out.Write(kTernaryLineShort);
  }
  out.Write(other);
}

}  // namespace phpq::format::php
