#pragma once

// Helpers called by the grammar actions for the top level and statements.

#include "ast/nodes.h"
#include "lexer/token.h"

namespace phpq::parser {
class Parser;
}

namespace phpq::parser::stmt {

using lexer::Token;
using lexer::TokenList;

// An Identifier node of one token.
ast::Identifier* Ident(Parser* p, Token* t);
// A one-part NameName of a T_STRING token.
ast::NameName* SimpleName(Parser* p, Token* t);
ast::NameNamePart* NamePart(Parser* p, Token* t);

// SeparatedList records: one item, and appending a separator and an item.
ast::SeparatedList* List1(Parser* p, ast::Node* item);
ast::Node* Append(Parser* p, ast::Node* list, Token* separator, ast::Node* item);
// The separators with the optional trailing ',' appended when present.
TokenList WithTrailingComma(Parser* p, TokenList separators, Token* comma);

// A use name without its leading backslash: for a NameFullyQualified, the
// backslash goes to *backslash and a NameName starting one byte later is
// returned; any other name is returned as it is.
ast::Node* UnqualifyUseName(Parser* p, ast::Node* name, Token** backslash);
// rules 121, 122
ast::StmtGroupUse* GroupUse(Parser* p, ast::Node* prefix, Token* ns_separator, Token* open,
                            ast::Node* items, Token* comma, Token* close);
// rules 135, 136
ast::StmtUseDeclaration* UseItem(Parser* p, ast::Node* name, Token* as, Token* alias);

// Gives a function, class, trait, interface or enum declaration its
// attribute groups.
ast::Node* SetAttributeGroups(ast::Node* declaration, ast::NodeList groups);

// The statement list of an alternative-syntax body, spanning its statements.
ast::StmtStmtList* AltBody(Parser* p, ast::NodeList statements);

// rules 164, 165: completes the StmtForeach of the body.
ast::Node* Foreach(Parser* p, Token* foreach, Token* open, ast::Node* expr, Token* as,
                   ast::Node* key, Token* double_arrow, ast::Node* var, Token* close,
                   ast::Node* body);

// rules 173, 174: completes the StmtCatch of the type list.
ast::Node* Catch(Parser* p, Token* catch_token, Token* open, ast::Node* types, Token* variable,
                 Token* close, Token* open_brace, ast::NodeList statements, Token* close_brace);

// rules 290, 291
ast::StmtStaticVar* StaticVar(Parser* p, Token* variable, Token* assign, ast::Node* expr);

}  // namespace phpq::parser::stmt
