/*
 * Decides what kind of thing the cursor is on so that hover can pick the right lookup. A scan from
 * the start of the text first rules out comments; then the identifier under the cursor is judged
 * by the bytes around it, and the document is parsed only when those bytes do not settle the
 * question. The order of the tests is part of the result, since a word can satisfy several of
 * them. Offsets are byte offsets into the same text throughout.
 */
#include "lsp/lookups/hover_context.h"

#include "ast/name_text.h"
#include "base/text.h"
#include "lsp/assist/front_tables.h"
#include "lsp/identifiers.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"

namespace phpq::lsp::lookups {
namespace {

// Bytes from 0x80 up count as letters, as in PHP labels, so UTF-8 names are accepted without
// decoding.
bool IsLabelStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsLabelByte(unsigned char c) { return IsLabelStart(c) || (c >= '0' && c <= '9'); }

unsigned char At(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

// `p` is at `<<<`. The position after the closing label of the heredoc or
// nowdoc opened there (the end of the text when it never closes), or npos
// when no label follows: then only the opener's line is skipped.
size_t SkipHeredoc(std::string_view text, size_t p) {
  size_t i = p + 3;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  char quote = 0;
  if (i < text.size() && (text[i] == '\'' || text[i] == '"')) quote = text[i++];
  const size_t label_start = i;
  if (i >= text.size() || !IsLabelStart(At(text, i))) return std::string_view::npos;
  while (i < text.size() && IsLabelByte(At(text, i))) ++i;
  const std::string_view label = text.substr(label_start, i - label_start);
  if (quote != 0) {
    // An opening quote must be closed by the same quote right after the label, otherwise this is
    // no heredoc opener.
    if (i >= text.size() || text[i] != quote) return std::string_view::npos;
    ++i;
  }
  size_t line = text.find('\n', i);
  if (line == std::string_view::npos) return std::string_view::npos;
  // The closing label starts a line (after optional indentation) and is
  // not followed by a label byte.
  while (line != std::string_view::npos) {
    size_t j = line + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    // With the label EOT, the line "  EOT;" closes the text, but "EOTX" does not because a label
    // byte follows.
    if (text.substr(j).starts_with(label) &&
        (j + label.size() >= text.size() || !IsLabelByte(At(text, j + label.size()))))
      return j + label.size();
    line = text.find('\n', j);
  }
  return text.size();
}

}  // namespace

std::string_view HoverContextKindName(HoverContextKind kind) {
  switch (kind) {
    case HoverContextKind::kVariable:
      return "Variable";
    case HoverContextKind::kMember:
      return "Member";
    case HoverContextKind::kNewClass:
      return "NewClass";
    case HoverContextKind::kNoWord:
      return "NoWord";
    case HoverContextKind::kKeyword:
      return "Keyword";
    case HoverContextKind::kCall:
      return "Call";
    case HoverContextKind::kName:
      return "Name";
    case HoverContextKind::kComment:
      return "Comment";
  }
  // Reached only for a value outside the enumerators.
  return "NoWord";
}

bool IsKeyword(std::string_view word) { return assist::FindLanguageConstructDoc(word) != nullptr; }

bool IsInComment(std::string_view text, int64_t offset) {
  if (offset < 0 || offset > static_cast<int64_t>(text.size())) return false;
  const auto stop = static_cast<size_t>(offset);
  const size_t n = text.size();
  // The byte under the cursor counts too: on the opener of a comment the
  // cursor is in it.
  size_t p = 0;
  while (p <= stop && p < n) {
    const char c = text[p];
    if (c == '"' || c == '\'') {
      // A backslash skips the next byte too, so an escaped quote does not end the string. That
      // step can pass the end, which is why an unclosed string sets `p` to `n`. A cursor inside
      // the string is then behind `p` and the loop ends with false.
      size_t i = p + 1;
      while (i < n && text[i] != c) i += text[i] == '\\' ? 2 : 1;
      p = i < n ? i + 1 : n;
      continue;
    }
    if (text.substr(p).starts_with("<<<")) {
      if (const size_t after = SkipHeredoc(text, p); after != std::string_view::npos) {
        p = after;
      } else {
        const size_t nl = text.find('\n', p);
        p = nl == std::string_view::npos ? n : nl;
      }
      continue;
    }
    // `#[` opens an attribute, so only a `#` without the bracket starts a comment.
    const bool line_comment = (c == '/' && p + 1 < n && text[p + 1] == '/') ||
                              (c == '#' && (p + 1 >= n || text[p + 1] != '['));
    if (line_comment) {
      const size_t nl = text.find('\n', p);
      const size_t end = nl == std::string_view::npos ? n : nl;
      // The newline position still counts, so a cursor after the last character is in the comment:
      // for "// a\n" offset 4 is inside and 5 is not.
      if (end >= stop) return true;
      p = end;
      continue;
    }
    if (c == '/' && p + 1 < n && text[p + 1] == '*') {
      const size_t close = text.find("*/", p + 2);
      const size_t end = close == std::string_view::npos ? n : close + 2;
      if (stop < end) return true;
      p = end;
      continue;
    }
    ++p;
  }
  return false;
}

std::string DollarNameAt(std::string_view text, int64_t offset) {
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found || span.start < 1 || text[span.start - 1] != '$') return {};
  // "$user" gives "user", but "A::$user" gives an empty string because it names a static property,
  // not a variable. The minimum of 3 leaves room for the operator and the `$`.
  if (span.start >= 3 && text.substr(span.start - 3, 2) == kStaticOperator) return {};
  return std::string(text.substr(span.start, span.end - span.start));
}

// Gives -1 when no identifier is at the offset, so callers must test for it before using the
// result as a position.
int64_t WordStartIncludingDollar(std::string_view text, int64_t offset) {
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found) return -1;
  return span.start > 0 && text[span.start - 1] == '$' ? span.start - 1 : span.start;
}

std::string NewExpressionClassAt(Project* project, const std::string& path, std::string_view text,
                                 int64_t offset) {
  auto parsed = ParseDocument(project, path, text);
  if (parsed == nullptr || parsed->root == nullptr) return {};
  std::string found;
  WalkNodesAround(parsed->root, offset, offset, [&](const ast::Node* n) {
    const auto* e = ast::As<ast::ExprNew>(n);
    if (e == nullptr || e->Class == nullptr) return true;
    const ast::Position* pos = e->Class->GetPosition();
    // The end is exclusive: a cursor just past the class name is not on it, nor is one on `new` or
    // in the arguments.
    if (pos == nullptr || offset < pos->StartPos || offset >= pos->EndPos) return true;
    found = ast::NameText(e->Class);
    return false;
  });
  return found;
}

HoverContext ClassifyHoverContext(Project* project, const std::string& path, std::string_view text,
                                  int64_t offset) {
  HoverContext out;
  out.offset = offset;
  if (IsInComment(text, offset)) {
    out.kind = HoverContextKind::kComment;
    return out;
  }
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found) return out;
  out.word = std::string(text.substr(span.start, span.end - span.start));
  out.start = span.start;
  out.end = span.end;
  if (span.start >= 1 && text[span.start - 1] == '$') {
    const bool static_property =
        span.start >= 3 && text.substr(span.start - 3, 2) == kStaticOperator;
    out.kind = static_property ? HoverContextKind::kMember : HoverContextKind::kVariable;
    return out;
  }
  // Comes before the keyword test, so a member that shares its name with a keyword, as in
  // `$x->list`, is still a member.
  if (span.start >= 2) {
    const std::string_view before = text.substr(span.start - 2, 2);
    if (before == kObjectOperator || before == kStaticOperator) {
      out.kind = HoverContextKind::kMember;
      return out;
    }
  }
  // Runs after the byte tests because it parses the whole document.
  if (!NewExpressionClassAt(project, path, text, offset).empty()) {
    out.kind = HoverContextKind::kNewClass;
    return out;
  }
  // A documented language construct followed by a parenthesis is a keyword, since this precedes
  // the call test.
  if (IsKeyword(out.word)) {
    out.kind = HoverContextKind::kKeyword;
    return out;
  }
  // Only a parenthesis directly after the word makes a call; with a space between, the word is a
  // plain name.
  if (span.end < static_cast<int64_t>(text.size()) && text[span.end] == '(') {
    // Neither `fn(` and `function(` themselves nor a name after fn, new
    // or function is a call.
    const std::string self = base::AsciiLowerText(out.word);
    const std::string before = KeywordBefore(text, span.start);
    if (self != "fn" && self != "function" && before != "fn" && before != "new" &&
        before != "function") {
      out.kind = HoverContextKind::kCall;
      return out;
    }
  }
  out.kind = HoverContextKind::kName;
  return out;
}

}  // namespace phpq::lsp::lookups
