#pragma once

// The shape of a parsed file as the statement printers must keep it: every
// node's type and the fields that hold its children, with statement lists
// (braces, an alternative-syntax body) and empty statements (a ";" or a
// closing tag) left out, so that a file printed with other braces or the
// other syntax has the shape of its source. Without `html`, inline HTML is
// left out too, for output whose markup was formatted.

#include <string>

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::test {

inline void AppendShape(const ast::Node* n, std::string& out, bool html, int depth = 0) {
  if (n == nullptr) {
    out += '-';
    return;
  }
  if (depth > 4000) return;
  if (n->node_type == ast::NodeType::StmtNop) return;
  if (!html && n->node_type == ast::NodeType::StmtInlineHtml) return;
  if (const auto* list = ast::As<ast::StmtStmtList>(n)) {
    for (const ast::Node* s : list->Statements) AppendShape(s, out, html, depth + 1);
    return;
  }
  out += ast::NodeTypeName(n->node_type);
  out += '(';
  for (const ast::FieldInfo& f : ast::NodeFields(n->node_type)) {
    if (f.Kind == ast::FieldKind::kNode) {
      out += f.Name;
      out += ':';
      AppendShape(ast::NodeAt(n, f.Offset), out, html, depth + 1);
      out += ' ';
    } else if (f.Kind == ast::FieldKind::kNodeList) {
      out += f.Name;
      out += '[';
      for (const ast::Node* c : ast::NodeListAt(n, f.Offset)) AppendShape(c, out, html, depth + 1);
      out += ']';
    }
  }
  out += ')';
}

inline std::string StatementShape(const ast::Node* root, bool html = true) {
  std::string out;
  AppendShape(root, out, html);
  return out;
}

}  // namespace phpq::test
