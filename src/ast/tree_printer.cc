/*
 * Renders a syntax tree as text by appending one line per node to a single string. The walk
 * supplies the path to each node, and its last step and length give the line its label and depth.
 * Tokens and bytes are written on the node's own line through the field table, while child nodes
 * get theirs when the walk reaches them.
 */
#include "ast/tree_printer.h"

#include <cstdio>
#include <string_view>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/walk.h"
#include "base/utf8.h"

namespace phpq::ast {
namespace {

void AppendPosition(std::string& out, const Node* n) {
  const Position* p = n->GetPosition();
  if (p == nullptr) {
    out += '-';
    return;
  }
  // Four 32-bit numbers of at most 11 characters, four separator characters and the terminator
  // need 49 bytes, so nothing is cut off.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d:%d..%d:%d", p->StartLine, p->StartPos, p->EndLine, p->EndPos);
  out += buf;
}

void AppendToken(std::string& out, const Token* t) {
  if (t == nullptr) {
    out += "null";
  } else {
    base::AppendQuotedText(out, t->Value);
  }
}

constexpr int kMaxIndent = 64;

// One line: indent, `Field: ` or `Field[i]: `, the node type, position and
// tokens.
void AppendLine(std::string& out, const PathStep& step, size_t depth) {
  // Depth 64 still prints 128 blanks and no number; depth 65 prints the same 128 blanks, then
  // "(65) ".
  if (depth <= kMaxIndent) {
    out.append(depth * 2, ' ');
  } else {
    out.append(static_cast<size_t>(kMaxIndent) * 2, ' ');
    out += '(';
    out += std::to_string(depth);
    out += ") ";
  }
  if (!step.field.empty()) {
    out += step.field;
    if (step.index >= 0) {
      out += '[';
      out += std::to_string(step.index);
      out += ']';
    }
    out += ": ";
  }
  const Node* n = step.node;
  // Must come before the first read through n: DumpTree asks the walk for null list elements, so
  // such steps do arrive here.
  if (n == nullptr) {
    out += "null\n";
    return;
  }
  out += NodeTypeName(n->node_type);
  out += ' ';
  AppendPosition(out, n);
  for (const FieldInfo& f : NodeFields(n->node_type)) {
    switch (f.Kind) {
      case FieldKind::kToken:
        if (const Token* t = TokenAt(n, f.Offset)) {
          out += ' ';
          out += f.Name;
          out += '=';
          AppendToken(out, t);
        }
        break;
      case FieldKind::kTokenList: {
        const TokenList& l = TokenListAt(n, f.Offset);
        if (l.empty()) break;
        out += ' ';
        out += f.Name;
        out += "=[";
        for (uint32_t i = 0; i < l.size(); ++i) {
          if (i > 0) out += ", ";
          // Null entries are printed as null here, unlike a null single token, so the later tokens
          // keep their places.
          AppendToken(out, l[i]);
        }
        out += ']';
        break;
      }
      case FieldKind::kBytes:
        out += ' ';
        out += f.Name;
        out += '=';
        base::AppendQuotedText(out, BytesAt(n, f.Offset));
        break;
      case FieldKind::kNode:
      case FieldKind::kNodeList:
        break;
    }
  }
  out += '\n';
}

}  // namespace

std::string DumpTree(const Node* root) {
  // The walk makes no enter call for a null root, so without this the result would be empty.
  if (root == nullptr) return "null\n";
  std::string out;
  Walk(
      root,
      [&](WalkPath path) {
        // The path includes the root, so its length less one is the depth: 0 for the root.
        AppendLine(out, path.back(), path.size() - 1);
        return WalkControl::kContinue;
      },
      nullptr, WalkOptions{.null_list_elements = true});
  return out;
}

}  // namespace phpq::ast
