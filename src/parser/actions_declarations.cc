/*
 * Builds the syntax tree nodes for functions, class-like declarations, their members, parameters,
 * types and argument lists. The functions take the tokens and finished children of one construct,
 * store them and work out its span. Parts that have no node of their own travel upwards in
 * carriers: lists and token pairs from p->local(), or a partly filled node such as a StmtClass
 * that holds just its extends clause. The function for the enclosing construct copies the fields
 * out of the carrier. Lists are passed by value, so whoever appends must store the list that comes
 * back.
 */
#include "parser/actions_declarations.h"

#include <type_traits>

#include "ast/arena.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"
#include "parser/carrier.h"
#include "parser/parse_state.h"
#include "parser/position_builder.h"
#include "parser/signature.h"

namespace phpq::parser::decl {
namespace {

using PB = PositionBuilder;
using lexer::Position;
using lexer::TokenList;

// The position of a declaration that may begin with a modifier list: the
// first modifier when there is one, else the keyword.
PB::Point ModifiersOrTokenStart(const NodeList& modifiers, const Token* keyword) {
  // With «abstract class A {}» at offset 0 the start is 0, although the keyword is at 9.
  return modifiers.empty() ? PB::TokenStart(keyword) : PB::ListStart(modifiers);
}

// Makes two nodes, the variable and the identifier that is its name, both with the span of the one
// token.
ast::ExprVariable* Variable(ParseState* p, Token* variable) {
  auto* v = p->arena().NewExprVariable();
  v->Position = PB::TokenPosition(variable);
  v->Name = Ident(p, variable);
  return v;
}

// Appends right to left when left is already a chain of the same operator,
// otherwise starts a new two-member chain.
template <typename T>
Node* ExtendCombination(ParseState* p, Node* left, Token* separator, Node* right,
                        bool allow_extend) {
  auto& a = p->arena();
  // An existing chain is grown in place and returned, so the caller keeps the same node. For A|B|C
  // the first call makes a chain of A and B with one separator; the second appends C, which gives
  // three types and two separators. A left side of another type becomes the first member of a new
  // chain.
  if (auto* chain = allow_extend ? ast::As<T>(left) : nullptr) {
    chain->Types = a.AppendNode(chain->Types, right);
    chain->SeparatorTokens = a.AppendToken(chain->SeparatorTokens, separator);
    // The start is read from the chain's present position, so just the end moves, to the end of
    // the new member.
    chain->Position = PB::NodeNodePosition(chain, right);
    return chain;
  }
  T* n;
  if constexpr (std::is_same_v<T, ast::UnionType>) {
    n = a.NewUnionType();
  } else {
    n = a.NewIntersectionType();
  }
  n->Position = PB::NodeNodePosition(left, right);
  n->Types = a.NewNodeList2(left, right);
  n->SeparatorTokens = a.NewTokenList1(separator);
  return n;
}

}  // namespace

// A null token still yields a node, one without a token or a value set here.
Node* Ident(ParseState* p, Token* t) {
  auto* n = p->arena().NewIdentifier();
  n->Position = PB::TokenPosition(t);
  n->IdentifierToken = t;
  if (t != nullptr) n->Value = t->Value;
  return n;
}

NodeList List1(ParseState* p, Node* n) { return p->arena().NewNodeList1(n); }

// The caller's list variable is not updated; the grown list is the return value.
NodeList Append(ParseState* p, NodeList list, Node* n) { return p->arena().AppendNode(list, n); }

// Starts a list with one item and no separator. Each AppendSeparated adds one of both, so n items
// go with n - 1 separators until a trailing comma is added. The position stays empty: the
// functions here that unpack the list take their spans from its items or from tokens around it.
Node* NewSeparatedList(ParseState* p, Node* item) {
  return p->local().NewSeparatedList(Position{}, List1(p, item), TokenList{});
}

// Stands for a list without items, so that code which unpacks a carrier gets one here too. It is
// not a base for AppendSeparated, which would record a separator ahead of the first item.
Node* EmptySeparatedList(ParseState* p) {
  return p->local().NewSeparatedList(Position{}, NodeList{}, TokenList{});
}

// Changes the carrier in place and returns that same carrier.
Node* AppendSeparated(ParseState* p, Node* list, Token* separator, Node* item) {
  auto* l = Carrier<ast::SeparatedList>(list);
  l->SeparatorTokens = p->arena().AppendToken(l->SeparatorTokens, separator);
  l->Items = Append(p, l->Items, item);
  return l;
}

// TraitUse recognises this node as the body that is a bare semicolon and takes the token back out
// of it.
Node* Nop(ParseState* p, Token* semicolon) {
  auto* n = p->arena().NewStmtNop();
  n->Position = PB::TokenPosition(semicolon);
  n->SemicolonToken = semicolon;
  return n;
}

Node* StmtList(ParseState* p, Token* open, NodeList statements, Token* close) {
  auto* n = p->arena().NewStmtStmtList();
  n->Position = PB::TokensPosition(open, close);
  n->OpenBraceToken = open;
  n->Statements = statements;
  n->CloseBraceToken = close;
  return n;
}

// A carrier for a braced body. TraitUse moves its braces and items into its own node.
Node* EnclosedList(ParseState* p, Token* open, NodeList items, Token* close) {
  return p->local().NewEnclosedList(PB::TokensPosition(open, close), open, items, close);
}

// `params` and `return_type` are carriers; UnpackSignature splits them into parameters,
// separators, colon and type. There is no modifier list, so the span begins at the function
// keyword, unlike in Method.
Node* Function(ParseState* p, Token* function, Token* ampersand, Token* name, Token* open_paren,
               Node* params, Token* close_paren, Node* return_type, Token* open_brace,
               NodeList statements, Token* close_brace) {
  Signature s = UnpackSignature(params, return_type);
  auto* n = p->arena().NewStmtFunction();
  n->Position = PB::TokensPosition(function, close_brace);
  n->FunctionToken = function;
  n->AmpersandToken = ampersand;
  n->Name = Ident(p, name);
  n->OpenParenToken = open_paren;
  n->Parameters = s.parameters;
  n->SeparatorTokens = s.separators;
  n->CloseParenToken = close_paren;
  n->ColonToken = s.colon;
  n->ReturnType = s.return_type;
  n->OpenBraceToken = open_brace;
  n->Statements = statements;
  n->CloseBraceToken = close_brace;
  return n;
}

// `extends` and `implements` are the partly filled StmtClass nodes from ClassExtends and
// ClassImplements, not names. SetClassBody empties them into the new node, and they do not become
// children of it.
Node* Class(ParseState* p, NodeList modifiers, Token* class_token, Token* name, Node* extends,
            Node* implements, Token* open_brace, NodeList members, Token* close_brace) {
  auto* n = p->arena().NewStmtClass();
  n->Position = PB::Span(ModifiersOrTokenStart(modifiers, class_token), PB::TokenEnd(close_brace));
  n->Modifiers = modifiers;
  n->ClassToken = class_token;
  n->Name = Ident(p, name);
  SetClassBody(n, extends, implements, open_brace, members, close_brace);
  return n;
}

// Fills in the clauses and the body but neither name, modifiers nor position, which the caller
// sets. A clause that is absent leaves its fields as they were. Both carriers are StmtClass nodes,
// so the argument order alone tells them apart: swapped, they would be read for fields that were
// not filled.
void SetClassBody(ast::StmtClass* n, Node* extends, Node* implements, Token* open_brace,
                  NodeList members, Token* close_brace) {
  if (auto* e = ast::As<ast::StmtClass>(extends)) {
    n->ExtendsToken = e->ExtendsToken;
    n->Extends = e->Extends;
  }
  if (auto* i = ast::As<ast::StmtClass>(implements)) {
    n->ImplementsToken = i->ImplementsToken;
    n->Implements = i->Implements;
    n->ImplementsSeparatorTokens = i->ImplementsSeparatorTokens;
  }
  n->OpenBraceToken = open_brace;
  n->Statements = members;
  n->CloseBraceToken = close_brace;
}

Node* Trait(ParseState* p, Token* trait, Token* name, Token* open_brace, NodeList members,
            Token* close_brace) {
  auto* n = p->arena().NewStmtTrait();
  n->Position = PB::TokensPosition(trait, close_brace);
  n->TraitToken = trait;
  n->Name = Ident(p, name);
  n->OpenBraceToken = open_brace;
  n->Statements = members;
  n->CloseBraceToken = close_brace;
  return n;
}

// An interface may extend several others, so its carrier brings a list with separators where a
// class has a single name.
Node* Interface(ParseState* p, Token* interface, Token* name, Node* extends, Token* open_brace,
                NodeList members, Token* close_brace) {
  auto* n = p->arena().NewStmtInterface();
  n->Position = PB::TokensPosition(interface, close_brace);
  n->InterfaceToken = interface;
  n->Name = Ident(p, name);
  if (auto* e = ast::As<ast::StmtInterface>(extends)) {
    n->ExtendsToken = e->ExtendsToken;
    n->Extends = e->Extends;
    n->ExtendsSeparatorTokens = e->ExtendsSeparatorTokens;
  }
  n->OpenBraceToken = open_brace;
  n->Statements = members;
  n->CloseBraceToken = close_brace;
  return n;
}

// `backing` and `implements` are both StmtEnum carriers, each with its own fields filled, so they
// must not be swapped. Either clause can be missing, and its fields then stay unset.
Node* Enum(ParseState* p, Token* enum_token, Token* name, Node* backing, Node* implements,
           Token* open_brace, NodeList members, Token* close_brace) {
  auto* n = p->arena().NewStmtEnum();
  n->Position = PB::TokensPosition(enum_token, close_brace);
  n->EnumToken = enum_token;
  n->Name = Ident(p, name);
  if (auto* b = ast::As<ast::StmtEnum>(backing)) {
    n->ColonToken = b->ColonToken;
    n->BackingType = b->BackingType;
  }
  if (auto* i = ast::As<ast::StmtEnum>(implements)) {
    n->ImplementsToken = i->ImplementsToken;
    n->Implements = i->Implements;
  }
  n->OpenBraceToken = open_brace;
  n->Statements = members;
  n->CloseBraceToken = close_brace;
  return n;
}

// A carrier for Enum, which reads just the colon and the type from it; that is why no position is
// set. The type name, as in «enum Suit: string», becomes an identifier node.
Node* EnumBackingType(ParseState* p, Token* colon, Token* type) {
  auto* n = p->arena().NewStmtEnum();
  n->ColonToken = colon;
  n->BackingType = Ident(p, type);
  return n;
}

Node* EnumImplements(ParseState* p, Token* implements, Node* names) {
  auto* list = Carrier<ast::SeparatedList>(names);
  auto* n = p->arena().NewStmtEnum();
  n->Position = PB::TokenListPosition(implements, list->Items);
  n->ImplementsToken = implements;
  n->Implements = list->Items;
  return n;
}

// The span runs from keyword to semicolon, so it is the same rule with or without a value.
// `assign` and `expr` are stored as they come.
Node* EnumCase(ParseState* p, Token* case_token, Token* name, Token* assign, Node* expr,
               Token* semicolon) {
  auto* n = p->arena().NewStmtEnumCase();
  n->Position = PB::TokensPosition(case_token, semicolon);
  n->CaseToken = case_token;
  n->Name = Ident(p, name);
  n->AssignToken = assign;
  n->Expr = expr;
  n->SemicolonToken = semicolon;
  return n;
}

// A carrier: SetClassBody copies the keyword and the name out of it.
Node* ClassExtends(ParseState* p, Token* extends, Node* name) {
  auto* n = p->arena().NewStmtClass();
  n->Position = PB::TokenNodePosition(extends, name);
  n->ExtendsToken = extends;
  n->Extends = name;
  return n;
}

Node* InterfaceExtends(ParseState* p, Token* extends, Node* names) {
  auto* list = Carrier<ast::SeparatedList>(names);
  auto* n = p->arena().NewStmtInterface();
  n->Position = PB::TokenListPosition(extends, list->Items);
  n->ExtendsToken = extends;
  n->Extends = list->Items;
  n->ExtendsSeparatorTokens = list->SeparatorTokens;
  return n;
}

// Uses the same node type as ClassExtends but fills other fields; SetClassBody reads it through
// its `implements` argument.
Node* ClassImplements(ParseState* p, Token* implements, Node* names) {
  auto* list = Carrier<ast::SeparatedList>(names);
  auto* n = p->arena().NewStmtClass();
  n->Position = PB::TokenListPosition(implements, list->Items);
  n->ImplementsToken = implements;
  n->Implements = list->Items;
  n->ImplementsSeparatorTokens = list->SeparatorTokens;
  return n;
}

// Puts `groups` before those the member already has: [a] joined to a member with [b] gives [a, b].
// The member is changed in place and its position is not moved, so its span still begins at its
// modifiers or keyword. A member of another kind is returned as it came.
Node* WithAttributeGroups(ParseState* p, NodeList groups, Node* member) {
  auto join = [&](NodeList& field) { field = p->ConcatNodes(groups, field); };
  if (auto* m = ast::As<ast::StmtClassConstList>(member)) {
    join(m->AttributeGroups);
  } else if (auto* m = ast::As<ast::StmtClassMethod>(member)) {
    join(m->AttributeGroups);
  } else if (auto* m = ast::As<ast::StmtPropertyList>(member)) {
    join(m->AttributeGroups);
  } else if (auto* m = ast::As<ast::StmtEnumCase>(member)) {
    join(m->AttributeGroups);
  }
  return member;
}

// A null comma leaves the list alone. With one, «A, B,» ends up with two items and two separators,
// so code that pairs them must not count on one separator fewer than items.
Node* AppendTrailingComma(ParseState* p, Node* list, Token* comma) {
  auto* l = Carrier<ast::SeparatedList>(list);
  if (comma != nullptr) l->SeparatorTokens = p->arena().AppendToken(l->SeparatorTokens, comma);
  return l;
}

// Sets the groups instead of joining them, and moves the start of the parameter back to the first
// group. For «#[A] $x» at offset 0 the start goes from 5 to 0 while the end stays. `groups` must
// not be empty, since the start is read from its first element.
Node* WithParameterAttributeGroups(ParseState* /*p*/, NodeList groups, Node* param) {
  if (auto* n = ast::As<ast::Parameter>(param)) {
    n->AttributeGroups = groups;
    PB::Point start = PB::ListStart(groups);
    n->Position.StartLine = start.line;
    n->Position.StartPos = start.pos;
  }
  return param;
}

Node* Parameter(ParseState* p, Token* visibility, Token* set_visibility, Token* readonly,
                Node* type, Token* ampersand, Token* ellipsis, Token* variable, Token* assign,
                Node* default_value) {
  // The tests follow source order, so the first of these parts that is present gives the start:
  // «int &$x» starts at the type, «&$x» at the ampersand and «$x» at the variable.
  PB::Point start = visibility != nullptr  ? PB::TokenStart(visibility)
                    : type != nullptr      ? PB::NodeStart(type)
                    : ampersand != nullptr ? PB::TokenStart(ampersand)
                    : ellipsis != nullptr  ? PB::TokenStart(ellipsis)
                                           : PB::TokenStart(variable);
  // The test is on `assign` but the end is read from `default_value`, so the two must be given
  // together. «int $x = 10» ends with the 10, «int $x» with the variable.
  PB::Point end = assign != nullptr ? PB::NodeEnd(default_value) : PB::TokenEnd(variable);
  auto* n = p->arena().NewParameter();
  n->Position = PB::Span(start, end);
  n->VisibilityToken = visibility;
  n->SetVisibilityToken = set_visibility;
  n->ReadonlyToken = readonly;
  n->Type = type;
  n->AmpersandToken = ampersand;
  n->EllipsisToken = ellipsis;
  n->Var = Variable(p, variable);
  n->AssignToken = assign;
  n->DefaultValue = default_value;
  return n;
}

Node* Nullable(ParseState* p, Token* question, Node* type) {
  auto* n = p->arena().NewNullable();
  n->Position = PB::TokenNodePosition(question, type);
  n->QuestionToken = question;
  n->Expr = type;
  return n;
}

// May always extend, so A|B|C gives one flat union and not a union inside a union.
Node* ExtendUnion(ParseState* p, Node* left, Token* separator, Node* right) {
  return ExtendCombination<ast::UnionType>(p, left, separator, right, true);
}

// Always starts a new chain: a left side that is already an intersection becomes a member of it
// instead of being grown. ExtendIntersection is the call that grows one.
Node* NewIntersection(ParseState* p, Node* left, Token* separator, Node* right) {
  return ExtendCombination<ast::IntersectionType>(p, left, separator, right, false);
}

Node* ExtendIntersection(ParseState* p, Node* left, Token* separator, Node* right) {
  return ExtendCombination<ast::IntersectionType>(p, left, separator, right, true);
}

// A carrier for the colon and the type, which UnpackSignature takes apart for Function and Method.
// It needs no position, as it does not enter the tree there.
Node* ReturnType(ParseState* p, Token* colon, Node* type) {
  return p->local().NewTokenNode(Position{}, colon, type);
}

Node* EmptyArgumentList(ParseState* p, Token* open, Token* close) {
  return p->local().NewEnclosedSeparatedList(PB::TokensPosition(open, close), open, NodeList{},
                                             TokenList{}, close);
}

// Finishes the carrier that NewArgumentItems began and AppendArgument grew; until this call it has
// neither parentheses nor a position. A trailing comma joins the separators, so «($a, $b,)» has
// two items and two separators.
Node* CloseArgumentList(ParseState* p, Token* open, Node* items, Token* trailing_comma,
                        Token* close) {
  auto* l = Carrier<ast::EnclosedSeparatedList>(items);
  l->Position = PB::TokensPosition(open, close);
  l->OpenToken = open;
  l->CloseToken = close;
  if (trailing_comma != nullptr) {
    l->SeparatorTokens = p->arena().AppendToken(l->SeparatorTokens, trailing_comma);
  }
  return l;
}

// The first argument opens the carrier with null parentheses, because the closing one has not been
// reached yet. CloseArgumentList supplies both.
Node* NewArgumentItems(ParseState* p, Node* argument) {
  return p->local().NewEnclosedSeparatedList(Position{}, nullptr, List1(p, argument), TokenList{},
                                             nullptr);
}

Node* AppendArgument(ParseState* p, Node* items, Token* separator, Node* argument) {
  auto* l = Carrier<ast::EnclosedSeparatedList>(items);
  l->SeparatorTokens = p->arena().AppendToken(l->SeparatorTokens, separator);
  l->Items = Append(p, l->Items, argument);
  return l;
}

Node* Argument(ParseState* p, Token* name, Token* colon, Token* ellipsis, Node* expr) {
  auto* n = p->arena().NewArgument();
  // The leftmost part gives the start: the name in «size: $n», the ellipsis in «...$list»,
  // otherwise the expression itself.
  n->Position = name != nullptr       ? PB::TokenNodePosition(name, expr)
                : ellipsis != nullptr ? PB::TokenNodePosition(ellipsis, expr)
                                      : PB::NodePosition(expr);
  n->ParameterNameToken = name;
  n->ColonToken = colon;
  n->EllipsisToken = ellipsis;
  n->Expr = expr;
  return n;
}

Node* PropertyList(ParseState* p, NodeList modifiers, Token* set_visibility, Token* readonly,
                   Node* type, Node* properties, Token* semicolon) {
  auto* list = Carrier<ast::SeparatedList>(properties);
  // The two tokens are written once in the source but apply to the whole declaration, so each
  // property gets them: in «public private(set) int $a, $b» both $a and $b carry the
  // set-visibility token.
  for (Node* item : list->Items) {
    if (auto* prop = ast::As<ast::StmtProperty>(item)) {
      if (set_visibility != nullptr) prop->SetVisibilityToken = set_visibility;
      if (readonly != nullptr) prop->ReadonlyToken = readonly;
    }
  }
  // «readonly» after a set-visibility token is not in the modifier list
  // the grammar collected; it joins it at the end.
  if (readonly != nullptr) modifiers = Append(p, modifiers, Ident(p, readonly));
  auto* n = p->arena().NewStmtPropertyList();
  // Taken after the append above, so that a list which held nothing but the added readonly still
  // has a first element to start from.
  n->Position = PB::ListTokenPosition(modifiers, semicolon);
  n->Modifiers = modifiers;
  n->Type = type;
  n->Properties = list->Items;
  n->SeparatorTokens = list->SeparatorTokens;
  n->SemicolonToken = semicolon;
  return n;
}

// Wraps a single property with hooks in a StmtPropertyList, so readers of the tree meet the same
// shape as for plain properties. This form ends in a brace, so the semicolon token stays unset.
Node* HookedProperty(ParseState* p, NodeList modifiers, Token* set_visibility, Token* readonly,
                     Node* type, Token* variable, NodeList hooks, Token* close_brace) {
  auto* prop = p->arena().NewStmtProperty();
  // The property itself spans just its variable; the list node around it reaches from the
  // modifiers to the closing brace.
  prop->Position = PB::TokenPosition(variable);
  prop->Var = Variable(p, variable);
  prop->SetVisibilityToken = set_visibility;
  prop->ReadonlyToken = readonly;
  prop->Hooks = hooks;
  // As in PropertyList, readonly joins the modifiers before the span is computed from them.
  if (readonly != nullptr) modifiers = Append(p, modifiers, Ident(p, readonly));
  auto* n = p->arena().NewStmtPropertyList();
  n->Position = PB::ListTokenPosition(modifiers, close_brace);
  n->Modifiers = modifiers;
  n->Type = type;
  n->Properties = List1(p, prop);
  return n;
}

// The span grows to the end of the value when there is an assignment, so `expr` must be given
// whenever `assign` is.
Node* Property(ParseState* p, Token* variable, Token* assign, Node* expr) {
  auto* n = p->arena().NewStmtProperty();
  n->Position =
      assign != nullptr ? PB::TokenNodePosition(variable, expr) : PB::TokenPosition(variable);
  n->Var = Variable(p, variable);
  n->AssignToken = assign;
  n->Expr = expr;
  return n;
}

// `last` is the token that ends the hook; it sets the end of the span and is not stored from here.
// Without a modifier the list stays empty and the span starts at the name.
Node* PropertyHook(ParseState* p, Node* modifier, Token* name, Token* body_semicolon, Node* body,
                   Token* last) {
  auto* n = p->arena().NewStmtPropertyHook();
  n->Position =
      modifier != nullptr ? PB::NodeTokenPosition(modifier, last) : PB::TokensPosition(name, last);
  if (modifier != nullptr) n->Modifiers = List1(p, modifier);
  n->NameToken = name;
  n->BodySemicolonToken = body_semicolon;
  n->Body = body;
  return n;
}

Node* ClassConstList(ParseState* p, NodeList modifiers, Token* const_token, Node* consts,
                     Token* semicolon) {
  auto* list = Carrier<ast::SeparatedList>(consts);
  auto* n = p->arena().NewStmtClassConstList();
  n->Position = PB::Span(ModifiersOrTokenStart(modifiers, const_token), PB::TokenEnd(semicolon));
  n->Modifiers = modifiers;
  n->ConstToken = const_token;
  n->Consts = list->Items;
  n->SeparatorTokens = list->SeparatorTokens;
  n->SemicolonToken = semicolon;
  return n;
}

// The span begins at the name, so a type lies outside it: in «const int A = 1» at offset 0 the
// constant starts at 10, not at 6.
Node* ClassConst(ParseState* p, Node* type, Token* name, Token* assign, Node* expr) {
  auto* n = p->arena().NewStmtConstant();
  n->Position = PB::TokenNodePosition(name, expr);
  n->Type = type;
  n->Name = Ident(p, name);
  n->AssignToken = assign;
  n->Expr = expr;
  return n;
}

// `body` must be a node even when the method has no braces, because the end of the span is read
// from it. A Nop node does for that case, as its span is the semicolon.
Node* Method(ParseState* p, NodeList modifiers, Token* function, Token* ampersand, Token* name,
             Token* open_paren, Node* params, Token* close_paren, Node* return_type, Node* body) {
  Signature s = UnpackSignature(params, return_type);
  auto* n = p->arena().NewStmtClassMethod();
  n->Position = PB::Span(ModifiersOrTokenStart(modifiers, function), PB::NodeEnd(body));
  n->Modifiers = modifiers;
  n->FunctionToken = function;
  n->AmpersandToken = ampersand;
  n->Name = Ident(p, name);
  n->OpenParenToken = open_paren;
  n->Parameters = s.parameters;
  n->SeparatorTokens = s.separators;
  n->CloseParenToken = close_paren;
  n->ColonToken = s.colon;
  n->ReturnType = s.return_type;
  n->Stmt = body;
  return n;
}

Node* TraitUse(ParseState* p, Token* use, Node* names, Node* body) {
  auto* list = Carrier<ast::SeparatedList>(names);
  auto* n = p->arena().NewStmtTraitUse();
  n->Position = PB::TokenNodePosition(use, body);
  n->UseToken = use;
  n->Traits = list->Items;
  n->SeparatorTokens = list->SeparatorTokens;
  // The kind of body decides which fields are filled: a Nop gives the semicolon, an EnclosedList
  // the braces and the adaptations. The other set stays unset, which is how the two forms can be
  // told apart later.
  if (auto* nop = ast::As<ast::StmtNop>(body)) {
    n->SemicolonToken = nop->SemicolonToken;
  } else if (auto* braces = ast::As<ast::EnclosedList>(body)) {
    n->OpenBraceToken = braces->OpenToken;
    n->Adaptations = braces->Items;
    n->CloseBraceToken = braces->CloseToken;
  }
  return n;
}

// Adds the semicolon to an adaptation that is already built. The position is left as it was, so
// the span ends before the semicolon.
Node* EndAdaptation(Node* adaptation, Token* semicolon) {
  if (auto* a = ast::As<ast::StmtTraitUsePrecedence>(adaptation)) {
    a->SemicolonToken = semicolon;
  } else if (auto* a = ast::As<ast::StmtTraitUseAlias>(adaptation)) {
    a->SemicolonToken = semicolon;
  }
  return adaptation;
}

// For «A::foo insteadof B, C» the reference carrier gives A, the double colon and foo, and the
// name list gives B and C. The span runs from the reference to the last name.
Node* Precedence(ParseState* p, Node* method_ref, Token* insteadof, Node* names) {
  auto* ref = Carrier<ast::NodeTokenNode>(method_ref);
  auto* list = Carrier<ast::SeparatedList>(names);
  auto* n = p->arena().NewStmtTraitUsePrecedence();
  n->Position = PB::NodeListPosition(ref, list->Items);
  n->Trait = ref->First;
  n->DoubleColonToken = ref->Token;
  n->Method = ref->Second;
  n->InsteadofToken = insteadof;
  n->Insteadof = list->Items;
  n->SeparatorTokens = list->SeparatorTokens;
  return n;
}

Node* Alias(ParseState* p, Node* method_ref, Token* as, Node* modifier, Token* alias) {
  auto* ref = Carrier<ast::NodeTokenNode>(method_ref);
  auto* n = p->arena().NewStmtTraitUseAlias();
  // The alias comes last when present, so it sets the end; otherwise the modifier does. At least
  // one of them is therefore needed: «foo as bar», «foo as protected» and «foo as protected bar»
  // all fit.
  n->Position = alias != nullptr ? PB::Span(PB::NodeStart(ref), PB::TokenEnd(alias))
                                 : PB::NodeNodePosition(ref, modifier);
  n->Trait = ref->First;
  n->DoubleColonToken = ref->Token;
  n->Method = ref->Second;
  n->AsToken = as;
  n->Modifier = modifier;
  if (alias != nullptr) n->Alias = Ident(p, alias);
  return n;
}

// This carrier needs a real position, since Precedence and Alias take the start of their spans
// from it. Without a trait, as in «foo as bar», the span is the method name alone and the trait
// stays null.
Node* MethodRef(ParseState* p, Node* trait, Token* double_colon, Token* method) {
  Position pos =
      trait != nullptr ? PB::NodeTokenPosition(trait, method) : PB::TokenPosition(method);
  return p->local().NewNodeTokenNode(pos, trait, double_colon, Ident(p, method));
}

}  // namespace phpq::parser::decl
