/* The top level, namespaces, use and const statements, and the statements. */

start:
    top_statement_list {
      lexer::Token* eof = p->LastToken();
      if (eof != nullptr) eof->Value = {};
      $$ = p->arena().NewRoot(PB::ListPosition($1), $1, eof);
      p->SetRoot($$);
    }
;

reserved_keyword:
    T_INCLUDE | T_INCLUDE_ONCE | T_EVAL | T_REQUIRE | T_REQUIRE_ONCE | T_LOGICAL_OR
  | T_LOGICAL_XOR | T_LOGICAL_AND | T_INSTANCEOF | T_NEW | T_CLONE | T_EXIT | T_IF
  | T_ELSEIF | T_ELSE | T_ENDIF | T_ECHO | T_DO | T_WHILE | T_ENDWHILE | T_FOR | T_ENDFOR
  | T_FOREACH | T_ENDFOREACH | T_DECLARE | T_ENDDECLARE | T_AS | T_TRY | T_CATCH
  | T_FINALLY | T_THROW | T_USE | T_INSTEADOF | T_GLOBAL | T_VAR | T_UNSET | T_ISSET
  | T_EMPTY | T_CONTINUE | T_GOTO | T_FUNCTION | T_CONST | T_RETURN | T_PRINT | T_YIELD
  | T_LIST | T_SWITCH | T_ENDSWITCH | T_CASE | T_DEFAULT | T_BREAK | T_ARRAY | T_CALLABLE
  | T_EXTENDS | T_IMPLEMENTS | T_NAMESPACE | T_TRAIT | T_INTERFACE | T_CLASS | T_CLASS_C
  | T_TRAIT_C | T_FUNC_C | T_METHOD_C | T_LINE | T_FILE | T_DIR | T_NS_C | T_FN | T_MATCH
  | T_READONLY | T_ENUM
;

semi_reserved_keyword:
    reserved_keyword | T_STATIC | T_ABSTRACT | T_FINAL | T_PRIVATE | T_PROTECTED | T_PUBLIC
;

identifier:
    T_STRING | semi_reserved_keyword
;

top_statement_list:
    top_statement_list top_statement { $$ = $2 != nullptr ? p->arena().AppendNode($1, $2) : $1; }
  | %empty { $$ = {}; }
;

namespace_declaration_name:
    identifier { $$ = stmt::List1(p, stmt::NamePart(p, $1)); }
  | T_NAME_QUALIFIED {
      auto* n = p->SplitQualifiedName($1);
      $$ = p->local().NewSeparatedList(lexer::Position{}, n->Parts, n->SeparatorTokens);
    }
;

unprefixed_name:
    T_STRING { $$ = stmt::SimpleName(p, $1); }
  | T_NAME_QUALIFIED { $$ = p->SplitQualifiedName($1); }
;

use_prefix_name:
    unprefixed_name
  | T_NAME_FULLY_QUALIFIED { $$ = p->SplitFullyQualifiedName($1); }
;

name:
    T_STRING { $$ = stmt::SimpleName(p, $1); }
  | T_NAME_QUALIFIED { $$ = p->SplitQualifiedName($1); }
  | T_NAME_FULLY_QUALIFIED { $$ = p->SplitFullyQualifiedName($1); }
  | T_NAME_RELATIVE { $$ = p->SplitRelativeName($1); }
;

attribute:
    class_name {
      auto* n = p->arena().NewAttribute();
      n->Position = PB::NodePosition($1);
      n->Name = $1;
      $$ = n;
    }
  | class_name argument_list {
      auto* args = Carrier<ast::EnclosedSeparatedList>($2);
      auto* n = p->arena().NewAttribute();
      n->Position = PB::NodeNodePosition($1, $2);
      n->Name = $1;
      n->OpenParenToken = args->OpenToken;
      n->Arguments = args->Items;
      n->SeparatorTokens = args->SeparatorTokens;
      n->CloseParenToken = args->CloseToken;
      $$ = n;
    }
;

attribute_list:
    attribute { $$ = stmt::List1(p, $1); }
  | attribute_list ',' attribute { $$ = stmt::Append(p, $1, $2, $3); }
;

attribute_group:
    T_ATTRIBUTE attribute_list trailing_comma_opt ']' {
      auto* l = Carrier<ast::SeparatedList>($2);
      l->SeparatorTokens = stmt::WithTrailingComma(p, l->SeparatorTokens, $3);
      auto* n = p->arena().NewAttributeGroup();
      n->Position = PB::TokensPosition($1, $4);
      n->OpenAttributeToken = $1;
      n->Attributes = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->CloseAttributeToken = $4;
      $$ = n;
    }
;

attribute_groups:
    attribute_group { $$ = p->arena().NewNodeList1($1); }
  | attribute_groups attribute_group { $$ = p->arena().AppendNode($1, $2); }
;

declaration:
    function_declaration
  | class_declaration
  | trait_declaration
  | interface_declaration
  | enum_declaration
;

top_statement:
    error { $$ = nullptr; }
  | statement
  | declaration
  | attribute_groups declaration { $$ = stmt::SetAttributeGroups($2, $1); }
  | T_HALT_COMPILER '(' ')' ';' {
      auto* n = p->arena().NewStmtHaltCompiler();
      n->Position = PB::TokensPosition($1, $4);
      n->HaltCompilerToken = $1;
      n->OpenParenToken = $2;
      n->CloseParenToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
  | T_NAMESPACE namespace_declaration_name ';' {
      auto* l = Carrier<ast::SeparatedList>($2);
      auto* name = p->arena().NewNameName();
      name->Position = PB::ListPosition(l->Items);
      name->Parts = l->Items;
      name->SeparatorTokens = l->SeparatorTokens;
      auto* n = p->arena().NewStmtNamespace();
      n->Position = PB::TokensPosition($1, $3);
      n->NamespaceToken = $1;
      n->Name = name;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_NAMESPACE namespace_declaration_name '{' top_statement_list '}' {
      auto* l = Carrier<ast::SeparatedList>($2);
      auto* name = p->arena().NewNameName();
      name->Position = PB::ListPosition(l->Items);
      name->Parts = l->Items;
      name->SeparatorTokens = l->SeparatorTokens;
      auto* n = p->arena().NewStmtNamespace();
      n->Position = PB::TokensPosition($1, $5);
      n->NamespaceToken = $1;
      n->Name = name;
      n->OpenBraceToken = $3;
      n->Statements = $4;
      n->CloseBraceToken = $5;
      $$ = n;
    }
  | T_NAMESPACE '{' top_statement_list '}' {
      auto* n = p->arena().NewStmtNamespace();
      n->Position = PB::TokensPosition($1, $4);
      n->NamespaceToken = $1;
      n->OpenBraceToken = $2;
      n->Statements = $3;
      n->CloseBraceToken = $4;
      $$ = n;
    }
  | T_USE mixed_group_use ';' {
      auto* n = Carrier<ast::StmtGroupUse>($2);
      n->Position = PB::TokensPosition($1, $3);
      n->UseToken = $1;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_USE use_kind typed_group_use ';' {
      auto* n = Carrier<ast::StmtGroupUse>($3);
      n->Position = PB::TokensPosition($1, $4);
      n->UseToken = $1;
      n->Type = $2;
      n->SemicolonToken = $4;
      $$ = n;
    }
  | T_USE use_items ';' {
      auto* l = Carrier<ast::SeparatedList>($2);
      auto* n = p->arena().NewStmtUse();
      n->Position = PB::TokensPosition($1, $3);
      n->UseToken = $1;
      n->Uses = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_USE use_kind use_items ';' {
      auto* l = Carrier<ast::SeparatedList>($3);
      auto* n = p->arena().NewStmtUse();
      n->Position = PB::TokensPosition($1, $4);
      n->UseToken = $1;
      n->Type = $2;
      n->Uses = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->SemicolonToken = $4;
      $$ = n;
    }
  | T_CONST const_list ';' {
      auto* l = Carrier<ast::SeparatedList>($2);
      auto* n = p->arena().NewStmtConstList();
      n->Position = PB::TokensPosition($1, $3);
      n->ConstToken = $1;
      n->Consts = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->SemicolonToken = $3;
      $$ = n;
    }
;

use_kind:
    T_FUNCTION { $$ = stmt::Ident(p, $1); }
  | T_CONST { $$ = stmt::Ident(p, $1); }
;

typed_group_use:
    use_prefix_name T_NS_SEPARATOR '{' typed_group_use_items trailing_comma_opt '}' {
      $$ = stmt::GroupUse(p, $1, $2, $3, $4, $5, $6);
    }
;

mixed_group_use:
    use_prefix_name T_NS_SEPARATOR '{' mixed_group_use_items trailing_comma_opt '}' {
      $$ = stmt::GroupUse(p, $1, $2, $3, $4, $5, $6);
    }
;

trailing_comma_opt:
    %empty { $$ = nullptr; }
  | ','
;

mixed_group_use_items:
    mixed_group_use_items ',' mixed_group_use_item { $$ = stmt::Append(p, $1, $2, $3); }
  | mixed_group_use_item { $$ = stmt::List1(p, $1); }
;

typed_group_use_items:
    typed_group_use_items ',' unprefixed_use_item { $$ = stmt::Append(p, $1, $2, $3); }
  | unprefixed_use_item { $$ = stmt::List1(p, $1); }
;

use_items:
    use_items ',' use_item { $$ = stmt::Append(p, $1, $2, $3); }
  | use_item { $$ = stmt::List1(p, $1); }
;

mixed_group_use_item:
    unprefixed_use_item
  | use_kind unprefixed_use_item {
      auto* n = Carrier<ast::StmtUseDeclaration>($2);
      n->Type = $1;
      n->Position = PB::NodeNodePosition($1, $2);
      $$ = n;
    }
;

unprefixed_use_item:
    unprefixed_name {
      auto* n = p->arena().NewStmtUseDeclaration();
      n->Position = PB::NodePosition($1);
      n->UsedName = $1;
      $$ = n;
    }
  | unprefixed_name T_AS T_STRING {
      auto* n = p->arena().NewStmtUseDeclaration();
      n->Position = PB::NodeTokenPosition($1, $3);
      n->UsedName = $1;
      n->AsToken = $2;
      n->Alias = stmt::Ident(p, $3);
      $$ = n;
    }
;

/* A name without a leading backslash is an unprefixed use item; spelling
   that out keeps `use A;` and `use A as B;` to one reading each. */
use_item:
    T_NAME_FULLY_QUALIFIED { $$ = stmt::UseItem(p, p->SplitFullyQualifiedName($1), nullptr, nullptr); }
  | T_NAME_FULLY_QUALIFIED T_AS T_STRING {
      $$ = stmt::UseItem(p, p->SplitFullyQualifiedName($1), $2, $3);
    }
  | unprefixed_use_item
  | T_NS_SEPARATOR unprefixed_use_item {
      auto* n = Carrier<ast::StmtUseDeclaration>($2);
      n->NsSeparatorToken = $1;
      n->Position = PB::TokenNodePosition($1, $2);
      $$ = n;
    }
;

const_list:
    const_list ',' const_element { $$ = stmt::Append(p, $1, $2, $3); }
  | const_element { $$ = stmt::List1(p, $1); }
;

inner_statement_list:
    inner_statement_list inner_statement { $$ = $2 != nullptr ? p->arena().AppendNode($1, $2) : $1; }
  | inner_statement_list statement { $$ = $2 != nullptr ? p->arena().AppendNode($1, $2) : $1; }
  | %empty { $$ = {}; }
;

/* A statement is a rule of inner_statement_list itself, not reduced to an
   inner_statement first. */
inner_statement:
    error { $$ = nullptr; }
  | declaration
  | attribute_groups declaration { $$ = stmt::SetAttributeGroups($2, $1); }
  | T_HALT_COMPILER '(' ')' ';' {
      auto* n = p->arena().NewStmtHaltCompiler();
      n->Position = PB::TokensPosition($1, $4);
      n->HaltCompilerToken = $1;
      n->OpenParenToken = $2;
      n->CloseParenToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
;

statement:
    '{' inner_statement_list '}' {
      auto* n = p->arena().NewStmtStmtList();
      n->Position = PB::TokensPosition($1, $3);
      n->OpenBraceToken = $1;
      n->Statements = $2;
      n->CloseBraceToken = $3;
      $$ = n;
    }
  | if_statement
  | alt_if_statement
  | T_WHILE '(' expr ')' while_body {
      auto* n = Carrier<ast::StmtWhile>($5);
      n->WhileToken = $1;
      n->OpenParenToken = $2;
      n->Cond = $3;
      n->CloseParenToken = $4;
      n->Position = PB::TokenNodePosition($1, $5);
      $$ = n;
    }
  | T_DO statement T_WHILE '(' expr ')' ';' {
      auto* n = p->arena().NewStmtDo();
      n->Position = PB::TokensPosition($1, $7);
      n->DoToken = $1;
      n->Stmt = $2;
      n->WhileToken = $3;
      n->OpenParenToken = $4;
      n->Cond = $5;
      n->CloseParenToken = $6;
      n->SemicolonToken = $7;
      $$ = n;
    }
  | T_FOR '(' for_exprs_opt ';' for_exprs_opt ';' for_exprs_opt ')' for_body {
      auto* init = Carrier<ast::SeparatedList>($3);
      auto* cond = Carrier<ast::SeparatedList>($5);
      auto* loop = Carrier<ast::SeparatedList>($7);
      auto* n = Carrier<ast::StmtFor>($9);
      n->ForToken = $1;
      n->OpenParenToken = $2;
      n->Init = init->Items;
      n->InitSeparatorTokens = init->SeparatorTokens;
      n->InitSemicolonToken = $4;
      n->Cond = cond->Items;
      n->CondSeparatorTokens = cond->SeparatorTokens;
      n->CondSemicolonToken = $6;
      n->Loop = loop->Items;
      n->LoopSeparatorTokens = loop->SeparatorTokens;
      n->CloseParenToken = $8;
      n->Position = PB::TokenNodePosition($1, $9);
      $$ = n;
    }
  | T_SWITCH '(' expr ')' switch_body {
      auto* n = Carrier<ast::StmtSwitch>($5);
      n->SwitchToken = $1;
      n->OpenParenToken = $2;
      n->Cond = $3;
      n->CloseParenToken = $4;
      n->Position = PB::TokenNodePosition($1, $5);
      $$ = n;
    }
  | T_BREAK expr_opt ';' {
      auto* n = p->arena().NewStmtBreak();
      n->Position = PB::TokensPosition($1, $3);
      n->BreakToken = $1;
      n->Expr = $2;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_CONTINUE expr_opt ';' {
      auto* n = p->arena().NewStmtContinue();
      n->Position = PB::TokensPosition($1, $3);
      n->ContinueToken = $1;
      n->Expr = $2;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_RETURN expr_opt ';' {
      auto* n = p->arena().NewStmtReturn();
      n->Position = PB::TokensPosition($1, $3);
      n->ReturnToken = $1;
      n->Expr = $2;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_GLOBAL global_var_list ';' {
      auto* n = Carrier<ast::StmtGlobal>($2);
      n->GlobalToken = $1;
      n->SemicolonToken = $3;
      n->Position = PB::TokensPosition($1, $3);
      $$ = n;
    }
  | T_STATIC static_var_list ';' {
      auto* n = Carrier<ast::StmtStatic>($2);
      n->StaticToken = $1;
      n->SemicolonToken = $3;
      n->Position = PB::TokensPosition($1, $3);
      $$ = n;
    }
  | T_ECHO echo_expr_list ';' {
      auto* n = Carrier<ast::StmtEcho>($2);
      n->EchoToken = $1;
      n->SemicolonToken = $3;
      n->Position = PB::TokensPosition($1, $3);
      $$ = n;
    }
  | T_INLINE_HTML {
      auto* n = p->arena().NewStmtInlineHtml();
      n->Position = $1->Pos;
      n->InlineHTMLToken = $1;
      n->Value = $1->Value;
      $$ = n;
    }
  | expr ';' {
      auto* n = p->arena().NewStmtExpression();
      n->Position = PB::NodeTokenPosition($1, $2);
      n->Expr = $1;
      n->SemicolonToken = $2;
      $$ = n;
    }
  | T_UNSET '(' unset_variable_list trailing_comma_opt ')' ';' {
      auto* n = Carrier<ast::StmtUnset>($3);
      n->SeparatorTokens = stmt::WithTrailingComma(p, n->SeparatorTokens, $4);
      n->UnsetToken = $1;
      n->OpenParenToken = $2;
      n->CloseParenToken = $5;
      n->SemicolonToken = $6;
      n->Position = PB::TokensPosition($1, $6);
      $$ = n;
    }
  | T_FOREACH '(' expr T_AS foreach_variable ')' foreach_body {
      $$ = stmt::Foreach(p, $1, $2, $3, $4, nullptr, nullptr, $5, $6, $7);
    }
  | T_FOREACH '(' expr T_AS variable T_DOUBLE_ARROW foreach_variable ')' foreach_body {
      $$ = stmt::Foreach(p, $1, $2, $3, $4, $5, $6, $7, $8, $9);
    }
  | T_DECLARE '(' const_list ')' declare_body {
      auto* l = Carrier<ast::SeparatedList>($3);
      auto* n = Carrier<ast::StmtDeclare>($5);
      n->DeclareToken = $1;
      n->OpenParenToken = $2;
      n->Consts = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->CloseParenToken = $4;
      n->Position = PB::TokenNodePosition($1, $5);
      $$ = n;
    }
  | ';' {
      auto* n = p->arena().NewStmtNop();
      n->Position = $1->Pos;
      n->SemicolonToken = $1;
      $$ = n;
    }
  | T_TRY '{' inner_statement_list '}' catch_list finally_opt {
      auto* n = p->arena().NewStmtTry();
      n->TryToken = $1;
      n->OpenBraceToken = $2;
      n->Statements = $3;
      n->CloseBraceToken = $4;
      n->Catches = $5;
      n->Finally = $6;
      n->Position = $6 != nullptr ? PB::TokenNodePosition($1, $6) : PB::TokenListPosition($1, $5);
      $$ = n;
    }
  | T_THROW expr ';' {
      auto* n = p->arena().NewStmtThrow();
      n->Position = PB::TokensPosition($1, $3);
      n->ThrowToken = $1;
      n->Expr = $2;
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_GOTO T_STRING ';' {
      auto* n = p->arena().NewStmtGoto();
      n->Position = PB::TokensPosition($1, $3);
      n->GotoToken = $1;
      n->Label = stmt::Ident(p, $2);
      n->SemicolonToken = $3;
      $$ = n;
    }
  | T_STRING ':' {
      auto* n = p->arena().NewStmtLabel();
      n->Position = PB::TokensPosition($1, $2);
      n->Name = stmt::Ident(p, $1);
      n->ColonToken = $2;
      $$ = n;
    }
;

catch_list:
    %empty { $$ = {}; }
  | catch_list T_CATCH '(' catch_type_list T_VARIABLE ')' '{' inner_statement_list '}' {
      $$ = p->arena().AppendNode($1, stmt::Catch(p, $2, $3, $4, $5, $6, $7, $8, $9));
    }
  | catch_list T_CATCH '(' catch_type_list ')' '{' inner_statement_list '}' {
      $$ = p->arena().AppendNode($1, stmt::Catch(p, $2, $3, $4, nullptr, $5, $6, $7, $8));
    }
;

catch_type_list:
    name {
      auto* n = p->arena().NewStmtCatch();
      n->Types = p->arena().NewNodeList1($1);
      $$ = n;
    }
  | catch_type_list '|' name {
      auto* n = Carrier<ast::StmtCatch>($1);
      n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, $2);
      n->Types = p->arena().AppendNode(n->Types, $3);
      $$ = n;
    }
;

finally_opt:
    %empty { $$ = nullptr; }
  | T_FINALLY '{' inner_statement_list '}' {
      auto* n = p->arena().NewStmtFinally();
      n->Position = PB::TokensPosition($1, $4);
      n->FinallyToken = $1;
      n->OpenBraceToken = $2;
      n->Statements = $3;
      n->CloseBraceToken = $4;
      $$ = n;
    }
;

unset_variable_list:
    unset_variable {
      auto* n = p->arena().NewStmtUnset();
      n->Vars = p->arena().NewNodeList1($1);
      $$ = n;
    }
  | unset_variable_list ',' unset_variable {
      auto* n = Carrier<ast::StmtUnset>($1);
      n->Vars = p->arena().AppendNode(n->Vars, $3);
      n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, $2);
      $$ = n;
    }
;

unset_variable:
    variable
;

/* 214 */
foreach_variable:
    variable
  | '&' variable {
      auto* n = p->arena().NewStmtForeach();
      n->Position = PB::TokenNodePosition($1, $2);
      n->AmpersandToken = $1;
      n->Var = $2;
      $$ = n;
    }
  | T_AMPERSAND_TYPE variable {
      auto* n = p->arena().NewStmtForeach();
      n->Position = PB::TokenNodePosition($1, $2);
      n->AmpersandToken = $1;
      n->Var = $2;
      $$ = n;
    }
  | T_LIST '(' array_pair_list ')' {
      auto* l = Carrier<ast::SeparatedList>($3);
      auto* n = p->arena().NewExprList();
      n->Position = PB::TokensPosition($1, $4);
      n->ListToken = $1;
      n->OpenBracketToken = $2;
      n->Items = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->CloseBracketToken = $4;
      $$ = n;
    }
  | '[' array_pair_list ']' {
      auto* l = Carrier<ast::SeparatedList>($2);
      auto* n = p->arena().NewExprList();
      n->Position = PB::TokensPosition($1, $3);
      n->OpenBracketToken = $1;
      n->Items = l->Items;
      n->SeparatorTokens = l->SeparatorTokens;
      n->CloseBracketToken = $3;
      $$ = n;
    }
;

for_body:
    statement {
      auto* n = p->arena().NewStmtFor();
      n->Position = PB::NodePosition($1);
      n->Stmt = $1;
      $$ = n;
    }
  | ':' inner_statement_list T_ENDFOR ';' {
      auto* n = p->arena().NewStmtFor();
      n->Position = PB::TokensPosition($1, $4);
      n->ColonToken = $1;
      n->Stmt = stmt::AltBody(p, $2);
      n->EndForToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
;

foreach_body:
    statement {
      auto* n = p->arena().NewStmtForeach();
      n->Position = PB::NodePosition($1);
      n->Stmt = $1;
      $$ = n;
    }
  | ':' inner_statement_list T_ENDFOREACH ';' {
      auto* n = p->arena().NewStmtForeach();
      n->Position = PB::TokensPosition($1, $4);
      n->ColonToken = $1;
      n->Stmt = stmt::AltBody(p, $2);
      n->EndForeachToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
;

declare_body:
    statement {
      auto* n = p->arena().NewStmtDeclare();
      n->Position = PB::NodePosition($1);
      n->Stmt = $1;
      $$ = n;
    }
  | ':' inner_statement_list T_ENDDECLARE ';' {
      auto* n = p->arena().NewStmtDeclare();
      n->Position = PB::TokensPosition($1, $4);
      n->ColonToken = $1;
      n->Stmt = stmt::AltBody(p, $2);
      n->EndDeclareToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
;

switch_body:
    '{' case_list '}' {
      auto* n = p->arena().NewStmtSwitch();
      n->Position = PB::TokensPosition($1, $3);
      n->OpenBraceToken = $1;
      n->Cases = $2;
      n->CloseBraceToken = $3;
      $$ = n;
    }
  | '{' ';' case_list '}' {
      auto* n = p->arena().NewStmtSwitch();
      n->Position = PB::TokensPosition($1, $4);
      n->OpenBraceToken = $1;
      n->CaseSeparatorToken = $2;
      n->Cases = $3;
      n->CloseBraceToken = $4;
      $$ = n;
    }
  | ':' case_list T_ENDSWITCH ';' {
      auto* n = p->arena().NewStmtSwitch();
      n->Position = PB::TokensPosition($1, $4);
      n->ColonToken = $1;
      n->Cases = $2;
      n->EndSwitchToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
  | ':' ';' case_list T_ENDSWITCH ';' {
      auto* n = p->arena().NewStmtSwitch();
      n->Position = PB::TokensPosition($1, $5);
      n->ColonToken = $1;
      n->CaseSeparatorToken = $2;
      n->Cases = $3;
      n->EndSwitchToken = $4;
      n->SemicolonToken = $5;
      $$ = n;
    }
;

case_list:
    %empty { $$ = {}; }
  | case_list T_CASE expr case_label_end inner_statement_list {
      auto* n = p->arena().NewStmtCase();
      n->Position = PB::TokenListPosition($2, $5);
      n->CaseToken = $2;
      n->Cond = $3;
      n->CaseSeparatorToken = $4;
      n->Statements = $5;
      $$ = p->arena().AppendNode($1, n);
    }
  | case_list T_DEFAULT case_label_end inner_statement_list {
      auto* n = p->arena().NewStmtDefault();
      n->Position = PB::TokenListPosition($2, $4);
      n->DefaultToken = $2;
      n->CaseSeparatorToken = $3;
      n->Statements = $4;
      $$ = p->arena().AppendNode($1, n);
    }
;

case_label_end:
    ':' | ';'
;

while_body:
    statement {
      auto* n = p->arena().NewStmtWhile();
      n->Position = PB::NodePosition($1);
      n->Stmt = $1;
      $$ = n;
    }
  | ':' inner_statement_list T_ENDWHILE ';' {
      auto* n = p->arena().NewStmtWhile();
      n->Position = PB::TokensPosition($1, $4);
      n->ColonToken = $1;
      n->Stmt = stmt::AltBody(p, $2);
      n->EndWhileToken = $3;
      n->SemicolonToken = $4;
      $$ = n;
    }
;

if_without_else:
    T_IF '(' expr ')' statement {
      auto* n = p->arena().NewStmtIf();
      n->Position = PB::TokenNodePosition($1, $5);
      n->IfToken = $1;
      n->OpenParenToken = $2;
      n->Cond = $3;
      n->CloseParenToken = $4;
      n->Stmt = $5;
      $$ = n;
    }
  | if_without_else T_ELSEIF '(' expr ')' statement {
      auto* e = p->arena().NewStmtElseIf();
      e->Position = PB::TokenNodePosition($2, $6);
      e->ElseIfToken = $2;
      e->OpenParenToken = $3;
      e->Cond = $4;
      e->CloseParenToken = $5;
      e->Stmt = $6;
      auto* n = Carrier<ast::StmtIf>($1);
      n->ElseIfs = p->arena().AppendNode(n->ElseIfs, e);
      n->Position = PB::NodeNodePosition($1, $6);
      $$ = n;
    }
;

if_statement:
    if_without_else %prec PREC_NO_ELSE
  | if_without_else T_ELSE statement {
      auto* e = p->arena().NewStmtElse();
      e->Position = PB::TokenNodePosition($2, $3);
      e->ElseToken = $2;
      e->Stmt = $3;
      auto* n = Carrier<ast::StmtIf>($1);
      n->Else = e;
      n->Position = PB::NodeNodePosition($1, $3);
      $$ = n;
    }
;

alt_if_without_else:
    T_IF '(' expr ')' ':' inner_statement_list {
      auto* n = p->arena().NewStmtIf();
      n->Position = PB::TokenListPosition($1, $6);
      n->IfToken = $1;
      n->OpenParenToken = $2;
      n->Cond = $3;
      n->CloseParenToken = $4;
      n->ColonToken = $5;
      n->Stmt = stmt::AltBody(p, $6);
      $$ = n;
    }
  | alt_if_without_else T_ELSEIF '(' expr ')' ':' inner_statement_list {
      auto* e = p->arena().NewStmtElseIf();
      e->Position = PB::TokenListPosition($2, $7);
      e->ElseIfToken = $2;
      e->OpenParenToken = $3;
      e->Cond = $4;
      e->CloseParenToken = $5;
      e->ColonToken = $6;
      e->Stmt = stmt::AltBody(p, $7);
      auto* n = Carrier<ast::StmtIf>($1);
      n->ElseIfs = p->arena().AppendNode(n->ElseIfs, e);
      $$ = n;
    }
;

alt_if_statement:
    alt_if_without_else T_ENDIF ';' {
      auto* n = Carrier<ast::StmtIf>($1);
      n->EndIfToken = $2;
      n->SemicolonToken = $3;
      n->Position = PB::NodeTokenPosition($1, $3);
      $$ = n;
    }
  | alt_if_without_else T_ELSE ':' inner_statement_list T_ENDIF ';' {
      auto* e = p->arena().NewStmtElse();
      e->Position = PB::TokenListPosition($2, $4);
      e->ElseToken = $2;
      e->ColonToken = $3;
      e->Stmt = stmt::AltBody(p, $4);
      auto* n = Carrier<ast::StmtIf>($1);
      n->Else = e;
      n->EndIfToken = $5;
      n->SemicolonToken = $6;
      n->Position = PB::NodeTokenPosition($1, $6);
      $$ = n;
    }
;

/* 285 */
global_var_list:
    global_var_list ',' global_var {
      auto* n = Carrier<ast::StmtGlobal>($1);
      n->Vars = p->arena().AppendNode(n->Vars, $3);
      n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, $2);
      $$ = n;
    }
  | global_var {
      auto* n = p->arena().NewStmtGlobal();
      n->Vars = p->arena().NewNodeList1($1);
      $$ = n;
    }
;

global_var:
    simple_variable
;

static_var_list:
    static_var_list ',' static_var {
      auto* n = Carrier<ast::StmtStatic>($1);
      n->Vars = p->arena().AppendNode(n->Vars, $3);
      n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, $2);
      $$ = n;
    }
  | static_var {
      auto* n = p->arena().NewStmtStatic();
      n->Vars = p->arena().NewNodeList1($1);
      $$ = n;
    }
;

static_var:
    T_VARIABLE { $$ = stmt::StaticVar(p, $1, nullptr, nullptr); }
  | T_VARIABLE '=' expr { $$ = stmt::StaticVar(p, $1, $2, $3); }
;

/* 357 */
const_element:
    T_STRING '=' expr marker {
      auto* n = p->arena().NewStmtConstant();
      n->Position = PB::TokenNodePosition($1, $3);
      n->Name = stmt::Ident(p, $1);
      n->AssignToken = $2;
      n->Expr = $3;
      $$ = n;
    }
;

echo_expr_list:
    echo_expr_list ',' echo_expr {
      auto* n = Carrier<ast::StmtEcho>($1);
      n->Exprs = p->arena().AppendNode(n->Exprs, $3);
      n->SeparatorTokens = p->arena().AppendToken(n->SeparatorTokens, $2);
      $$ = n;
    }
  | echo_expr {
      auto* n = p->arena().NewStmtEcho();
      n->Exprs = p->arena().NewNodeList1($1);
      $$ = n;
    }
;

echo_expr:
    expr
;

for_exprs_opt:
    %empty { $$ = p->local().NewSeparatedList(lexer::Position{}, ast::NodeList{}, lexer::TokenList{}); }
  | for_exprs
;

for_exprs:
    for_exprs ',' expr { $$ = stmt::Append(p, $1, $2, $3); }
  | expr { $$ = stmt::List1(p, $1); }
;

/* An empty mark where declarations may take a doc comment; it reduces to
   nothing. */
marker:
    %empty
;
