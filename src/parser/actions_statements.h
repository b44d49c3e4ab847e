#pragma once

// Helpers called by the grammar actions for the top level and statements.

#include "ast/nodes.h"
#include "lexer/token.h"

namespace phpq::parser {
class ParseState;
}

namespace phpq::parser::stmt {

using lexer::Token;
using lexer::TokenList;

// An Identifier node of one token.
ast::Identifier* Ident(ParseState* p, Token* t);
// A one-part NameName of a T_STRING token.
ast::NameName* SimpleName(ParseState* p, Token* t);
ast::NameNamePart* NamePart(ParseState* p, Token* t);

// SeparatedList records: one item, and appending a separator and an item.
ast::SeparatedList* List1(ParseState* p, ast::Node* item);
ast::Node* Append(ParseState* p, ast::Node* list, Token* separator, ast::Node* item);
// The separators with the optional trailing ',' appended when present.
TokenList WithTrailingComma(ParseState* p, TokenList separators, Token* comma);

// A use name without its leading backslash: for a NameFullyQualified, the
// backslash goes to *backslash and a NameName starting one byte later is
// returned; any other name is returned as it is.
ast::Node* UnqualifyUseName(ParseState* p, ast::Node* name, Token** backslash);
// A group use, `use A\{B, C};`, with or without a trailing comma.
ast::StmtGroupUse* GroupUse(ParseState* p, ast::Node* prefix, Token* ns_separator, Token* open,
                            ast::Node* items, Token* comma, Token* close);
// One item of a use list, with or without `as Alias`.
ast::StmtUseDeclaration* UseItem(ParseState* p, ast::Node* name, Token* as, Token* alias);

// Gives a function, class, trait, interface or enum declaration its
// attribute groups.
ast::Node* SetAttributeGroups(ast::Node* declaration, ast::NodeList groups);

// The statement list of an alternative-syntax body, spanning its statements.
ast::StmtStmtList* AltBody(ParseState* p, ast::NodeList statements);

// Completes the StmtForeach of the body.
ast::Node* Foreach(ParseState* p, Token* foreach, Token* open, ast::Node* expr, Token* as,
                   ast::Node* key, Token* double_arrow, ast::Node* var, Token* close,
                   ast::Node* body);

// Completes the StmtCatch of the type list.
ast::Node* Catch(ParseState* p, Token* catch_token, Token* open, ast::Node* types, Token* variable,
                 Token* close, Token* open_brace, ast::NodeList statements, Token* close_brace);

// One variable of a `static` statement, with or without its initial value.
ast::StmtStaticVar* StaticVar(ParseState* p, Token* variable, Token* assign, ast::Node* expr);

}  // namespace phpq::parser::stmt
