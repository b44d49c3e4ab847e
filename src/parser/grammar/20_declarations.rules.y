/* Declarations: functions, class-likes, members, parameters, types, arguments. */

/* 182 */
function_declaration:
    T_FUNCTION returns_ref_opt identifier marker '(' parameter_list_opt ')' return_type_opt '{' inner_statement_list '}'
      { $$ = decl::Function(p, $1, $2, $3, $5, $6, $7, $8, $9, $10, $11); }
  | T_FUNCTION returns_ref_opt identifier marker '(' parameter_list_opt ')' return_type_opt '{' error '}'
      { $$ = decl::Function(p, $1, $2, $3, $5, $6, $7, $8, $9, {}, $11); }
;

/* 184 */
param_by_ref_opt:
    %empty  { $$ = nullptr; }
  | '&'     { $$ = $1; }
;

param_variadic_opt:
    %empty      { $$ = nullptr; }
  | T_ELLIPSIS  { $$ = $1; }
;

/* 188 */
class_declaration:
    class_modifiers T_CLASS T_STRING extends_opt implements_opt marker '{' class_member_list '}'
      { $$ = decl::Class(p, $1, $2, $3, $4, $5, $7, $8, $9); }
  | T_CLASS T_STRING extends_opt implements_opt marker '{' class_member_list '}'
      { $$ = decl::Class(p, {}, $1, $2, $3, $4, $6, $7, $8); }
;

/* 190 */
class_modifiers:
    class_modifier                  { $$ = decl::List1(p, $1); }
  | class_modifiers class_modifier  { $$ = decl::Append(p, $1, $2); }
;

class_modifier:
    T_ABSTRACT  { $$ = decl::Ident(p, $1); }
  | T_FINAL     { $$ = decl::Ident(p, $1); }
  | T_READONLY  { $$ = decl::Ident(p, $1); }
;

/* 195 */
trait_declaration:
    T_TRAIT T_STRING marker '{' class_member_list '}'
      { $$ = decl::Trait(p, $1, $2, $4, $5, $6); }
;

interface_declaration:
    T_INTERFACE T_STRING interface_extends_opt marker '{' class_member_list '}'
      { $$ = decl::Interface(p, $1, $2, $3, $5, $6, $7); }
;

enum_declaration:
    T_ENUM T_STRING enum_backing_type_opt enum_implements_opt marker '{' enum_member_list '}'
      { $$ = decl::Enum(p, $1, $2, $3, $4, $6, $7, $8); }
;

/* 198 */
enum_backing_type_opt:
    %empty        { $$ = nullptr; }
  | ':' T_STRING  { $$ = decl::EnumBackingType(p, $1, $2); }
;

enum_implements_opt:
    %empty                  { $$ = nullptr; }
  | T_IMPLEMENTS name_list  { $$ = decl::EnumImplements(p, $1, $2); }
;

/* 202 */
enum_member_list:
    %empty                        { $$ = {}; }
  | enum_member_list enum_member  { $$ = decl::Append(p, $1, $2); }
;

/* Attribute groups are taken as one list in front of a member, so a run of
   groups has one reading only. */
enum_member:
    plain_enum_member                   { $$ = $1; }
  | attribute_groups plain_enum_member  { $$ = decl::WithAttributeGroups(p, $1, $2); }
;

plain_enum_member:
    T_CASE identifier '=' expr ';'  { $$ = decl::EnumCase(p, $1, $2, $3, $4, $5); }
  | T_CASE identifier ';'           { $$ = decl::EnumCase(p, $1, $2, nullptr, nullptr, $3); }
  | member                          { $$ = $1; }
;

/* 208 */
extends_opt:
    %empty          { $$ = nullptr; }
  | T_EXTENDS name  { $$ = decl::ClassExtends(p, $1, $2); }
;

interface_extends_opt:
    %empty               { $$ = nullptr; }
  | T_EXTENDS name_list  { $$ = decl::InterfaceExtends(p, $1, $2); }
;

implements_opt:
    %empty                  { $$ = nullptr; }
  | T_IMPLEMENTS name_list  { $$ = decl::ClassImplements(p, $1, $2); }
;

/* 243 */
parameter_list_opt:
    parameter_list trailing_comma_opt  { $$ = decl::AppendTrailingComma(p, $1, $2); }
  | %empty                             { $$ = decl::EmptySeparatedList(p); }
;

parameter_list:
    attributed_parameter                     { $$ = decl::NewSeparatedList(p, $1); }
  | parameter_list ',' attributed_parameter  { $$ = decl::AppendSeparated(p, $1, $2, $3); }
;

attributed_parameter:
    attribute_groups parameter  { $$ = decl::WithParameterAttributeGroups(p, $1, $2); }
  | parameter                   { $$ = $1; }
;

/* 249 */
parameter:
    type_opt param_by_ref_opt param_variadic_opt T_VARIABLE
      { $$ = decl::Parameter(p, nullptr, nullptr, nullptr, $1, $2, $3, $4, nullptr, nullptr); }
  | type_opt param_by_ref_opt param_variadic_opt T_VARIABLE '=' expr
      { $$ = decl::Parameter(p, nullptr, nullptr, nullptr, $1, $2, $3, $4, $5, $6); }
  | promoted_visibility type_opt param_by_ref_opt param_variadic_opt T_VARIABLE
      { $$ = decl::Parameter(p, $1, nullptr, nullptr, $2, $3, $4, $5, nullptr, nullptr); }
  | promoted_visibility type_opt param_by_ref_opt param_variadic_opt T_VARIABLE '=' expr
      { $$ = decl::Parameter(p, $1, nullptr, nullptr, $2, $3, $4, $5, $6, $7); }
  | promoted_visibility T_READONLY type_opt param_by_ref_opt param_variadic_opt T_VARIABLE
      { $$ = decl::Parameter(p, $1, nullptr, $2, $3, $4, $5, $6, nullptr, nullptr); }
  | promoted_visibility set_visibility type_opt param_by_ref_opt param_variadic_opt T_VARIABLE
      { $$ = decl::Parameter(p, $1, $2, nullptr, $3, $4, $5, $6, nullptr, nullptr); }
  | promoted_visibility set_visibility type_opt param_by_ref_opt param_variadic_opt T_VARIABLE '=' expr
      { $$ = decl::Parameter(p, $1, $2, nullptr, $3, $4, $5, $6, $7, $8); }
  | promoted_visibility set_visibility T_READONLY type_opt param_by_ref_opt param_variadic_opt T_VARIABLE
      { $$ = decl::Parameter(p, $1, $2, $3, $4, $5, $6, $7, nullptr, nullptr); }
  | promoted_visibility set_visibility T_READONLY type_opt param_by_ref_opt param_variadic_opt T_VARIABLE '=' expr
      { $$ = decl::Parameter(p, $1, $2, $3, $4, $5, $6, $7, $8, $9); }
  | promoted_visibility T_READONLY type_opt param_by_ref_opt param_variadic_opt T_VARIABLE '=' expr
      { $$ = decl::Parameter(p, $1, nullptr, $2, $3, $4, $5, $6, $7, $8); }
;

/* 259 */
promoted_visibility:
    T_PUBLIC     { $$ = $1; }
  | T_PROTECTED  { $$ = $1; }
  | T_PRIVATE    { $$ = $1; }
;

type_opt:
    %empty  { $$ = nullptr; }
  | type    { $$ = $1; }
;

/* 264 */
type:
    union_type         { $$ = $1; }
  | intersection_type  { $$ = $1; }
  | '?' type_atom      { $$ = decl::Nullable(p, $1, $2); }
;

union_type:
    type_atom                     { $$ = $1; }
  | union_type '|' type_atom      { $$ = decl::ExtendUnion(p, $1, $2, $3); }
;

/* 269 */
type_atom:
    T_ARRAY                    { $$ = decl::Ident(p, $1); }
  | T_CALLABLE                 { $$ = decl::Ident(p, $1); }
  | T_STATIC                   { $$ = decl::Ident(p, $1); }
  | name                       { $$ = $1; }
  | '(' intersection_type ')'  { $$ = $2; }
;

/* 274 */
intersection_type:
    type_atom T_AMPERSAND_TYPE type_atom          { $$ = decl::NewIntersection(p, $1, $2, $3); }
  | intersection_type T_AMPERSAND_TYPE type_atom  { $$ = decl::ExtendIntersection(p, $1, $2, $3); }
;

/* 276 */
return_type_opt:
    %empty    { $$ = decl::ReturnType(p, nullptr, nullptr); }
  | ':' type  { $$ = decl::ReturnType(p, $1, $2); }
;

/* 278 */
argument_list:
    '(' ')'                                         { $$ = decl::EmptyArgumentList(p, $1, $2); }
  | '(' argument_list_items trailing_comma_opt ')'  { $$ = decl::CloseArgumentList(p, $1, $2, $3, $4); }
;

/* A plain expression argument is an item at once, not an argument first:
   one reduction less on every argument. */
argument_list_items:
    expr  { $$ = decl::NewArgumentItems(p, decl::Argument(p, nullptr, nullptr, nullptr, $1)); }
  | argument                          { $$ = decl::NewArgumentItems(p, $1); }
  | argument_list_items ',' expr
      { $$ = decl::AppendArgument(p, $1, $2, decl::Argument(p, nullptr, nullptr, nullptr, $3)); }
  | argument_list_items ',' argument  { $$ = decl::AppendArgument(p, $1, $2, $3); }
;

/* 282: the arguments other than a plain expression. */
argument:
    T_ELLIPSIS expr      { $$ = decl::Argument(p, nullptr, nullptr, $1, $2); }
  | identifier ':' expr  { $$ = decl::Argument(p, $1, $2, nullptr, $3); }
;

/* 292 */
class_member_list:
    class_member_list class_member  { $$ = decl::Append(p, $1, $2); }
  | %empty                          { $$ = {}; }
;

class_member:
    member                   { $$ = $1; }
  | attribute_groups member  { $$ = decl::WithAttributeGroups(p, $1, $2); }
;

/* 294 */
member:
    property_modifiers type_opt property_list ';'
      { $$ = decl::PropertyList(p, $1, nullptr, nullptr, $2, $3, $4); }
  | property_modifiers set_visibility type_opt property_list ';'
      { $$ = decl::PropertyList(p, $1, $2, nullptr, $3, $4, $5); }
  | property_modifiers set_visibility type_opt T_VARIABLE '{' property_hook_list '}'
      { $$ = decl::HookedProperty(p, $1, $2, nullptr, $3, $4, $6, $7); }
  | property_modifiers set_visibility T_READONLY type_opt property_list ';'
      { $$ = decl::PropertyList(p, $1, $2, $3, $4, $5, $6); }
  | property_modifiers set_visibility T_READONLY type_opt T_VARIABLE '{' property_hook_list '}'
      { $$ = decl::HookedProperty(p, $1, $2, $3, $4, $5, $7, $8); }
  | property_modifiers type_opt T_VARIABLE '{' property_hook_list '}'
      { $$ = decl::HookedProperty(p, $1, nullptr, nullptr, $2, $3, $5, $6); }
  | method_modifiers_opt T_CONST class_const_list ';'
      { $$ = decl::ClassConstList(p, $1, $2, $3, $4); }
  | T_USE name_list trait_use_body
      { $$ = decl::TraitUse(p, $1, $2, $3); }
  | method_modifiers_opt T_FUNCTION returns_ref_opt identifier marker '(' parameter_list_opt ')' return_type_opt method_body
      { $$ = decl::Method(p, $1, $2, $3, $4, $6, $7, $8, $9, $10); }
  | error ';'
      { $$ = nullptr; }
;

/* 305 */
name_list:
    name                { $$ = decl::NewSeparatedList(p, $1); }
  | name_list ',' name  { $$ = decl::AppendSeparated(p, $1, $2, $3); }
;

trait_use_body:
    ';'                          { $$ = decl::Nop(p, $1); }
  | '{' '}'                      { $$ = decl::EnclosedList(p, $1, {}, $2); }
  | '{' trait_adaptation_list '}'  { $$ = decl::EnclosedList(p, $1, $2, $3); }
;

/* 310 */
trait_adaptation_list:
    trait_adaptation                        { $$ = decl::List1(p, $1); }
  | trait_adaptation_list trait_adaptation  { $$ = decl::Append(p, $1, $2); }
;

trait_adaptation:
    trait_precedence ';'  { $$ = decl::EndAdaptation($1, $2); }
  | trait_alias ';'       { $$ = decl::EndAdaptation($1, $2); }
;

/* 314 */
trait_precedence:
    absolute_trait_method_ref T_INSTEADOF name_list  { $$ = decl::Precedence(p, $1, $2, $3); }
;

trait_alias:
    trait_method_ref T_AS T_STRING                    { $$ = decl::Alias(p, $1, $2, nullptr, $3); }
  | trait_method_ref T_AS reserved_keyword            { $$ = decl::Alias(p, $1, $2, nullptr, $3); }
  | trait_method_ref T_AS member_modifier identifier  { $$ = decl::Alias(p, $1, $2, $3, $4); }
  | trait_method_ref T_AS alias_modifier              { $$ = decl::Alias(p, $1, $2, $3, nullptr); }
;

/* A modifier standing alone after `as`; `as readonly;` names a method
   `readonly` instead (reserved_keyword above). */
alias_modifier:
    T_PUBLIC     { $$ = decl::Ident(p, $1); }
  | T_PROTECTED  { $$ = decl::Ident(p, $1); }
  | T_PRIVATE    { $$ = decl::Ident(p, $1); }
  | T_STATIC     { $$ = decl::Ident(p, $1); }
  | T_ABSTRACT   { $$ = decl::Ident(p, $1); }
  | T_FINAL      { $$ = decl::Ident(p, $1); }
;

/* 319 */
trait_method_ref:
    identifier                 { $$ = decl::MethodRef(p, nullptr, nullptr, $1); }
  | absolute_trait_method_ref  { $$ = $1; }
;

absolute_trait_method_ref:
    name T_PAAMAYIM_NEKUDOTAYIM identifier  { $$ = decl::MethodRef(p, $1, $2, $3); }
;

/* 322 */
method_body:
    ';'                           { $$ = decl::Nop(p, $1); }
  | '{' inner_statement_list '}'  { $$ = decl::StmtList(p, $1, $2, $3); }
  | '{' error '}'                 { $$ = decl::StmtList(p, $1, {}, $3); }
;

/* 325 */
property_modifiers:
    member_modifiers  { $$ = $1; }
  | T_VAR             { $$ = decl::List1(p, decl::Ident(p, $1)); }
;

method_modifiers_opt:
    %empty            { $$ = {}; }
  | member_modifiers  { $$ = $1; }
;

/* 329 */
member_modifiers:
    member_modifier                   { $$ = decl::List1(p, $1); }
  | member_modifiers member_modifier  { $$ = decl::Append(p, $1, $2); }
;

/* 331 */
member_modifier:
    T_PUBLIC     { $$ = decl::Ident(p, $1); }
  | T_PROTECTED  { $$ = decl::Ident(p, $1); }
  | T_PRIVATE    { $$ = decl::Ident(p, $1); }
  | T_STATIC     { $$ = decl::Ident(p, $1); }
  | T_ABSTRACT   { $$ = decl::Ident(p, $1); }
  | T_FINAL      { $$ = decl::Ident(p, $1); }
  | T_READONLY   { $$ = decl::Ident(p, $1); }
;

/* 338 */
property_list:
    property_list ',' property_element  { $$ = decl::AppendSeparated(p, $1, $2, $3); }
  | property_element                    { $$ = decl::NewSeparatedList(p, $1); }
;

property_element:
    T_VARIABLE marker           { $$ = decl::Property(p, $1, nullptr, nullptr); }
  | T_VARIABLE '=' expr marker  { $$ = decl::Property(p, $1, $2, $3); }
;

/* 342 */
property_hook_list:
    %empty                           { $$ = {}; }
  | property_hook_list property_hook  { $$ = decl::Append(p, $1, $2); }
;

/* 344 */
property_hook:
    T_STRING T_DOUBLE_ARROW expr ';'
      { $$ = decl::PropertyHook(p, nullptr, $1, nullptr, $3, $4); }
  | T_STRING '{' inner_statement_list '}'
      { $$ = decl::PropertyHook(p, nullptr, $1, nullptr, decl::StmtList(p, $2, $3, $4), $4); }
  | member_modifier T_STRING T_DOUBLE_ARROW expr ';'
      { $$ = decl::PropertyHook(p, $1, $2, nullptr, $4, $5); }
  | member_modifier T_STRING '{' inner_statement_list '}'
      { $$ = decl::PropertyHook(p, $1, $2, nullptr, decl::StmtList(p, $3, $4, $5), $5); }
  | T_STRING ';'
      { $$ = decl::PropertyHook(p, nullptr, $1, $2, nullptr, $2); }
  | member_modifier T_STRING ';'
      { $$ = decl::PropertyHook(p, $1, $2, $3, nullptr, $3); }
;

/* 350 */
set_visibility:
    T_PUBLIC_SET     { $$ = $1; }
  | T_PROTECTED_SET  { $$ = $1; }
  | T_PRIVATE_SET    { $$ = $1; }
;

/* 353 */
class_const_list:
    class_const_list ',' class_const_element  { $$ = decl::AppendSeparated(p, $1, $2, $3); }
  | class_const_element                       { $$ = decl::NewSeparatedList(p, $1); }
;

class_const_element:
    identifier '=' expr marker       { $$ = decl::ClassConst(p, nullptr, $1, $2, $3); }
  | type T_STRING '=' expr marker    { $$ = decl::ClassConst(p, $1, $2, $3, $4); }
;
