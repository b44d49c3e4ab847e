/* Declarations: functions, class-likes, members, parameters, types, arguments. */

%code {
namespace decl = ::phpq::parser::decl;
}

%type <token> param_by_ref_opt param_variadic_opt promoted_visibility set_visibility

%type <list> class_modifiers enum_member_list class_member_list trait_adaptation_list
%type <list> property_modifiers method_modifiers_opt member_modifiers property_hook_list

%type <node> function_declaration class_declaration class_modifier trait_declaration
%type <node> interface_declaration enum_declaration enum_backing_type_opt enum_implements_opt
%type <node> enum_member extends_opt interface_extends_opt implements_opt
%type <node> parameter_list_opt parameter_list attributed_parameter parameter
%type <node> type_opt type union_type type_atom intersection_type return_type_opt
%type <node> argument_list argument_list_items argument
%type <node> class_member member plain_enum_member alias_modifier name_list trait_use_body trait_adaptation trait_precedence trait_alias
%type <node> trait_method_ref absolute_trait_method_ref method_body member_modifier
%type <node> property_list property_element property_hook class_const_list class_const_element
