/* Expression grammar: expressions, variables, scalars and strings. */

anonymous_class:
    T_CLASS ctor_arguments_opt extends_opt implements_opt marker '{' class_member_list '}' /* 365 */
      { $$ = expr::AnonymousClass(p, $1, $2, $3, $4, $6, $7, $8); }
;

new_expr:
    T_NEW class_name_reference ctor_arguments_opt /* 366 */ { $$ = expr::New(p, $1, $2, $3); }
  | T_NEW anonymous_class /* 367 */ { $$ = expr::NewAnonymous(p, $1, $2); }
  /* PHP 8.0: attributes on an anonymous class. */
  | T_NEW attribute_groups anonymous_class
      { $$ = expr::NewAnonymous(p, $1, stmt::SetAttributeGroups($3, $2)); }
;

/* Every expression but a bare variable. These rules and the scalar ones
   below are rules of expr itself, where they stand in the order they always
   had: a unit rule between them and expr cost two reductions on nearly
   every literal and operator, and one on every other expression. */
expr:
    T_LIST '(' array_pair_list ')' '=' expr /* 368 */ { $$ = expr::ListAssign(p, $1, $2, $3, $4, $5, $6); }
  | '[' array_pair_list ']' '=' expr /* 369 */ { $$ = expr::ListAssign(p, nullptr, $1, $2, $3, $4, $5); }
  | variable '=' expr /* 370 */ { $$ = expr::Infix(p, &expr::A::NewExprAssign, $1, $2, $3); }
  | variable '=' '&' expr /* 371 */ { $$ = expr::AssignReference(p, $1, $2, $3, $4); }
  | variable '=' T_AMPERSAND_TYPE expr /* 372 */ { $$ = expr::AssignReference(p, $1, $2, $3, $4); }
  | T_CLONE expr /* 373 */ { $$ = expr::Prefix(p, &expr::A::NewExprClone, $1, $2); }
  | variable T_PLUS_EQUAL expr /* 374 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignPlus, $1, $2, $3); }
  | variable T_MINUS_EQUAL expr /* 375 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignMinus, $1, $2, $3); }
  | variable T_MUL_EQUAL expr /* 376 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignMul, $1, $2, $3); }
  | variable T_POW_EQUAL expr /* 377 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignPow, $1, $2, $3); }
  | variable T_DIV_EQUAL expr /* 378 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignDiv, $1, $2, $3); }
  | variable T_CONCAT_EQUAL expr /* 379 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignConcat, $1, $2, $3); }
  | variable T_MOD_EQUAL expr /* 380 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignMod, $1, $2, $3); }
  | variable T_AND_EQUAL expr /* 381 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignBitwiseAnd, $1, $2, $3); }
  | variable T_OR_EQUAL expr /* 382 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignBitwiseOr, $1, $2, $3); }
  | variable T_XOR_EQUAL expr /* 383 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignBitwiseXor, $1, $2, $3); }
  | variable T_SL_EQUAL expr /* 384 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignShiftLeft, $1, $2, $3); }
  | variable T_SR_EQUAL expr /* 385 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignShiftRight, $1, $2, $3); }
  | variable T_COALESCE_EQUAL expr /* 386 */ { $$ = expr::Infix(p, &expr::A::NewExprAssignCoalesce, $1, $2, $3); }
  | variable T_INC /* 387 */ { $$ = expr::Postfix(p, &expr::A::NewExprPostInc, $1, $2); }
  | T_INC variable /* 388 */ { $$ = expr::Prefix(p, &expr::A::NewExprPreInc, $1, $2); }
  | variable T_DEC /* 389 */ { $$ = expr::Postfix(p, &expr::A::NewExprPostDec, $1, $2); }
  | T_DEC variable /* 390 */ { $$ = expr::Prefix(p, &expr::A::NewExprPreDec, $1, $2); }
  | expr T_BOOLEAN_OR expr /* 391 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryBooleanOr, $1, $2, $3); }
  | expr T_BOOLEAN_AND expr /* 392 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryBooleanAnd, $1, $2, $3); }
  | expr T_LOGICAL_OR expr /* 393 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryLogicalOr, $1, $2, $3); }
  | expr T_LOGICAL_AND expr /* 394 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryLogicalAnd, $1, $2, $3); }
  | expr T_LOGICAL_XOR expr /* 395 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryLogicalXor, $1, $2, $3); }
  | expr '|' expr /* 396 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryBitwiseOr, $1, $2, $3); }
  | expr T_PIPE expr /* 397 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryPipe, $1, $2, $3); }
  | expr '&' expr /* 398 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryBitwiseAnd, $1, $2, $3); }
  | expr T_AMPERSAND_TYPE expr /* 399 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryBitwiseAnd, $1, $2, $3); }
  | expr '^' expr /* 400 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryBitwiseXor, $1, $2, $3); }
  | expr '.' expr /* 401 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryConcat, $1, $2, $3); }
  | expr '+' expr /* 402 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryPlus, $1, $2, $3); }
  | expr '-' expr /* 403 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryMinus, $1, $2, $3); }
  | expr '*' expr /* 404 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryMul, $1, $2, $3); }
  | expr T_POW expr /* 405 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryPow, $1, $2, $3); }
  | expr '/' expr /* 406 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryDiv, $1, $2, $3); }
  | expr '%' expr /* 407 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryMod, $1, $2, $3); }
  | expr T_SL expr /* 408 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryShiftLeft, $1, $2, $3); }
  | expr T_SR expr /* 409 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryShiftRight, $1, $2, $3); }
  | '+' expr %prec '~' /* 410 */ { $$ = expr::Prefix(p, &expr::A::NewExprUnaryPlus, $1, $2); }
  | '-' expr %prec '~' /* 411 */ { $$ = expr::Prefix(p, &expr::A::NewExprUnaryMinus, $1, $2); }
  | '!' expr /* 412 */ { $$ = expr::Prefix(p, &expr::A::NewExprBooleanNot, $1, $2); }
  | '~' expr /* 413 */ { $$ = expr::Prefix(p, &expr::A::NewExprBitwiseNot, $1, $2); }
  | expr T_IS_IDENTICAL expr /* 414 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryIdentical, $1, $2, $3); }
  | expr T_IS_NOT_IDENTICAL expr /* 415 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryNotIdentical, $1, $2, $3); }
  | expr T_IS_EQUAL expr /* 416 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryEqual, $1, $2, $3); }
  | expr T_IS_NOT_EQUAL expr /* 417 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryNotEqual, $1, $2, $3); }
  | expr '<' expr /* 418 */ { $$ = expr::Infix(p, &expr::A::NewExprBinarySmaller, $1, $2, $3); }
  | expr T_IS_SMALLER_OR_EQUAL expr /* 419 */ { $$ = expr::Infix(p, &expr::A::NewExprBinarySmallerOrEqual, $1, $2, $3); }
  | expr '>' expr /* 420 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryGreater, $1, $2, $3); }
  | expr T_IS_GREATER_OR_EQUAL expr /* 421 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryGreaterOrEqual, $1, $2, $3); }
  | expr T_SPACESHIP expr /* 422 */ { $$ = expr::Infix(p, &expr::A::NewExprBinarySpaceship, $1, $2, $3); }
  | expr T_INSTANCEOF class_name_reference /* 423 */ { $$ = expr::InstanceOf(p, $1, $2, $3); }
  | '(' expr ')' /* 424 */ { $$ = expr::Brackets(p, $1, $2, $3); }
  | new_expr /* 425 */ { $$ = $1; }
  | expr '?' expr ':' expr /* 426 */ { $$ = expr::Ternary(p, $1, $2, $3, $4, $5); }
  | expr '?' ':' expr /* 427 */ { $$ = expr::Ternary(p, $1, $2, nullptr, $3, $4); }
  | expr T_COALESCE expr /* 428 */ { $$ = expr::Infix(p, &expr::A::NewExprBinaryCoalesce, $1, $2, $3); }
  | builtin_construct_expr /* 429 */ { $$ = $1; }
  | T_INT_CAST expr /* 430 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastInt, $1, $2); }
  | T_DOUBLE_CAST expr /* 431 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastDouble, $1, $2); }
  | T_STRING_CAST expr /* 432 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastString, $1, $2); }
  | T_ARRAY_CAST expr /* 433 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastArray, $1, $2); }
  | T_OBJECT_CAST expr /* 434 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastObject, $1, $2); }
  | T_BOOL_CAST expr /* 435 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastBool, $1, $2); }
  | T_UNSET_CAST expr /* 436 */ { $$ = expr::Prefix(p, &expr::A::NewExprCastUnset, $1, $2); }
  | T_EXIT exit_args_opt /* 437 */ { $$ = expr::Exit(p, $1, $2); }
  | '@' expr /* 438 */ { $$ = expr::Prefix(p, &expr::A::NewExprErrorSuppress, $1, $2); }
  | '`' backticks_content '`' /* 440 */ { $$ = expr::ShellExec(p, $1, $2, $3); }
  | T_PRINT expr /* 441 */ { $$ = expr::Prefix(p, &expr::A::NewExprPrint, $1, $2); }
  | T_YIELD /* 442 */ { $$ = expr::Yield(p, $1, nullptr, nullptr, nullptr); }
  | T_YIELD expr /* 443 */ { $$ = expr::Yield(p, $1, nullptr, nullptr, $2); }
  | T_YIELD expr T_DOUBLE_ARROW expr /* 444 */ { $$ = expr::Yield(p, $1, $2, $3, $4); }
  | T_YIELD_FROM expr /* 445 */ { $$ = expr::Prefix(p, &expr::A::NewExprYieldFrom, $1, $2); }
  | T_THROW expr /* 446 */ { $$ = expr::Throw(p, $1, $2); }
  | T_MATCH '(' expr ')' '{' match_arm_list_opt '}' /* 447 */ { $$ = expr::Match(p, $1, $2, $3, $4, $5, $6, $7); }
  | inline_function /* 448 */ { $$ = $1; }
  | attribute_groups inline_function /* 449 */ { $$ = expr::WithPrefix(p, &$1, nullptr, $2); }
  | T_STATIC inline_function /* 450 */ { $$ = expr::WithPrefix(p, nullptr, $1, $2); }
  | attribute_groups T_STATIC inline_function /* 451 */ { $$ = expr::WithPrefix(p, &$1, $2, $3); }
;

inline_function:
    T_FUNCTION returns_ref_opt marker '(' parameter_list_opt ')' closure_uses_opt return_type_opt '{' inner_statement_list '}' /* 452 */
      { $$ = expr::Closure(p, $1, $2, $4, $5, $6, $7, $8, $9, $10, $11); }
  | T_FN returns_ref_opt '(' parameter_list_opt ')' return_type_opt marker T_DOUBLE_ARROW expr %prec PREC_ARROW_FUNCTION /* 453 */
      { $$ = expr::ArrowFunction(p, $1, $2, $3, $4, $5, $6, $8, $9); }
;

match_arm_list_opt:
    %empty /* 455 */ { $$ = {}; }
  | match_arm_list trailing_comma_opt /* 456 */ { $$ = $1; }
;

match_arm_list:
    match_arm /* 457 */ { $$ = p->arena().NewNodeList1($1); }
  | match_arm_list ',' match_arm /* 458 */ { $$ = p->arena().AppendNode($1, $3); }
;

match_arm:
    match_arm_conditions T_DOUBLE_ARROW expr /* 459 */ { $$ = expr::CompleteMatchArm(p, $1, $2, $3); }
  /* PHP 8.0: a trailing comma after the last condition, kept as a separator. */
  | match_arm_conditions ',' T_DOUBLE_ARROW expr
      { $$ = expr::CompleteMatchArm(p, expr::AppendMatchSeparator(p, $1, $2), $3, $4); }
  | T_DEFAULT T_DOUBLE_ARROW expr /* 460 */ { $$ = expr::DefaultMatchArm(p, $1, $2, $3); }
;

match_arm_conditions:
    expr /* 461 */ { $$ = expr::MatchConditions(p, $1); }
  | match_arm_conditions ',' expr /* 462 */ { $$ = expr::AppendMatchCondition(p, $1, $2, $3); }
;

returns_ref_opt:
    %empty /* 463 */ { $$ = nullptr; }
  | '&' /* 464 */ { $$ = $1; }
  | T_AMPERSAND_TYPE /* 465 */ { $$ = $1; }
;

closure_uses_opt:
    %empty /* 466 */ { $$ = expr::NoClosureUses(p); }
  | T_USE '(' closure_use_list trailing_comma_opt ')' /* 467 */ { $$ = expr::ClosureUses(p, $1, $2, $3, $4, $5); }
;

closure_use_list:
    closure_use_list ',' closure_use_var /* 468 */ { $$ = stmt::Append(p, $1, $2, $3); }
  | closure_use_var /* 469 */ { $$ = stmt::List1(p, $1); }
;

/* Both ampersand kinds mark a by-reference use. */
closure_use_var:
    T_VARIABLE /* 470 */ { $$ = expr::ClosureUse(p, nullptr, $1); }
  | '&' T_VARIABLE /* 471 */ { $$ = expr::ClosureUse(p, $1, $2); }
  | T_AMPERSAND_TYPE T_VARIABLE { $$ = expr::ClosureUse(p, $1, $2); }
;

/* Calls: rules of callable_variable, where they always stood in order. */
callable_variable:
    name argument_list /* 472 */ { $$ = expr::FunctionCall(p, $1, $2); }
  | name '(' T_ELLIPSIS ')' /* 473 */ { $$ = expr::FirstClassFunctionCall(p, $1, $2, $3, $4); }
  | class_name T_PAAMAYIM_NEKUDOTAYIM static_member_name argument_list /* 474 */
      { $$ = expr::StaticCall(p, $1, $2, $3, $4, /*lazy_test=*/true); }
  | class_name T_PAAMAYIM_NEKUDOTAYIM static_member_name '(' T_ELLIPSIS ')' /* 475 */
      { $$ = expr::FirstClassStaticCall(p, $1, $2, $3, $4, $5, $6); }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM static_member_name argument_list /* 476 */
      { $$ = expr::StaticCall(p, $1, $2, $3, $4, /*lazy_test=*/false); }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM static_member_name '(' T_ELLIPSIS ')' /* 477 */
      { $$ = expr::FirstClassStaticCall(p, $1, $2, $3, $4, $5, $6); }
  | callable_expr argument_list /* 478 */ { $$ = expr::FunctionCall(p, $1, $2); }
  | callable_expr '(' T_ELLIPSIS ')' /* 479 */ { $$ = expr::FirstClassFunctionCall(p, $1, $2, $3, $4); }
;

class_name:
    T_STATIC /* 480 */ { $$ = expr::Ident(p, $1); }
  | name /* 481 */ { $$ = $1; }
;

class_name_reference:
    class_name %prec PREC_CLASS_NAME_REFERENCE /* 482 */ { $$ = $1; }
  | new_variable %prec PREC_CLASS_NAME_REFERENCE /* 483 */ { $$ = $1; }
  /* PHP 8.0: any expression in parentheses after new and instanceof. */
  | '(' expr ')' { $$ = expr::Brackets(p, $1, $2, $3); }
;

exit_args_opt:
    %empty /* 484 */ { $$ = nullptr; }
  | '(' expr_opt ')' /* 485 */ { $$ = expr::Brackets(p, $1, $2, $3); }
;

backticks_content:
    %empty /* 486 */ { $$ = {}; }
  | T_ENCAPSED_AND_WHITESPACE /* 487 */ { $$ = p->arena().NewNodeList1(expr::StringPart(p, $1)); }
  | encaps_list /* 488 */ { $$ = $1; }
;

ctor_arguments_opt:
    %empty /* 489 */ { $$ = nullptr; }
  | argument_list /* 490 */ { $$ = $1; }
;

dereferenceable_scalar:
    array_literal { $$ = $1; }
  | T_CONSTANT_ENCAPSED_STRING /* 493 */ { $$ = expr::String(p, $1); }
;

/* The arrays of dereferenceable_scalar, which expr names apart from its
   strings: a string that is an expression reduces once, not twice. */
array_literal:
    T_ARRAY '(' array_pair_list ')' /* 491 */ { $$ = expr::Array(p, $1, $2, $3, $4); }
  | '[' array_pair_list ']' /* 492 */ { $$ = expr::Array(p, nullptr, $1, $2, $3); }
;

/* Scalars. */
expr:
    T_LNUMBER /* 494 */ { $$ = expr::Literal(p, &expr::A::NewScalarLnumber, $1); }
  | T_DNUMBER /* 495 */ { $$ = expr::Literal(p, &expr::A::NewScalarDnumber, $1); }
  | T_LINE /* 496 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_FILE /* 497 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_DIR /* 498 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_TRAIT_C /* 499 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_METHOD_C /* 500 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_FUNC_C /* 501 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_NS_C /* 502 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_CLASS_C /* 503 */ { $$ = expr::Literal(p, &expr::A::NewScalarMagicConstant, $1); }
  | T_START_HEREDOC T_ENCAPSED_AND_WHITESPACE T_END_HEREDOC /* 504 */
      { $$ = expr::Heredoc(p, $1, p->arena().NewNodeList1(expr::StringPart(p, $2)), $3); }
  | T_START_HEREDOC T_END_HEREDOC /* 505 */ { $$ = expr::Heredoc(p, $1, {}, $2); }
  | '"' encaps_list '"' /* 506 */ { $$ = expr::Encapsed(p, $1, $2, $3); }
  | T_START_HEREDOC encaps_list T_END_HEREDOC /* 507 */ { $$ = expr::Heredoc(p, $1, $2, $3); }
  | array_literal /* 508 */ { $$ = $1; }
  | T_CONSTANT_ENCAPSED_STRING { $$ = expr::String(p, $1); }
  | constant /* 509 */ { $$ = $1; }
;

constant:
    name /* 510 */ { $$ = expr::ConstFetch(p, $1); }
  | class_name T_PAAMAYIM_NEKUDOTAYIM identifier /* 511 */ { $$ = expr::ClassConstFetch(p, $1, $2, $3); }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM identifier /* 512 */ { $$ = expr::ClassConstFetch(p, $1, $2, $3); }
;

expr:
    variable /* 513 */ { $$ = $1; }
;

expr_opt:
    %empty /* 515 */ { $$ = nullptr; }
  | expr /* 516 */ { $$ = $1; }
;

/* The dereferenceable forms before '::', spelled out without the
   bare-name constant: a name before '::' is always the class name, and
   leaving it out keeps the tables free of a reduce/reduce conflict. */
dereferenceable_class_ref:
    variable { $$ = $1; }
  | new_expr { $$ = $1; }
  | '(' expr ')' { $$ = expr::Brackets(p, $1, $2, $3); }
  | dereferenceable_scalar { $$ = $1; }
  | class_name T_PAAMAYIM_NEKUDOTAYIM identifier { $$ = expr::ClassConstFetch(p, $1, $2, $3); }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM identifier { $$ = expr::ClassConstFetch(p, $1, $2, $3); }
;

fully_dereferenceable:
    variable /* 518 */ { $$ = $1; }
  | new_expr /* 519 */ { $$ = $1; }
  | '(' expr ')' /* 520 */ { $$ = expr::Brackets(p, $1, $2, $3); }
  | dereferenceable_scalar /* 521 */ { $$ = $1; }
  | constant /* 522 */ { $$ = $1; }
;

callable_expr:
    callable_variable /* 523 */ { $$ = $1; }
  | T_VARIABLE { $$ = expr::Variable(p, $1); }
  | '(' expr ')' /* 524 */ { $$ = expr::Brackets(p, $1, $2, $3); }
  | dereferenceable_scalar /* 525 */ { $$ = $1; }
;

/* The simple variables are spelled out rather than reached through
   simple_variable, and a bare one is a rule of variable and of callable_expr
   themselves, not of callable_variable: a bare variable, the most common
   expression of all, then reduces twice on its way to expr. */
callable_variable:
    '$' '{' expr '}' { $$ = expr::BracedVariable(p, $1, $2, $3, $4); }
  | '$' simple_variable { $$ = expr::VariableVariable(p, $1, $2); }
  | fully_dereferenceable '[' expr_opt ']' /* 527 */ { $$ = expr::DimFetch(p, $1, $2, $3, $4); }
  | fully_dereferenceable '{' expr '}' /* 528 */ { $$ = expr::DimFetch(p, $1, $2, $3, $4); }
  | fully_dereferenceable T_OBJECT_OPERATOR member_name argument_list /* 529 */
      { $$ = expr::MethodCall(p, $1, $2, $3, $4); }
  | fully_dereferenceable T_OBJECT_OPERATOR member_name '(' T_ELLIPSIS ')' /* 530 */
      { $$ = expr::FirstClassMethodCall(p, $1, $2, $3, $4, $5, $6); }
  | fully_dereferenceable T_NULLSAFE_OBJECT_OPERATOR member_name argument_list /* 531 */
      { $$ = expr::MethodCall(p, $1, $2, $3, $4); }
  | fully_dereferenceable T_NULLSAFE_OBJECT_OPERATOR member_name '(' T_ELLIPSIS ')' /* 532 */
      { $$ = expr::FirstClassMethodCall(p, $1, $2, $3, $4, $5, $6); }
;

variable:
    callable_variable /* 534 */ { $$ = $1; }
  | T_VARIABLE { $$ = expr::Variable(p, $1); }
  | fully_dereferenceable T_OBJECT_OPERATOR member_name /* 536 */ { $$ = expr::PropertyFetch(p, $1, $2, $3); }
  | fully_dereferenceable T_NULLSAFE_OBJECT_OPERATOR member_name /* 537 */ { $$ = expr::PropertyFetch(p, $1, $2, $3); }
;

simple_variable:
    T_VARIABLE /* 538 */ { $$ = expr::Variable(p, $1); }
  | '$' '{' expr '}' /* 539 */ { $$ = expr::BracedVariable(p, $1, $2, $3, $4); }
  | '$' simple_variable /* 540 */ { $$ = expr::VariableVariable(p, $1, $2); }
;

/* Static properties: rules of variable. */
variable:
    class_name T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 541 */ { $$ = expr::StaticPropertyFetch(p, $1, $2, $3); }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 542 */ { $$ = expr::StaticPropertyFetch(p, $1, $2, $3); }
;

new_variable:
    simple_variable /* 543 */ { $$ = $1; }
  | new_variable '[' expr_opt ']' /* 544 */ { $$ = expr::DimFetch(p, $1, $2, $3, $4); }
  | new_variable '{' expr '}' /* 545 */ { $$ = expr::DimFetch(p, $1, $2, $3, $4); }
  | new_variable T_OBJECT_OPERATOR member_name /* 546 */ { $$ = expr::PropertyFetch(p, $1, $2, $3); }
  | new_variable T_NULLSAFE_OBJECT_OPERATOR member_name /* 547 */ { $$ = expr::PropertyFetch(p, $1, $2, $3); }
  | class_name T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 548 */ { $$ = expr::StaticPropertyFetch(p, $1, $2, $3); }
  | new_variable T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 549 */ { $$ = expr::StaticPropertyFetch(p, $1, $2, $3); }
;

static_member_name:
    identifier /* 550 */ { $$ = expr::Ident(p, $1); }
  | '{' expr '}' /* 551 */ { $$ = expr::WrappedMember(p, $1, $2, $3); }
  | simple_variable /* 552 */ { $$ = $1; }
;

/* The identifier's own rules, so that a member name reduces once. */
member_name:
    T_STRING /* 553 */ { $$ = expr::Ident(p, $1); }
  | semi_reserved_keyword { $$ = expr::Ident(p, $1); }
  | '{' expr '}' /* 554 */ { $$ = expr::WrappedMember(p, $1, $2, $3); }
  | simple_variable /* 555 */ { $$ = $1; }
;

array_pair_list:
    array_pair_list_items /* 556 */ { $$ = expr::EndArrayPairList($1); }
;

array_pair_opt:
    %empty /* 557 */ { $$ = expr::EmptyArrayPair(p); }
;

array_pair_list_items:
    array_pair_list_items ',' array_pair_opt /* 559 */ { $$ = stmt::Append(p, $1, $2, $3); }
  | array_pair_opt /* 560 */ { $$ = stmt::List1(p, $1); }
;

/* Both ampersand kinds mark a by-reference item. The items are rules of
   array_pair_opt itself rather than of a nonterminal of their own: one
   reduction less on every item. */
array_pair_opt:
    expr T_DOUBLE_ARROW expr /* 561 */ { $$ = expr::ArrayPair(p, nullptr, $1, $2, nullptr, $3); }
  | expr /* 562 */ { $$ = expr::ArrayPair(p, nullptr, nullptr, nullptr, nullptr, $1); }
  | expr T_DOUBLE_ARROW '&' variable /* 563 */ { $$ = expr::ArrayPair(p, nullptr, $1, $2, $3, $4); }
  | expr T_DOUBLE_ARROW T_AMPERSAND_TYPE variable { $$ = expr::ArrayPair(p, nullptr, $1, $2, $3, $4); }
  | '&' variable /* 564 */ { $$ = expr::ArrayPair(p, nullptr, nullptr, nullptr, $1, $2); }
  | T_AMPERSAND_TYPE variable { $$ = expr::ArrayPair(p, nullptr, nullptr, nullptr, $1, $2); }
  | T_ELLIPSIS expr /* 565 */ { $$ = expr::ArrayPair(p, $1, nullptr, nullptr, nullptr, $2); }
  | expr T_DOUBLE_ARROW T_LIST '(' array_pair_list ')' /* 566 */
      { $$ = expr::ArrayPair(p, nullptr, $1, $2, nullptr, expr::List(p, $3, $4, $5, $6)); }
  | T_LIST '(' array_pair_list ')' /* 567 */
      { $$ = expr::ArrayPair(p, nullptr, nullptr, nullptr, nullptr, expr::List(p, $1, $2, $3, $4)); }
;

encaps_list:
    encaps_list encaps_var /* 568 */ { $$ = p->arena().AppendNode($1, $2); }
  | encaps_list T_ENCAPSED_AND_WHITESPACE /* 569 */ { $$ = p->arena().AppendNode($1, expr::StringPart(p, $2)); }
  | encaps_var /* 570 */ { $$ = p->arena().NewNodeList1($1); }
  | T_ENCAPSED_AND_WHITESPACE encaps_var /* 571 */ { $$ = p->arena().NewNodeList2(expr::StringPart(p, $1), $2); }
;

encaps_var:
    T_VARIABLE /* 572 */ { $$ = expr::Variable(p, $1); }
  | T_VARIABLE '[' encaps_var_offset ']' /* 573 */ { $$ = expr::EncapsedDimFetch(p, $1, $2, $3, $4); }
  | T_VARIABLE T_OBJECT_OPERATOR T_STRING /* 574 */ { $$ = expr::EncapsedPropertyFetch(p, $1, $2, $3); }
  | T_DOLLAR_OPEN_CURLY_BRACES expr '}' /* 575 */
      { $$ = expr::EncapsedVar(p, $1, $2, nullptr, nullptr, nullptr, $3); }
  | T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '}' /* 576 */
      { $$ = expr::EncapsedVar(p, $1, expr::Ident(p, $2), nullptr, nullptr, nullptr, $3); }
  | T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '[' expr ']' '}' /* 577 */
      { $$ = expr::EncapsedVar(p, $1, expr::Ident(p, $2), $3, $4, $5, $6); }
  | T_CURLY_OPEN variable '}' /* 578 */ { $$ = expr::EncapsedBrackets(p, $1, $2, $3); }
;

encaps_var_offset:
    T_STRING /* 579 */ { $$ = expr::String(p, $1); }
  | T_NUM_STRING /* 580 */ { $$ = expr::NumericOffset(p, nullptr, $1); }
  | '-' T_NUM_STRING /* 581 */ { $$ = expr::NumericOffset(p, $1, $2); }
  | T_VARIABLE /* 582 */ { $$ = expr::Variable(p, $1); }
;

builtin_construct_expr:
    T_ISSET '(' isset_variables trailing_comma_opt ')' /* 583 */ { $$ = expr::Isset(p, $1, $2, $3, $4, $5); }
  | T_EMPTY '(' expr ')' /* 584 */ { $$ = p->arena().NewExprEmpty(PB::TokensPosition($1, $4), $1, $2, $3, $4); }
  | T_INCLUDE expr /* 585 */ { $$ = expr::Prefix(p, &expr::A::NewExprInclude, $1, $2); }
  | T_INCLUDE_ONCE expr /* 586 */ { $$ = expr::Prefix(p, &expr::A::NewExprIncludeOnce, $1, $2); }
  | T_EVAL '(' expr ')' /* 587 */ { $$ = p->arena().NewExprEval(PB::TokensPosition($1, $4), $1, $2, $3, $4); }
  | T_REQUIRE expr /* 588 */ { $$ = expr::Prefix(p, &expr::A::NewExprRequire, $1, $2); }
  | T_REQUIRE_ONCE expr /* 589 */ { $$ = expr::Prefix(p, &expr::A::NewExprRequireOnce, $1, $2); }
;

isset_variables:
    isset_variable /* 590 */ { $$ = stmt::List1(p, $1); }
  | isset_variables ',' isset_variable /* 591 */ { $$ = stmt::Append(p, $1, $2, $3); }
;

isset_variable:
    expr /* 592 */ { $$ = $1; }
;
