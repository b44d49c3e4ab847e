/*
 * Builds and completes the statement nodes that the grammar's actions ask for. Comma lists travel
 * through the grammar as SeparatedList records: List1 starts one, Append grows it in place, and a
 * consumer such as GroupUse unwraps it with Carrier and keeps its items and separators. Foreach
 * and Catch receive a node of their final type that is already partly filled, and set the
 * remaining fields. New nodes come from the ParseState's pools, so nothing here frees memory.
 */
#include "parser/actions_statements.h"

#include "ast/arena.h"
#include "parser/carrier.h"
#include "parser/parse_state.h"
#include "parser/position_builder.h"

namespace phpq::parser::stmt {

using PB = PositionBuilder;

ast::Identifier* Ident(ParseState* p, Token* t) {
  auto* n = p->arena().NewIdentifier();
  n->Position = t->Pos;
  n->IdentifierToken = t;
  n->Value = t->Value;
  return n;
}

ast::NameNamePart* NamePart(ParseState* p, Token* t) {
  auto* n = p->arena().NewNameNamePart();
  n->Position = t->Pos;
  n->StringToken = t;
  n->Value = t->Value;
  return n;
}

ast::NameName* SimpleName(ParseState* p, Token* t) {
  auto* n = p->arena().NewNameName();
  n->Position = t->Pos;
  n->Parts = p->arena().NewNodeList1(NamePart(p, t));
  return n;
}

// The record itself comes from the local pools and has an empty position, while its item list lies
// in the arena, so a tree node can take the list over without the record.
ast::SeparatedList* List1(ParseState* p, ast::Node* item) {
  return p->local().NewSeparatedList(lexer::Position{}, p->arena().NewNodeList1(item), TokenList{});
}

ast::Node* Append(ParseState* p, ast::Node* list, Token* separator, ast::Node* item) {
  auto* l = Carrier<ast::SeparatedList>(list);
  // Appending may return a new list, so both results are stored back. One separator goes in per
  // added item: `A, B, C` ends with three items and two separators.
  l->SeparatorTokens = p->arena().AppendToken(l->SeparatorTokens, separator);
  l->Items = p->arena().AppendNode(l->Items, item);
  return l;
}

TokenList WithTrailingComma(ParseState* p, TokenList separators, Token* comma) {
  return comma != nullptr ? p->arena().AppendToken(separators, comma) : separators;
}

ast::Node* UnqualifyUseName(ParseState* p, ast::Node* name, Token** backslash) {
  auto* fq = ast::As<ast::NameFullyQualified>(name);
  if (fq == nullptr) return name;
  *backslash = fq->NsSeparatorToken;
  auto* n = p->arena().NewNameName();
  n->Position = fq->Position;
  // The name now begins after the backslash and its end stays: `\A\B` at bytes 10 to 14 becomes
  // `A\B` at 11 to 14.
  n->Position.StartPos += 1;
  n->Parts = fq->Parts;
  n->SeparatorTokens = fq->SeparatorTokens;
  return n;
}

ast::StmtGroupUse* GroupUse(ParseState* p, ast::Node* prefix, Token* ns_separator, Token* open,
                            ast::Node* items, Token* comma, Token* close) {
  auto* l = Carrier<ast::SeparatedList>(items);
  auto* n = p->arena().NewStmtGroupUse();
  // Measured from the prefix as it was parsed, so a leading backslash stays inside the span of the
  // statement.
  n->Position = PB::NodeTokenPosition(prefix, close);
  n->Prefix = UnqualifyUseName(p, prefix, &n->LeadingNsSeparatorToken);
  n->NsSeparatorToken = ns_separator;
  n->OpenBraceToken = open;
  n->Uses = l->Items;
  n->SeparatorTokens = WithTrailingComma(p, l->SeparatorTokens, comma);
  n->CloseBraceToken = close;
  return n;
}

ast::StmtUseDeclaration* UseItem(ParseState* p, ast::Node* name, Token* as, Token* alias) {
  auto* n = p->arena().NewStmtUseDeclaration();
  n->Position = alias != nullptr ? PB::NodeTokenPosition(name, alias) : PB::NodePosition(name);
  n->UsedName = UnqualifyUseName(p, name, &n->NsSeparatorToken);
  if (alias != nullptr) {
    n->AsToken = as;
    n->Alias = Ident(p, alias);
  }
  return n;
}

ast::Node* SetAttributeGroups(ast::Node* declaration, ast::NodeList groups) {
  if (auto* n = ast::As<ast::StmtFunction>(declaration))
    n->AttributeGroups = groups;
  else if (auto* n = ast::As<ast::StmtClass>(declaration))
    n->AttributeGroups = groups;
  else if (auto* n = ast::As<ast::StmtTrait>(declaration))
    n->AttributeGroups = groups;
  else if (auto* n = ast::As<ast::StmtInterface>(declaration))
    n->AttributeGroups = groups;
  else if (auto* n = ast::As<ast::StmtEnum>(declaration))
    n->AttributeGroups = groups;
  return declaration;
}

ast::StmtStmtList* AltBody(ParseState* p, ast::NodeList statements) {
  auto* n = p->arena().NewStmtStmtList();
  n->Position = PB::ListPosition(statements);
  n->Statements = statements;
  return n;
}

ast::Node* Foreach(ParseState* /*p*/, Token* foreach, Token* open, ast::Node* expr, Token* as,
                   ast::Node* key, Token* double_arrow, ast::Node* var, Token* close,
                   ast::Node* body) {
  auto* n = Carrier<ast::StmtForeach>(body);
  // `n` and `body` are the same node. Its position still covers the body alone when the right side
  // is read, and is then widened to start at the keyword.
  n->Position = PB::TokenNodePosition(foreach, body);
  n->ForeachToken = foreach;
  n->OpenParenToken = open;
  n->Expr = expr;
  n->AsToken = as;
  n->Key = key;
  n->DoubleArrowToken = double_arrow;
  // A StmtForeach in the variable's place is a record for `&$v`: its ampersand and variable are
  // moved into the real node, and the record stays out of the tree.
  if (auto* by_ref = ast::As<ast::StmtForeach>(var)) {
    n->AmpersandToken = by_ref->AmpersandToken;
    n->Var = by_ref->Var;
  } else {
    n->Var = var;
  }
  n->CloseParenToken = close;
  return n;
}

ast::Node* Catch(ParseState* p, Token* catch_token, Token* open, ast::Node* types, Token* variable,
                 Token* close, Token* open_brace, ast::NodeList statements, Token* close_brace) {
  auto* n = Carrier<ast::StmtCatch>(types);
  n->Position = PB::TokensPosition(catch_token, close_brace);
  n->CatchToken = catch_token;
  n->OpenParenToken = open;
  // The variable is optional, as in `catch (E)`; Var is then left as it was.
  if (variable != nullptr) {
    auto* v = p->arena().NewExprVariable();
    v->Position = variable->Pos;
    v->Name = Ident(p, variable);
    n->Var = v;
  }
  n->CloseParenToken = close;
  n->OpenBraceToken = open_brace;
  n->Statements = statements;
  n->CloseBraceToken = close_brace;
  return n;
}

ast::StmtStaticVar* StaticVar(ParseState* p, Token* variable, Token* assign, ast::Node* expr) {
  auto* v = p->arena().NewExprVariable();
  v->Position = variable->Pos;
  v->Name = Ident(p, variable);
  auto* n = p->arena().NewStmtStaticVar();
  // The assign token decides the span, so `expr` must not be null when `assign` is given. Without
  // it the node covers the variable alone.
  n->Position = assign != nullptr ? PB::TokenNodePosition(variable, expr) : variable->Pos;
  n->Var = v;
  n->AssignToken = assign;
  n->Expr = expr;
  return n;
}

}  // namespace phpq::parser::stmt
