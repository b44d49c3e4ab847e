#pragma once

// Helpers called by the grammar actions for declarations: functions,
// class-likes and their members, parameters, types and argument lists.
// Each builds the node of one or a few productions from the values on the
// parser's stack; intermediate records are unpacked here so the grammar stays
// readable.

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::ast {
struct StmtClass;
}
namespace phpq::parser {
class ParseState;
}

namespace phpq::parser::decl {

using ast::Node;
using ast::NodeList;
using lexer::Token;

// Generic pieces.
Node* Ident(ParseState* p, Token* t);
NodeList List1(ParseState* p, Node* n);
NodeList Append(ParseState* p, NodeList list, Node* n);
Node* NewSeparatedList(ParseState* p, Node* item);
Node* EmptySeparatedList(ParseState* p);
Node* AppendSeparated(ParseState* p, Node* list, Token* separator, Node* item);
Node* Nop(ParseState* p, Token* semicolon);
Node* StmtList(ParseState* p, Token* open, NodeList statements, Token* close);
Node* EnclosedList(ParseState* p, Token* open, NodeList items, Token* close);

// Function and class-like declarations with their clause carriers.
Node* Function(ParseState* p, Token* function, Token* ampersand, Token* name, Token* open_paren,
               Node* params, Token* close_paren, Node* return_type, Token* open_brace,
               NodeList statements, Token* close_brace);
Node* Class(ParseState* p, NodeList modifiers, Token* class_token, Token* name, Node* extends,
            Node* implements, Token* open_brace, NodeList members, Token* close_brace);
// The part a named and an anonymous class share: the extends and implements
// clauses (carried in StmtClass records) and the member list in its braces.
void SetClassBody(ast::StmtClass* n, Node* extends, Node* implements, Token* open_brace,
                  NodeList members, Token* close_brace);
Node* Trait(ParseState* p, Token* trait, Token* name, Token* open_brace, NodeList members,
            Token* close_brace);
Node* Interface(ParseState* p, Token* interface, Token* name, Node* extends, Token* open_brace,
                NodeList members, Token* close_brace);
Node* Enum(ParseState* p, Token* enum_token, Token* name, Node* backing, Node* implements,
           Token* open_brace, NodeList members, Token* close_brace);
Node* EnumBackingType(ParseState* p, Token* colon, Token* type);
Node* EnumImplements(ParseState* p, Token* implements, Node* names);
Node* EnumCase(ParseState* p, Token* case_token, Token* name, Token* assign, Node* expr,
               Token* semicolon);
Node* ClassExtends(ParseState* p, Token* extends, Node* name);
Node* InterfaceExtends(ParseState* p, Token* extends, Node* names);
Node* ClassImplements(ParseState* p, Token* implements, Node* names);
// Attribute groups before a member: joined in front of the groups it has.
// Members without attribute groups (trait uses) drop them; a skipped
// member (null) stays null.
Node* WithAttributeGroups(ParseState* p, NodeList groups, Node* member);

// Parameters, types and return types.
Node* AppendTrailingComma(ParseState* p, Node* list, Token* comma);
Node* WithParameterAttributeGroups(ParseState* p, NodeList groups, Node* param);
Node* Parameter(ParseState* p, Token* visibility, Token* set_visibility, Token* readonly,
                Node* type, Token* ampersand, Token* ellipsis, Token* variable, Token* assign,
                Node* default_value);
Node* Nullable(ParseState* p, Token* question, Node* type);
Node* ExtendUnion(ParseState* p, Node* left, Token* separator, Node* right);
Node* NewIntersection(ParseState* p, Node* left, Token* separator, Node* right);
Node* ExtendIntersection(ParseState* p, Node* left, Token* separator, Node* right);
Node* ReturnType(ParseState* p, Token* colon, Node* type);

// Argument lists.
Node* EmptyArgumentList(ParseState* p, Token* open, Token* close);
Node* CloseArgumentList(ParseState* p, Token* open, Node* items, Token* trailing_comma,
                        Token* close);
Node* NewArgumentItems(ParseState* p, Node* argument);
Node* AppendArgument(ParseState* p, Node* items, Token* separator, Node* argument);
Node* Argument(ParseState* p, Token* name, Token* colon, Token* ellipsis, Node* expr);

// Class members.
Node* PropertyList(ParseState* p, NodeList modifiers, Token* set_visibility, Token* readonly,
                   Node* type, Node* properties, Token* semicolon);
Node* HookedProperty(ParseState* p, NodeList modifiers, Token* set_visibility, Token* readonly,
                     Node* type, Token* variable, NodeList hooks, Token* close_brace);
Node* Property(ParseState* p, Token* variable, Token* assign, Node* expr);
Node* PropertyHook(ParseState* p, Node* modifier, Token* name, Token* body_semicolon, Node* body,
                   Token* last);
Node* ClassConstList(ParseState* p, NodeList modifiers, Token* const_token, Node* consts,
                     Token* semicolon);
Node* ClassConst(ParseState* p, Node* type, Token* name, Token* assign, Node* expr);
Node* Method(ParseState* p, NodeList modifiers, Token* function, Token* ampersand, Token* name,
             Token* open_paren, Node* params, Token* close_paren, Node* return_type, Node* body);
Node* TraitUse(ParseState* p, Token* use, Node* names, Node* body);
Node* EndAdaptation(Node* adaptation, Token* semicolon);
Node* Precedence(ParseState* p, Node* method_ref, Token* insteadof, Node* names);
Node* Alias(ParseState* p, Node* method_ref, Token* as, Node* modifier, Token* alias);
Node* MethodRef(ParseState* p, Node* trait, Token* double_colon, Token* method);

}  // namespace phpq::parser::decl
