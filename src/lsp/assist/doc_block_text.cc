#include "lsp/assist/doc_block_text.h"

#include "ast/nodes.h"
#include "lsp/assist/doc_line_tokens.h"
#include "symbols/type_hint_text.h"

namespace phpq::lsp::assist {
namespace {

constexpr std::string_view kFunctionSummary = "${1}";
constexpr std::string_view kParameterLead = " * @param ";
constexpr std::string_view kVariadicMarker = " ...";
// Takes the parameter's index plus 2: tab stop 1 is the summary.
constexpr std::string_view kTypePlaceholderOpen = "${";
constexpr std::string_view kTypePlaceholderClose = ":mixed} ";
constexpr std::string_view kSkippedReturnType = "void";
constexpr std::string_view kReturnLead = " * @return ";
constexpr std::string_view kPropertyLead = "@var ";
constexpr std::string_view kPropertyTail = "";
constexpr std::string_view kPropertyPlaceholder = "@var ${1:mixed}";
constexpr std::string_view kClassSummary = "${1}";

std::string Prefix(std::string_view indent, bool with_indent) {
  return with_indent ? std::string(indent) : std::string();
}

}  // namespace

bool DocBlockContext(std::string_view text, int64_t offset, DocBlockPlace* out) {
  if (offset <= 2 || offset > static_cast<int64_t>(text.size())) return false;
  const size_t cursor = static_cast<size_t>(offset);
  const size_t prev_lf = text.rfind('\n', cursor - 1);
  const size_t line_start = prev_lf == std::string_view::npos ? 0 : prev_lf + 1;
  std::string_view before = text.substr(line_start, cursor - line_start);
  while (!before.empty() && IsDocSeparator(before.back())) before.remove_suffix(1);
  if (!before.ends_with(kDocCommentOpener)) return false;
  const std::string_view indent = before.substr(0, before.size() - kDocCommentOpener.size());
  for (char c : indent) {
    if (c != ' ' && c != '\t') return false;
  }
  int64_t line = 0;
  for (size_t i = 0; i < line_start; ++i) line += text[i] == '\n' ? 1 : 0;
  const size_t next_lf = text.find('\n', cursor);
  out->indent = std::string(indent);
  out->line = line;
  out->character = static_cast<int64_t>(indent.size());
  out->line_end = static_cast<int64_t>(next_lf == std::string_view::npos ? text.size() : next_lf);
  return true;
}

void CloseDocBlock(std::string* text, std::string_view prefix, bool with_indent) {
  *text += '\n';
  *text += prefix;
  if (with_indent) *text += kDocCommentClosing;
}

std::string FunctionDocBlock(const std::vector<DocBlockParam>& params, std::string_view return_text,
                             std::string_view indent, bool with_indent) {
  const std::string prefix = Prefix(indent, with_indent);
  std::string out = " ";
  out += kFunctionSummary;
  for (size_t i = 0; i < params.size(); ++i) {
    const DocBlockParam& p = params[i];
    out += '\n';
    out += prefix;
    out += kParameterLead;
    if (!p.type_text.empty()) {
      out += p.type_text;
      out += p.variadic ? kVariadicMarker : std::string_view(" ");
    } else {
      out += kTypePlaceholderOpen;
      out += std::to_string(i + 2);
      out += kTypePlaceholderClose;
    }
    out += p.name;
  }
  if (!return_text.empty() && return_text != kSkippedReturnType) {
    out += '\n';
    out += prefix;
    out += kReturnLead;
    out += return_text;
  }
  CloseDocBlock(&out, prefix, with_indent);
  return out;
}

std::string PropertyDocBlock(const ast::Node* property_list, std::string_view indent,
                             bool with_indent) {
  const auto* list = ast::As<ast::StmtPropertyList>(property_list);
  const std::string type = list != nullptr ? symbols::TypeHintSourceText(list->Type) : "";
  std::string out = " ";
  if (!type.empty()) {
    out += kPropertyLead;
    out += type;
    out += kPropertyTail;
  } else {
    out += kPropertyPlaceholder;
  }
  CloseDocBlock(&out, Prefix(indent, with_indent), with_indent);
  return out;
}

std::string SimpleDocBlock(std::string_view indent, bool with_indent) {
  std::string out = " ";
  out += kClassSummary;
  CloseDocBlock(&out, Prefix(indent, with_indent), with_indent);
  return out;
}

std::string DocBlockText(const ast::Node* declaration, std::string_view indent, bool with_indent) {
  if (declaration == nullptr) return {};
  switch (declaration->node_type) {
    case ast::NodeType::StmtFunction: {
      const auto* f = ast::Cast<ast::StmtFunction>(declaration);
      return FunctionDocBlock(ParameterDocEntries(f->Parameters),
                              symbols::TypeHintSourceText(f->ReturnType), indent, with_indent);
    }
    case ast::NodeType::StmtClassMethod: {
      const auto* m = ast::Cast<ast::StmtClassMethod>(declaration);
      return FunctionDocBlock(ParameterDocEntries(m->Parameters),
                              symbols::TypeHintSourceText(m->ReturnType), indent, with_indent);
    }
    case ast::NodeType::StmtPropertyList:
      return PropertyDocBlock(declaration, indent, with_indent);
    case ast::NodeType::StmtClass:
    case ast::NodeType::StmtInterface:
    case ast::NodeType::StmtTrait:
    case ast::NodeType::StmtEnum:
      return SimpleDocBlock(indent, with_indent);
    default:
      return {};
  }
}

}  // namespace phpq::lsp::assist
