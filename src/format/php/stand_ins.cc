#include "format/php/stand_ins.h"

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/expr_printer.h"
#include "format/php/inline_html.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"

namespace phpq::format::php {
namespace {

constexpr std::string_view kReturnKeyword = "return";

// The statement's source without the closing tag that may end it, nor the
// comment before that tag: the statement-list printer writes both.
std::string_view WithoutClosingTag(std::string_view source, const ast::Node* s) {
  std::string_view text = base::TrimAsciiSpace(NodeSource(source, s));
  if (text.size() < kCloseTag.size() || text.substr(text.size() - kCloseTag.size()) != kCloseTag) {
    return text;
  }
  const std::string_view before =
      base::TrimRightBytes(text.substr(0, text.size() - kCloseTag.size()), kTrimSet);
  const std::string comment = TrailingComment(before);
  const std::string tag =
      TrailingCloseTag(source, s->GetPosition()->StartPos, s->GetPosition()->EndPos);
  // Only a comment the tail writes again is cut.
  if (!comment.empty() && tag.size() > kSameLineCloseTag.size()) {
    return base::TrimRightBytes(before.substr(0, before.size() - comment.size()), kTrimSet);
  }
  return before;
}

// The indentation, unless an opening tag on this line is just written.
void StartStatement(FormatState& state) {
  if (state.AfterOpenTag) {
    state.AfterOpenTag = false;
  } else {
    state.WriteIndentation();
  }
}

}  // namespace

void PrintStatement(FormatState& state, std::string_view source, const ast::Node* s) {
  if (s == nullptr) return;
  TextBuffer& code = *state.CodeBuffer;
  switch (s->node_type) {
    case ast::NodeType::StmtInlineHtml:
      PrintInlineHtml(state, source, s);
      return;
    case ast::NodeType::StmtExpression:
      StartStatement(state);
      PrintExpr(state, source, ast::Cast<ast::StmtExpression>(s)->Expr);
      WriteStatementEnd(state, source, s, ast::Cast<ast::StmtExpression>(s)->Expr, ";");
      return;
    case ast::NodeType::StmtReturn: {
      StartStatement(state);
      const ast::Node* e = ast::Cast<ast::StmtReturn>(s)->Expr;
      code.Write(kReturnKeyword);
      if (e != nullptr) {
        code.WriteByte(' ');
        PrintExpr(state, source, e);
      }
      WriteStatementEnd(state, source, s, e != nullptr ? e : nullptr, ";");
      return;
    }
    default:
      if (s->GetPosition() == nullptr) return;
      StartStatement(state);
      code.Write(WithoutClosingTag(source, s));
      return;
  }
}

bool TokenizeHtml(std::string_view, const FormatSettings&, const std::vector<CodeRegion>&,
                  const std::vector<int64_t>&) {
  return false;
}

}  // namespace phpq::format::php
