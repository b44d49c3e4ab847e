#include "lsp/assist/doc_line_tokens.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "base/bracket_depth.h"
#include "base/text.h"
#include "templates/semantic_tokens.h"

namespace phpq::lsp::assist {
namespace {

using base::IsAsciiSpace;
using base::IsBlank;
using templates::SemanticTokenType;

constexpr std::string_view kCommentClose = "*/";
constexpr std::string_view kInlineLinkOpener = "{@";
// Tried in this order; the second one also renames an imported type.
constexpr std::array<std::string_view, 2> kBoundKeywords = {"of", "as"};
constexpr std::string_view kImportSourceKeyword = "from";

enum class TagForm {
  kNone,
  kParameter,
  kProperty,
  kVariable,
  kType,
  kLink,
  kMethod,
  kTemplate,
  kTypeAlias,
  kImportType,
  kNoArgument,
};

struct TagFormEntry {
  std::string_view tag;
  TagForm form;
};

constexpr std::array<TagFormEntry, 51> kTagForms = {{
    {"@param", TagForm::kParameter},
    {"@param-out", TagForm::kParameter},
    {"@psalm-param", TagForm::kParameter},
    {"@phpstan-param", TagForm::kParameter},
    {"@property", TagForm::kProperty},
    {"@property-read", TagForm::kProperty},
    {"@property-write", TagForm::kProperty},
    {"@psalm-property", TagForm::kProperty},
    {"@psalm-property-read", TagForm::kProperty},
    {"@psalm-property-write", TagForm::kProperty},
    {"@phpstan-property", TagForm::kProperty},
    {"@phpstan-property-read", TagForm::kProperty},
    {"@phpstan-property-write", TagForm::kProperty},
    {"@var", TagForm::kVariable},
    {"@psalm-var", TagForm::kVariable},
    {"@phpstan-var", TagForm::kVariable},
    {"@use", TagForm::kType},
    {"@return", TagForm::kType},
    {"@throws", TagForm::kType},
    {"@extends", TagForm::kType},
    {"@implements", TagForm::kType},
    {"@mixin", TagForm::kType},
    {"@psalm-mixin", TagForm::kType},
    {"@phpstan-mixin", TagForm::kType},
    {"@psalm-return", TagForm::kType},
    {"@phpstan-return", TagForm::kType},
    {"@phpstan-extends", TagForm::kType},
    {"@phpstan-implements", TagForm::kType},
    {"@phpstan-use", TagForm::kType},
    {"@template-extends", TagForm::kType},
    {"@template-implements", TagForm::kType},
    {"@template-use", TagForm::kType},
    {"@see", TagForm::kLink},
    {"@link", TagForm::kLink},
    {"@method", TagForm::kMethod},
    {"@psalm-method", TagForm::kMethod},
    {"@phpstan-method", TagForm::kMethod},
    {"@template", TagForm::kTemplate},
    {"@template-covariant", TagForm::kTemplate},
    {"@template-contravariant", TagForm::kTemplate},
    {"@psalm-template", TagForm::kTemplate},
    {"@psalm-template-covariant", TagForm::kTemplate},
    {"@psalm-template-contravariant", TagForm::kTemplate},
    {"@phpstan-template", TagForm::kTemplate},
    {"@phpstan-template-covariant", TagForm::kTemplate},
    {"@phpstan-template-contravariant", TagForm::kTemplate},
    {"@psalm-type", TagForm::kTypeAlias},
    {"@phpstan-type", TagForm::kTypeAlias},
    {"@psalm-import-type", TagForm::kImportType},
    {"@phpstan-import-type", TagForm::kImportType},
    {"@final", TagForm::kNoArgument},
}};
constexpr std::array<std::string_view, 3> kMoreNoArgumentTags = {"@internal", "@readonly",
                                                                 "@deprecated"};

TagForm FormOf(std::string_view tag) {
  for (const TagFormEntry& e : kTagForms) {
    if (e.tag == tag) return e.form;
  }
  for (std::string_view t : kMoreNoArgumentTags) {
    if (t == tag) return TagForm::kNoArgument;
  }
  return TagForm::kNone;
}

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}
size_t SkipSeparators(std::string_view text, size_t i) {
  while (i < text.size() && IsDocSeparator(text[i])) ++i;
  return i;
}
size_t SkipIdent(std::string_view text, size_t i) {
  while (i < text.size() && IsIdentChar(text[i])) ++i;
  return i;
}
size_t TrimBlanksBack(std::string_view text, size_t from, size_t end) {
  while (end > from && IsBlank(text[end - 1])) --end;
  return end;
}

bool JoinsType(char c) { return c == '&' || c == ':' || c == '|'; }

void Append(std::vector<SemanticToken>* tokens, int64_t line, size_t start, size_t length,
            SemanticTokenType type) {
  tokens->push_back({line, static_cast<int64_t>(start), static_cast<int64_t>(length),
                     static_cast<uint32_t>(type)});
}
void AppendRange(std::vector<SemanticToken>* tokens, int64_t line, size_t offset, TextRange r,
                 SemanticTokenType type) {
  Append(tokens, line, offset + r.start, r.end - r.start, type);
}

bool IsOperatorByte(char c) {
  switch (c) {
    case '&':
    case '(':
    case ')':
    case ',':
    case ':':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsDocSeparator(char c) { return IsAsciiSpace(c); }

bool LessSemanticToken(const SemanticToken& a, const SemanticToken& b) {
  return std::tie(a.line, a.start_char, a.length, a.token_type) <
         std::tie(b.line, b.start_char, b.length, b.token_type);
}

bool SplitDocLinePrefix(std::string_view line_text, DocLineContent* out) {
  size_t i = SkipBlanks(line_text, 0);
  if (i >= line_text.size()) return false;
  const std::string_view rest = line_text.substr(i);
  if (rest.starts_with("/**")) {
    i += 3;
  } else if (rest.starts_with("/*")) {
    i += 2;
  } else if (rest.front() == '*') {
    i += 1;
  } else {
    return false;
  }
  if (i < line_text.size() && IsBlank(line_text[i])) ++i;
  std::string_view content = line_text.substr(i);
  if (size_t close = content.find(kCommentClose); close != std::string_view::npos) {
    content = content.substr(0, close);
  }
  out->offset = i;
  out->content = content;
  return true;
}

bool ScanTypeExtent(std::string_view text, TextRange* type) {
  const size_t start = SkipBlanks(text, 0);
  if (start >= text.size()) return false;
  base::TypeTextBrackets walk;
  char last_non_blank = 0;
  size_t i = start;
  while (i < text.size()) {
    const char c = text[i];
    if (walk.AtTop() && IsBlank(c)) {
      const size_t next = SkipBlanks(text, i);
      if (next >= text.size() || !(JoinsType(last_non_blank) || JoinsType(text[next]))) {
        const size_t end = TrimBlanksBack(text, start, i);
        *type = {start, end};
        return end > start;
      }
      i = next;
      continue;
    }
    const bool quoted = walk.InQuotes();
    walk.Step(c);
    ++i;
    if (!quoted && !IsBlank(c)) last_non_blank = c;
  }
  *type = {start, text.size()};
  for (size_t k = start; k < text.size(); ++k) {
    if (!IsAsciiSpace(text[k])) return true;
  }
  return false;
}

bool ScanTypeAndVariable(std::string_view text, TextRange* type, TextRange* variable) {
  const size_t start = SkipBlanks(text, 0);
  if (start >= text.size()) return false;
  base::TypeTextBrackets walk;
  for (size_t i = start; i < text.size();) {
    if (walk.AtTop() && text[i] == '$') {
      *type = {start, TrimBlanksBack(text, start, i)};
      *variable = {i, SkipIdent(text, i + 1)};
      return true;
    }
    walk.Step(text[i]);
    ++i;
  }
  return false;
}

bool ScanPropertyTypeAndName(std::string_view text, TextRange* type, TextRange* name) {
  if (ScanTypeAndVariable(text, type, name)) return true;
  TextRange t;
  if (!ScanTypeExtent(text, &t)) return false;
  const size_t at = SkipBlanks(text, t.end);
  if (at >= text.size() || !IsIdentChar(text[at])) return false;
  *type = t;
  *name = {at, SkipIdent(text, at)};
  return true;
}

bool ScanInlineLink(std::string_view text, TextRange* link) {
  const size_t start = SkipBlanks(text, 0);
  if (start >= text.size() || !text.substr(start).starts_with(kInlineLinkOpener)) return false;
  const size_t close = text.find('}', start);
  if (close == std::string_view::npos) return false;
  *link = {start, close + 1};
  return true;
}

bool ScanLinkTarget(std::string_view text, TextRange* target) {
  size_t start = SkipBlanks(text, 0);
  if (start >= text.size()) return false;
  const bool angled = text[start] == '<';
  if (angled) ++start;
  size_t end = start;
  while (end < text.size() && !IsBlank(text[end]) && !(angled && text[end] == '>')) ++end;
  *target = {start, end};
  return end > start;
}

bool ScanTemplateParameter(std::string_view text, TextRange* name, TextRange* keyword,
                           TextRange* bound) {
  const size_t start = SkipBlanks(text, 0);
  if (start >= text.size()) return false;
  *name = {start, SkipIdent(text, start)};
  *keyword = {};
  *bound = {};
  const size_t at = SkipSeparators(text, name->end);
  for (std::string_view word : kBoundKeywords) {
    if (!text.substr(at).starts_with(word)) continue;
    const size_t after = at + word.size();
    if (after < text.size() && IsIdentChar(text[after])) continue;
    const size_t type_at = SkipSeparators(text, after);
    TextRange type;
    if (ScanTypeExtent(text.substr(type_at), &type)) {
      *keyword = {at, after};
      *bound = {type_at + type.start, type_at + type.end};
    }
    break;
  }
  return true;
}

void TokenizeTypeExpression(std::vector<SemanticToken>* tokens, int64_t line, size_t text_offset,
                            std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, text.size());
      Append(tokens, line, text_offset + i, j - i, SemanticTokenType::kString);
      i = j;
    } else if (IsOperatorByte(c)) {
      Append(tokens, line, text_offset + i, 1, SemanticTokenType::kOperator);
      ++i;
    } else if (IsAsciiLetter(c) || c == '\\' || c == '_') {
      size_t j = i + 1;
      while (j < text.size() && (IsIdentChar(text[j]) || text[j] == '\\' || text[j] == '-')) ++j;
      Append(tokens, line, text_offset + i, j - i, SemanticTokenType::kType);
      i = j;
    } else {
      ++i;
    }
  }
}

void TokenizeTypeAlias(std::vector<SemanticToken>* tokens, int64_t line, std::string_view text,
                       size_t text_offset) {
  const size_t start = SkipSeparators(text, 0);
  const size_t end = SkipIdent(text, start);
  if (end == start) return;
  Append(tokens, line, text_offset + start, end - start, SemanticTokenType::kTypeParameter);
  size_t i = SkipBlanks(text, end);
  if (i < text.size() && text[i] == '=') {
    Append(tokens, line, text_offset + i, 1, SemanticTokenType::kOperator);
    ++i;
  }
  i = SkipSeparators(text, i);
  if (i < text.size()) TokenizeTypeExpression(tokens, line, text_offset + i, text.substr(i));
}

void TokenizeImportType(std::vector<SemanticToken>* tokens, int64_t line, std::string_view text,
                        size_t text_offset) {
  bool after_source = false;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsAsciiSpace(text[i])) ++i;
    if (i >= text.size()) return;
    size_t j = i;
    while (j < text.size() && !IsAsciiSpace(text[j])) ++j;
    const std::string_view word = text.substr(i, j - i);
    SemanticTokenType type = SemanticTokenType::kTypeParameter;
    if (base::EqualsAsciiFold(word, kImportSourceKeyword)) {
      type = SemanticTokenType::kOperator;
      after_source = true;
    } else if (base::EqualsAsciiFold(word, kBoundKeywords[1])) {
      type = SemanticTokenType::kOperator;
    } else if (after_source) {
      type = SemanticTokenType::kType;
      after_source = false;
    }
    Append(tokens, line, text_offset + i, j - i, type);
    i = j;
  }
}

void TokenizeDocLine(std::vector<SemanticToken>* tokens, int64_t line, std::string_view line_text) {
  DocLineContent split;
  if (!SplitDocLinePrefix(line_text, &split) || !split.content.starts_with('@')) return;
  const std::string_view content = split.content;
  size_t tag_end = 0;
  while (tag_end < content.size() && !IsBlank(content[tag_end])) ++tag_end;
  Append(tokens, line, split.offset, tag_end, SemanticTokenType::kKeyword);
  const std::string_view tag = content.substr(0, tag_end);
  const size_t arg_at = SkipSeparators(content, tag_end);
  const std::string_view arg = content.substr(arg_at);
  const size_t offset = split.offset + arg_at;

  TextRange a, b, c;
  switch (FormOf(tag)) {
    case TagForm::kParameter:
      if (ScanTypeAndVariable(arg, &a, &b)) {
        if (!a.empty()) AppendRange(tokens, line, offset, a, SemanticTokenType::kType);
        AppendRange(tokens, line, offset, b, SemanticTokenType::kVariable);
      }
      break;
    case TagForm::kProperty:
      if (ScanPropertyTypeAndName(arg, &a, &b)) {
        if (!a.empty()) AppendRange(tokens, line, offset, a, SemanticTokenType::kType);
        AppendRange(tokens, line, offset, b, SemanticTokenType::kVariable);
      }
      break;
    case TagForm::kVariable:
      if (ScanTypeAndVariable(arg, &a, &b)) {
        if (!a.empty()) AppendRange(tokens, line, offset, a, SemanticTokenType::kType);
        if (!b.empty()) AppendRange(tokens, line, offset, b, SemanticTokenType::kVariable);
      } else if (ScanTypeExtent(arg, &a)) {
        AppendRange(tokens, line, offset, a, SemanticTokenType::kType);
      }
      break;
    case TagForm::kType:
      if (ScanTypeExtent(arg, &a)) AppendRange(tokens, line, offset, a, SemanticTokenType::kType);
      break;
    case TagForm::kLink:
      if (ScanInlineLink(arg, &a) || ScanLinkTarget(arg, &a)) {
        AppendRange(tokens, line, offset, a, SemanticTokenType::kString);
      } else if (ScanTypeExtent(arg, &a)) {
        AppendRange(tokens, line, offset, a, SemanticTokenType::kType);
      }
      break;
    case TagForm::kMethod: {
      const size_t end = TrimBlanksBack(arg, 0, arg.size());
      bool blank = true;
      for (char ch : arg) blank = blank && IsAsciiSpace(ch);
      if (!blank) Append(tokens, line, offset, end, SemanticTokenType::kType);
      break;
    }
    case TagForm::kTemplate:
      if (ScanTemplateParameter(arg, &a, &b, &c)) {
        AppendRange(tokens, line, offset, a, SemanticTokenType::kTypeParameter);
        if (!b.empty()) AppendRange(tokens, line, offset, b, SemanticTokenType::kOperator);
        if (!c.empty()) AppendRange(tokens, line, offset, c, SemanticTokenType::kType);
      }
      break;
    case TagForm::kTypeAlias:
      TokenizeTypeAlias(tokens, line, arg, offset);
      break;
    case TagForm::kImportType:
      TokenizeImportType(tokens, line, arg, offset);
      break;
    case TagForm::kNoArgument:
    case TagForm::kNone:
      break;
  }
}

}  // namespace phpq::lsp::assist
