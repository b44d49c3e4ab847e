/*
 * Finds the call that surrounds a cursor offset and the argument the cursor is in, by two
 * independent routes. FindCallAt walks a parsed tree and keeps the narrowest matching call node,
 * while ScanCallContext reads raw text backwards from the offset, starting with FindOpenParen, and
 * so needs no tree at all. Both produce a count that can serve as an argument index, which
 * ActiveParameter then fits to the callee's parameter list. SignatureInformationOf is a separate
 * step that renders a symbol for display. No state is kept between calls.
 */
#include "lsp/navigation/signature_help_scan.h"

#include <algorithm>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/tree_walks.h"
#include "symbols/names.h"

namespace phpq::lsp::navigation {
namespace {

constexpr std::string_view kNewKeyword = "new";
constexpr std::string_view kParameterSeparator = ", ";
constexpr std::string_view kReturnSeparator = ": ";
constexpr std::string_view kVariadicMark = "...";
constexpr std::string_view kByRefMark = "&";
constexpr std::string_view kDefaultSeparator = " = ";
constexpr std::string_view kDefaultPlaceholder = "...";

bool IsScanBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The backslash is accepted so that a qualified name such as `App\Foo` is one run, and bytes from
// 0x80 up so that a multi-byte UTF-8 name is not cut. `$` is left out; the receiver scan in
// ScanCallContext adds it itself.
bool IsScanIdent(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\' || u >= 0x80;
}

// The offset of the first non-blank at or before `at`; -1 when none.
int64_t SkipBlanksBack(std::string_view text, int64_t at) {
  while (at >= 0 && IsScanBlank(text[static_cast<size_t>(at)])) --at;
  return at;
}

// The start of the run of bytes that `keep` accepts ending at `end`.
template <class Keep>
int64_t RunStart(std::string_view text, int64_t end, Keep keep) {
  // Starting one past `end` makes an empty run come back as end + 1. Slice turns that into an
  // empty string, and ScanCallContext tests for it directly.
  int64_t start = end + 1;
  while (start > 0 && keep(text[static_cast<size_t>(start - 1)])) --start;
  return start;
}

std::string Slice(std::string_view text, int64_t start, int64_t end_exclusive) {
  if (start >= end_exclusive) return {};
  return std::string(
      text.substr(static_cast<size_t>(start), static_cast<size_t>(end_exclusive - start)));
}

// The word of identifier bytes ending right before `pos`, blanks skipped.
std::string IdentifierBefore(std::string_view text, int64_t pos) {
  const int64_t end = SkipBlanksBack(text, pos - 1);
  if (end < 0) return {};
  return Slice(text, RunStart(text, end, IsScanIdent), end + 1);
}

template <class Call>
std::optional<int64_t> ArgumentIndexInCall(const Call& call, int64_t offset) {
  if (call.OpenParenToken == nullptr || call.CloseParenToken == nullptr) return std::nullopt;
  // The open parenthesis must start strictly before the offset, so a cursor in front of it is
  // still outside the call.
  if (!(call.OpenParenToken->Pos.StartPos < offset && call.CloseParenToken->Pos.EndPos >= offset))
    return std::nullopt;
  // The index is the number of arguments that start at or before the offset, less one. With
  // arguments starting at 2 and 5, offset 5 gives begun = 2 and index 1, while offset 4 still
  // gives index 0. An empty argument list gives -1, which the max lifts to 0.
  int64_t begun = 0;
  for (const ast::Node* arg : call.Arguments) {
    const ast::Position* p = arg != nullptr ? arg->GetPosition() : nullptr;
    if (p != nullptr && p->StartPos <= offset) ++begun;
  }
  return std::max<int64_t>(begun - 1, 0);
}

std::optional<int64_t> ArgumentIndexOf(const ast::Node* node, int64_t offset) {
  if (const auto* c = ast::As<ast::ExprFunctionCall>(node)) return ArgumentIndexInCall(*c, offset);
  if (const auto* c = ast::As<ast::ExprMethodCall>(node)) return ArgumentIndexInCall(*c, offset);
  if (const auto* c = ast::As<ast::ExprStaticCall>(node)) return ArgumentIndexInCall(*c, offset);
  if (const auto* c = ast::As<ast::ExprNew>(node)) return ArgumentIndexInCall(*c, offset);
  return std::nullopt;
}

}  // namespace

std::optional<OpenParen> FindOpenParen(std::string_view text, int64_t offset) {
  if (offset < 0 || offset > static_cast<int64_t>(text.size())) return std::nullopt;
  int64_t parens = 0, brackets = 0, braces = 0, commas = 0;
  // Going backwards meets closers before their openers, so a closer raises a count and its opener
  // lowers it. For `f(a, g(b, c), ` the inner comma is skipped while parens is 1, the two outer
  // commas are counted, and the result is paren 1 with commas 2.
  for (int64_t i = offset - 1; i >= 0; --i) {
    switch (text[static_cast<size_t>(i)]) {
      case ')':
        ++parens;
        break;
      case ']':
        ++brackets;
        break;
      case '}':
        ++braces;
        break;
      case '(':
        if (parens == 0 && brackets == 0 && braces == 0) return OpenParen{i, commas};
        if (parens > 0) --parens;
        break;
      case '[':
        // Without this guard an unclosed bracket would push the count below zero, and the zero
        // tests for the call's own parenthesis and commas could then fail.
        if (brackets > 0) --brackets;
        break;
      case '{':
        if (braces > 0) --braces;
        break;
      case ',':
        if (parens == 0 && brackets == 0 && braces == 0) ++commas;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<CallContext> ScanCallContext(std::string_view text, int64_t offset) {
  const std::optional<OpenParen> open = FindOpenParen(text, offset);
  if (!open) return std::nullopt;
  const int64_t name_end = SkipBlanksBack(text, open->paren - 1);
  if (name_end < 0) return std::nullopt;
  const int64_t name_start = RunStart(text, name_end, IsScanIdent);
  // A parenthesis with no name in front of it, as in `= (1 + 2`, only groups an expression, so
  // there is no call to describe.
  if (name_start > name_end) return std::nullopt;
  CallContext out;
  out.name = Slice(text, name_start, name_end + 1);
  out.name_start = name_start;
  out.paren = open->paren;
  out.commas = open->commas;
  const int64_t d = SkipBlanksBack(text, name_start - 1);
  // `d` is the last non-blank before the name and may be -1. Requiring d > 0 keeps both byte reads
  // inside the text.
  const auto pair_at = [&](std::string_view two) {
    return d > 0 && text[static_cast<size_t>(d - 1)] == two[0] &&
           text[static_cast<size_t>(d)] == two[1];
  };
  if (pair_at("->")) {
    const int64_t end = SkipBlanksBack(text, d - 2);
    if (end < 0) return std::nullopt;
    // For `$a->b(` the receiver is `$a`. For `foo()->b(` the run stops at once on `)`, so the
    // receiver is empty and receiver_end is what still locates the expression.
    const int64_t start = RunStart(text, end, [](char c) { return IsScanIdent(c) || c == '$'; });
    out.kind = CallKind::kMethod;
    out.arrow = d - 1;
    out.receiver_end = end;
    out.receiver = Slice(text, start, end + 1);
    return out;
  }
  if (pair_at("::")) {
    const int64_t end = SkipBlanksBack(text, d - 2);
    if (end < 0) return std::nullopt;
    out.class_text = Slice(text, RunStart(text, end, IsScanIdent), end + 1);
    if (out.class_text.empty()) return std::nullopt;
    out.kind = CallKind::kStatic;
    return out;
  }
  if (base::EqualsAsciiFold(IdentifierBefore(text, name_start), kNewKeyword)) {
    out.kind = CallKind::kNew;
    // The scanned name is really the class here, so it has to be moved out before `name` is
    // overwritten with the constructor's name.
    out.class_text = std::move(out.name);
    out.name = std::string(kConstructorName);
    return out;
  }
  out.kind = CallKind::kFunction;
  return out;
}

std::optional<CallAt> FindCallAt(const ast::Node* root, int64_t offset) {
  std::optional<CallAt> best;
  int64_t best_span = 0;
  lookups::WalkAllNodes(root, [&](const ast::Node* node) {
    const std::optional<int64_t> argument = ArgumentIndexOf(node, offset);
    if (!argument) return;
    const int64_t span = int64_t{node->Position.EndPos} - node->Position.StartPos;
    // In `f(g(1))` both calls can hold the offset, and the shorter span picks `g`. On equal spans
    // the node met first stays.
    if (best && span >= best_span) return;
    best = CallAt{node, *argument};
    best_span = span;
  });
  return best;
}

int64_t ActiveParameter(int64_t argument, size_t parameter_count) {
  // The count is made signed first, because with no parameters n - 1 must become -1 for the max to
  // lift it to 0; unsigned arithmetic would wrap. Argument 5 of 3 parameters gives 2.
  const auto n = static_cast<int64_t>(parameter_count);
  return std::max<int64_t>(argument < n ? argument : n - 1, 0);
}

std::string ParameterLabel(const symbols::ParamInfo& p) {
  std::string out;
  if (!p.type.empty()) out.append(p.type.view()).append(" ");
  if (p.variadic) out += kVariadicMark;
  out += p.by_ref ? kByRefMark : "$";
  out += p.name;
  if (p.has_default) {
    out += kDefaultSeparator;
    // A default whose text was not recorded still shows as `= ...`, so the parameter is visibly
    // optional.
    out += p.default_value.empty() ? kDefaultPlaceholder : std::string_view(p.default_value);
  }
  return out;
}

SignatureInformation SignatureInformationOf(const symbols::Symbol& s, std::string_view doc) {
  SignatureInformation info;
  std::string label = s.name + "(";
  for (size_t i = 0; i < s.params.size(); ++i) {
    ParameterInformation param{ParameterLabel(s.params[i])};
    if (i > 0) label += kParameterSeparator;
    // The signature label repeats each parameter's label exactly, since an editor finds the active
    // parameter by looking for that text in it. The append has to come before the move below.
    label += param.label;
    info.parameters.push_back(std::move(param));
  }
  label += ")";
  if (!s.return_type.empty()) label.append(kReturnSeparator).append(s.return_type.view());
  if (s.kind == symbols::SymbolKind::kMethod && !s.owner_fqcn.empty()) {
    label = s.owner_fqcn.str() + std::string(symbols::kMemberSeparator) + label;
  } else if (s.kind == symbols::SymbolKind::kFunction && !s.namespace_name.empty()) {
    label = s.namespace_name.str() + "\\" + label;
  }
  info.label = std::move(label);
  if (!doc.empty()) {
    std::string markdown = lookups::DocToMarkdown(doc);
    if (!markdown.empty()) info.documentation = MarkupContent{"markdown", std::move(markdown)};
  }
  return info;
}

}  // namespace phpq::lsp::navigation
