/* Nonterminals of the top level and the statements. */

%code {
namespace stmt = ::phpq::parser::stmt;
}

%type <token> reserved_keyword semi_reserved_keyword identifier trailing_comma_opt case_label_end
%type <list> top_statement_list inner_statement_list attribute_groups catch_list case_list
%type <node> start namespace_declaration_name unprefixed_name use_prefix_name name
%type <node> attribute attribute_list attribute_group declaration top_statement use_kind
%type <node> typed_group_use mixed_group_use mixed_group_use_items typed_group_use_items
%type <node> use_items mixed_group_use_item unprefixed_use_item use_item const_list
%type <node> inner_statement statement catch_type_list finally_opt unset_variable_list
%type <node> unset_variable foreach_variable for_body foreach_body declare_body switch_body
%type <node> while_body if_without_else if_statement alt_if_without_else alt_if_statement
%type <node> global_var_list global_var static_var_list static_var const_element
%type <node> echo_expr_list echo_expr for_exprs_opt for_exprs
