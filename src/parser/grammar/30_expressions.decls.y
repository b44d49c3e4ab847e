/* Expression grammar: value members of its nonterminals and the operator
   precedence of the whole grammar (lowest first). */

%code {
namespace expr = ::phpq::parser::expr;
}

%type <token> returns_ref_opt
%type <list> match_arm_list_opt match_arm_list backticks_content encaps_list
%type <node> anonymous_class new_expr inline_function
%type <node> match_arm match_arm_conditions closure_uses_opt closure_use_list
%type <node> closure_use_var class_name class_name_reference
%type <node> exit_args_opt ctor_arguments_opt dereferenceable_scalar array_literal
%type <node> constant expr expr_opt dereferenceable_class_ref
%type <node> fully_dereferenceable callable_expr callable_variable variable
%type <node> simple_variable new_variable static_member_name
%type <node> member_name array_pair_list array_pair_opt array_pair_list_items
%type <node> encaps_var encaps_var_offset builtin_construct_expr
%type <node> isset_variables isset_variable

/* throw and the arrow function body take everything up to the end of the
   expression; include and require bind looser than `or`. */
%precedence T_THROW
%precedence PREC_ARROW_FUNCTION
/* `throw e;` is the throw statement, not an expression statement. */
%precedence ';'
%precedence T_INCLUDE T_INCLUDE_ONCE T_REQUIRE T_REQUIRE_ONCE
%left T_LOGICAL_OR
%left T_LOGICAL_XOR
%left T_LOGICAL_AND
%precedence T_PRINT
%precedence T_YIELD
/* `yield k => v` keeps the key. */
%precedence T_DOUBLE_ARROW
%precedence T_YIELD_FROM
%precedence '=' T_PLUS_EQUAL T_MINUS_EQUAL T_MUL_EQUAL T_DIV_EQUAL T_CONCAT_EQUAL T_MOD_EQUAL T_AND_EQUAL T_OR_EQUAL T_XOR_EQUAL T_SL_EQUAL T_SR_EQUAL T_POW_EQUAL T_COALESCE_EQUAL
%left '?' ':'
%right T_COALESCE
%left T_BOOLEAN_OR
%left T_BOOLEAN_AND
%left '|'
%left '^'
/* A by-reference assignment `= &` takes the precedence of its ampersand. */
%left '&' T_AMPERSAND_TYPE
%nonassoc T_IS_EQUAL T_IS_NOT_EQUAL T_IS_IDENTICAL T_IS_NOT_IDENTICAL T_SPACESHIP
%nonassoc '<' T_IS_SMALLER_OR_EQUAL '>' T_IS_GREATER_OR_EQUAL
/* PHP 8 order: the pipe binds looser than '.', which binds looser than the
   shifts, which bind looser than '+' and '-'. */
%left T_PIPE
%left '.'
%left T_SL T_SR
%left '+' '-'
%left '*' '/' '%'
%precedence '!'
%precedence T_INSTANCEOF
%precedence '~' T_INT_CAST T_DOUBLE_CAST T_STRING_CAST T_ARRAY_CAST T_OBJECT_CAST T_BOOL_CAST T_UNSET_CAST '@'
%right T_POW
%precedence T_CLONE
/* The class after `new` takes every following access: `new $a->b` is
   `new ($a->b)`. */
%precedence PREC_CLASS_NAME_REFERENCE
%precedence T_PAAMAYIM_NEKUDOTAYIM '[' '{' T_OBJECT_OPERATOR T_NULLSAFE_OBJECT_OPERATOR
/* Dangling else: an if without else is reduced only when no elseif or else
   follows (used by the statement rules). */
%precedence PREC_NO_ELSE
%precedence T_ELSEIF
%precedence T_ELSE
