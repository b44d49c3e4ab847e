#include "ast/tree_printer.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::ast {
namespace {

void AppendQuoted(std::string& out, std::string_view bytes) {
  out += '"';
  for (unsigned char c : bytes) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void AppendPosition(std::string& out, const Node* n) {
  const Position* p = n->GetPosition();
  if (p == nullptr) {
    out += '-';
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d:%d..%d:%d", p->StartLine, p->StartPos, p->EndLine,
                p->EndPos);
  out += buf;
}

void AppendToken(std::string& out, const Token* t) {
  if (t == nullptr) {
    out += "null";
  } else {
    AppendQuoted(out, t->Value);
  }
}

constexpr int kMaxIndent = 64;

struct Item {
  const Node* node;
  std::string_view field;  // empty for the top node
  int index;               // list index, -1 outside lists
  int depth;
};

}  // namespace

std::string DumpTree(const Node* root) {
  std::string out;
  if (root == nullptr) return "null\n";
  std::vector<Item> stack{{root, {}, -1, 0}};
  std::vector<Item> children;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.depth <= kMaxIndent) {
      out.append(static_cast<size_t>(it.depth) * 2, ' ');
    } else {
      out.append(static_cast<size_t>(kMaxIndent) * 2, ' ');
      out += '(';
      out += std::to_string(it.depth);
      out += ") ";
    }
    if (!it.field.empty()) {
      out += it.field;
      if (it.index >= 0) {
        out += '[';
        out += std::to_string(it.index);
        out += ']';
      }
      out += ": ";
    }
    if (it.node == nullptr) {
      out += "null\n";
      continue;
    }
    const Node* n = it.node;
    out += NodeTypeName(n->node_type);
    out += ' ';
    AppendPosition(out, n);
    children.clear();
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
            AppendToken(out, l[i]);
          }
          out += ']';
          break;
        }
        case FieldKind::kBytes:
          out += ' ';
          out += f.Name;
          out += '=';
          AppendQuoted(out, BytesAt(n, f.Offset));
          break;
        case FieldKind::kNode:
          if (const Node* c = NodeAt(n, f.Offset)) children.push_back({c, f.Name, -1, it.depth + 1});
          break;
        case FieldKind::kNodeList: {
          const NodeList& l = NodeListAt(n, f.Offset);
          for (uint32_t i = 0; i < l.size(); ++i) {
            children.push_back({l[i], f.Name, static_cast<int>(i), it.depth + 1});
          }
          break;
        }
      }
    }
    out += '\n';
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

}  // namespace phpq::ast
