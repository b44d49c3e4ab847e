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
class Parser;
}

namespace phpq::parser::decl {

using ast::Node;
using ast::NodeList;
using lexer::Token;

// Generic pieces.
Node* Ident(Parser* p, Token* t);
NodeList List1(Parser* p, Node* n);
NodeList Append(Parser* p, NodeList list, Node* n);
Node* NewSeparatedList(Parser* p, Node* item);
Node* EmptySeparatedList(Parser* p);
Node* AppendSeparated(Parser* p, Node* list, Token* separator, Node* item);
Node* Nop(Parser* p, Token* semicolon);
Node* StmtList(Parser* p, Token* open, NodeList statements, Token* close);
Node* EnclosedList(Parser* p, Token* open, NodeList items, Token* close);

// Function and class-like declarations with their clause carriers.
Node* Function(Parser* p, Token* function, Token* ampersand, Token* name, Token* open_paren,
               Node* params, Token* close_paren, Node* return_type, Token* open_brace,
               NodeList statements, Token* close_brace);
Node* Class(Parser* p, NodeList modifiers, Token* class_token, Token* name, Node* extends,
            Node* implements, Token* open_brace, NodeList members, Token* close_brace);
// The part a named and an anonymous class share: the extends and implements
// clauses (carried in StmtClass records) and the member list in its braces.
void SetClassBody(ast::StmtClass* n, Node* extends, Node* implements, Token* open_brace,
                  NodeList members, Token* close_brace);
Node* Trait(Parser* p, Token* trait, Token* name, Token* open_brace, NodeList members,
            Token* close_brace);
Node* Interface(Parser* p, Token* interface, Token* name, Node* extends, Token* open_brace,
                NodeList members, Token* close_brace);
Node* Enum(Parser* p, Token* enum_token, Token* name, Node* backing, Node* implements,
           Token* open_brace, NodeList members, Token* close_brace);
Node* EnumBackingType(Parser* p, Token* colon, Token* type);
Node* EnumImplements(Parser* p, Token* implements, Node* names);
Node* EnumCase(Parser* p, Token* case_token, Token* name, Token* assign, Node* expr,
               Token* semicolon);
Node* ClassExtends(Parser* p, Token* extends, Node* name);
Node* InterfaceExtends(Parser* p, Token* extends, Node* names);
Node* ClassImplements(Parser* p, Token* implements, Node* names);
// Attribute groups before a member: joined in front of the groups it has.
// Members without attribute groups (trait uses) drop them; a skipped
// member (null) stays null.
Node* WithAttributeGroups(Parser* p, NodeList groups, Node* member);

// Parameters, types and return types.
Node* AppendTrailingComma(Parser* p, Node* list, Token* comma);
Node* WithParameterAttributeGroups(Parser* p, NodeList groups, Node* param);
Node* Parameter(Parser* p, Token* visibility, Token* set_visibility, Token* readonly, Node* type,
                Token* ampersand, Token* ellipsis, Token* variable, Token* assign,
                Node* default_value);
Node* Nullable(Parser* p, Token* question, Node* type);
Node* ExtendUnion(Parser* p, Node* left, Token* separator, Node* right);
Node* NewIntersection(Parser* p, Node* left, Token* separator, Node* right);
Node* ExtendIntersection(Parser* p, Node* left, Token* separator, Node* right);
Node* ReturnType(Parser* p, Token* colon, Node* type);

// Argument lists.
Node* EmptyArgumentList(Parser* p, Token* open, Token* close);
Node* CloseArgumentList(Parser* p, Token* open, Node* items, Token* trailing_comma, Token* close);
Node* NewArgumentItems(Parser* p, Node* argument);
Node* AppendArgument(Parser* p, Node* items, Token* separator, Node* argument);
Node* Argument(Parser* p, Token* name, Token* colon, Token* ellipsis, Node* expr);

// Class members.
Node* PropertyList(Parser* p, NodeList modifiers, Token* set_visibility, Token* readonly,
                   Node* type, Node* properties, Token* semicolon);
Node* HookedProperty(Parser* p, NodeList modifiers, Token* set_visibility, Token* readonly,
                     Node* type, Token* variable, NodeList hooks, Token* close_brace);
Node* Property(Parser* p, Token* variable, Token* assign, Node* expr);
Node* PropertyHook(Parser* p, Node* modifier, Token* name, Token* body_semicolon, Node* body,
                   Token* last);
Node* ClassConstList(Parser* p, NodeList modifiers, Token* const_token, Node* consts,
                     Token* semicolon);
Node* ClassConst(Parser* p, Node* type, Token* name, Token* assign, Node* expr);
Node* Method(Parser* p, NodeList modifiers, Token* function, Token* ampersand, Token* name,
             Token* open_paren, Node* params, Token* close_paren, Node* return_type, Node* body);
Node* TraitUse(Parser* p, Token* use, Node* names, Node* body);
Node* EndAdaptation(Node* adaptation, Token* semicolon);
Node* Precedence(Parser* p, Node* method_ref, Token* insteadof, Node* names);
Node* Alias(Parser* p, Node* method_ref, Token* as, Node* modifier, Token* alias);
Node* MethodRef(Parser* p, Node* trait, Token* double_colon, Token* method);

}  // namespace phpq::parser::decl
