#pragma once

#include "ast/node.h"

namespace phpq::parser {

using ast::Node;
using ast::NodeList;
using lexer::Position;
using lexer::Token;

// Computes node positions for the grammar actions: a node spans from the
// start of its first element to the end of its last one. The start or end of
// an absent element (null, no position, empty list) is -1, -1.
class PositionBuilder {
 public:
  struct Point {
    int32_t line = -1;
    int32_t pos = -1;
  };

  static Point NodeStart(const Node* n) {
    const Position* p = n ? n->GetPosition() : nullptr;
    return p ? Point{p->StartLine, p->StartPos} : Point{};
  }
  static Point NodeEnd(const Node* n) {
    const Position* p = n ? n->GetPosition() : nullptr;
    return p ? Point{p->EndLine, p->EndPos} : Point{};
  }
  static Point ListStart(const NodeList& l) { return l.empty() ? Point{} : NodeStart(l.front()); }
  static Point ListEnd(const NodeList& l) { return l.empty() ? Point{} : NodeEnd(l.back()); }
  static Point TokenStart(const Token* t) {
    return t ? Point{t->Pos.StartLine, t->Pos.StartPos} : Point{};
  }
  static Point TokenEnd(const Token* t) {
    return t ? Point{t->Pos.EndLine, t->Pos.EndPos} : Point{};
  }

  static Position Span(Point start, Point end) {
    return Position{start.line, end.line, start.pos, end.pos};
  }

  static Position ListPosition(const NodeList& l) { return Span(ListStart(l), ListEnd(l)); }
  static Position NodePosition(const Node* n) { return Span(NodeStart(n), NodeEnd(n)); }
  static Position TokenPosition(const Token* t) { return Span(TokenStart(t), TokenEnd(t)); }
  static Position TokensPosition(const Token* a, const Token* b) {
    return Span(TokenStart(a), TokenEnd(b));
  }
  static Position TokenNodePosition(const Token* t, const Node* n) {
    return Span(TokenStart(t), NodeEnd(n));
  }
  static Position NodeTokenPosition(const Node* n, const Token* t) {
    return Span(NodeStart(n), TokenEnd(t));
  }
  static Position NodeNodePosition(const Node* a, const Node* b) {
    return Span(NodeStart(a), NodeEnd(b));
  }
  static Position ListTokenPosition(const NodeList& l, const Token* t) {
    return Span(ListStart(l), TokenEnd(t));
  }
  static Position TokenListPosition(const Token* t, const NodeList& l) {
    return Span(TokenStart(t), ListEnd(l));
  }
  static Position NodeListPosition(const Node* n, const NodeList& l) {
    return Span(NodeStart(n), ListEnd(l));
  }
  static Position ListNodePosition(const NodeList& l, const Node* n) {
    return Span(ListStart(l), NodeEnd(n));
  }
  // A modifier list that may be absent (null) stands first; without it the
  // range starts at token1.
  static Position ListOrTokenPosition(const NodeList* l, const Token* token1, const Token* token2) {
    return Span(l ? ListStart(*l) : TokenStart(token1), TokenEnd(token2));
  }
};

}  // namespace phpq::parser
