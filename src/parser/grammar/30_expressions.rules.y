/* Expression grammar: expressions, variables, scalars and strings. */

anonymous_class:
    T_CLASS ctor_arguments_opt extends_opt implements_opt marker '{' class_member_list '}' /* 365 */ { $$ = {}; }
;

new_expr:
    T_NEW class_name_reference ctor_arguments_opt /* 366 */ { $$ = {}; }
  | T_NEW anonymous_class /* 367 */ { $$ = {}; }
;

expr_without_variable:
    T_LIST '(' array_pair_list ')' '=' expr /* 368 */ { $$ = {}; }
  | '[' array_pair_list ']' '=' expr /* 369 */ { $$ = {}; }
  | variable '=' expr /* 370 */ { $$ = {}; }
  | variable '=' '&' expr /* 371 */ { $$ = {}; }
  | variable '=' T_AMPERSAND_TYPE expr /* 372 */ { $$ = {}; }
  | T_CLONE expr /* 373 */ { $$ = {}; }
  | variable T_PLUS_EQUAL expr /* 374 */ { $$ = {}; }
  | variable T_MINUS_EQUAL expr /* 375 */ { $$ = {}; }
  | variable T_MUL_EQUAL expr /* 376 */ { $$ = {}; }
  | variable T_POW_EQUAL expr /* 377 */ { $$ = {}; }
  | variable T_DIV_EQUAL expr /* 378 */ { $$ = {}; }
  | variable T_CONCAT_EQUAL expr /* 379 */ { $$ = {}; }
  | variable T_MOD_EQUAL expr /* 380 */ { $$ = {}; }
  | variable T_AND_EQUAL expr /* 381 */ { $$ = {}; }
  | variable T_OR_EQUAL expr /* 382 */ { $$ = {}; }
  | variable T_XOR_EQUAL expr /* 383 */ { $$ = {}; }
  | variable T_SL_EQUAL expr /* 384 */ { $$ = {}; }
  | variable T_SR_EQUAL expr /* 385 */ { $$ = {}; }
  | variable T_COALESCE_EQUAL expr /* 386 */ { $$ = {}; }
  | variable T_INC /* 387 */ { $$ = {}; }
  | T_INC variable /* 388 */ { $$ = {}; }
  | variable T_DEC /* 389 */ { $$ = {}; }
  | T_DEC variable /* 390 */ { $$ = {}; }
  | expr T_BOOLEAN_OR expr /* 391 */ { $$ = {}; }
  | expr T_BOOLEAN_AND expr /* 392 */ { $$ = {}; }
  | expr T_LOGICAL_OR expr /* 393 */ { $$ = {}; }
  | expr T_LOGICAL_AND expr /* 394 */ { $$ = {}; }
  | expr T_LOGICAL_XOR expr /* 395 */ { $$ = {}; }
  | expr '|' expr /* 396 */ { $$ = {}; }
  | expr T_PIPE expr /* 397 */ { $$ = {}; }
  | expr '&' expr /* 398 */ { $$ = {}; }
  | expr T_AMPERSAND_TYPE expr /* 399 */ { $$ = {}; }
  | expr '^' expr /* 400 */ { $$ = {}; }
  | expr '.' expr /* 401 */ { $$ = {}; }
  | expr '+' expr /* 402 */ { $$ = {}; }
  | expr '-' expr /* 403 */ { $$ = {}; }
  | expr '*' expr /* 404 */ { $$ = {}; }
  | expr T_POW expr /* 405 */ { $$ = {}; }
  | expr '/' expr /* 406 */ { $$ = {}; }
  | expr '%' expr /* 407 */ { $$ = {}; }
  | expr T_SL expr /* 408 */ { $$ = {}; }
  | expr T_SR expr /* 409 */ { $$ = {}; }
  | '+' expr %prec '~' /* 410 */ { $$ = {}; }
  | '-' expr %prec '~' /* 411 */ { $$ = {}; }
  | '!' expr /* 412 */ { $$ = {}; }
  | '~' expr /* 413 */ { $$ = {}; }
  | expr T_IS_IDENTICAL expr /* 414 */ { $$ = {}; }
  | expr T_IS_NOT_IDENTICAL expr /* 415 */ { $$ = {}; }
  | expr T_IS_EQUAL expr /* 416 */ { $$ = {}; }
  | expr T_IS_NOT_EQUAL expr /* 417 */ { $$ = {}; }
  | expr '<' expr /* 418 */ { $$ = {}; }
  | expr T_IS_SMALLER_OR_EQUAL expr /* 419 */ { $$ = {}; }
  | expr '>' expr /* 420 */ { $$ = {}; }
  | expr T_IS_GREATER_OR_EQUAL expr /* 421 */ { $$ = {}; }
  | expr T_SPACESHIP expr /* 422 */ { $$ = {}; }
  | expr T_INSTANCEOF class_name_reference /* 423 */ { $$ = {}; }
  | '(' expr ')' /* 424 */ { $$ = {}; }
  | new_expr /* 425 */ { $$ = {}; }
  | expr '?' expr ':' expr /* 426 */ { $$ = {}; }
  | expr '?' ':' expr /* 427 */ { $$ = {}; }
  | expr T_COALESCE expr /* 428 */ { $$ = {}; }
  | builtin_construct_expr /* 429 */ { $$ = {}; }
  | T_INT_CAST expr /* 430 */ { $$ = {}; }
  | T_DOUBLE_CAST expr /* 431 */ { $$ = {}; }
  | T_STRING_CAST expr /* 432 */ { $$ = {}; }
  | T_ARRAY_CAST expr /* 433 */ { $$ = {}; }
  | T_OBJECT_CAST expr /* 434 */ { $$ = {}; }
  | T_BOOL_CAST expr /* 435 */ { $$ = {}; }
  | T_UNSET_CAST expr /* 436 */ { $$ = {}; }
  | T_EXIT exit_args_opt /* 437 */ { $$ = {}; }
  | '@' expr /* 438 */ { $$ = {}; }
  | scalar /* 439 */ { $$ = {}; }
  | '`' backticks_content '`' /* 440 */ { $$ = {}; }
  | T_PRINT expr /* 441 */ { $$ = {}; }
  | T_YIELD /* 442 */ { $$ = {}; }
  | T_YIELD expr /* 443 */ { $$ = {}; }
  | T_YIELD expr T_DOUBLE_ARROW expr /* 444 */ { $$ = {}; }
  | T_YIELD_FROM expr /* 445 */ { $$ = {}; }
  | T_THROW expr /* 446 */ { $$ = {}; }
  | T_MATCH '(' expr ')' '{' match_arm_list_opt '}' /* 447 */ { $$ = {}; }
  | inline_function /* 448 */ { $$ = {}; }
  | attribute_groups inline_function /* 449 */ { $$ = {}; }
  | T_STATIC inline_function /* 450 */ { $$ = {}; }
  | attribute_groups T_STATIC inline_function /* 451 */ { $$ = {}; }
;

inline_function:
    T_FUNCTION returns_ref_opt marker '(' parameter_list_opt ')' closure_uses_opt return_type_opt '{' inner_statement_list '}' /* 452 */ { $$ = {}; }
  | T_FN returns_ref_opt '(' parameter_list_opt ')' return_type_opt marker T_DOUBLE_ARROW expr %prec PREC_ARROW_FUNCTION /* 453 */ { $$ = {}; }
;

match_arm_list_opt:
    %empty /* 455 */ { $$ = {}; }
  | match_arm_list trailing_comma_opt /* 456 */ { $$ = {}; }
;

match_arm_list:
    match_arm /* 457 */ { $$ = {}; }
  | match_arm_list ',' match_arm /* 458 */ { $$ = {}; }
;

match_arm:
    match_arm_conditions T_DOUBLE_ARROW expr /* 459 */ { $$ = {}; }
  | T_DEFAULT T_DOUBLE_ARROW expr /* 460 */ { $$ = {}; }
;

match_arm_conditions:
    expr /* 461 */ { $$ = {}; }
  | match_arm_conditions ',' expr /* 462 */ { $$ = {}; }
;

returns_ref_opt:
    %empty /* 463 */ { $$ = {}; }
  | '&' /* 464 */ { $$ = {}; }
  | T_AMPERSAND_TYPE /* 465 */ { $$ = {}; }
;

closure_uses_opt:
    %empty /* 466 */ { $$ = {}; }
  | T_USE '(' closure_use_list trailing_comma_opt ')' /* 467 */ { $$ = {}; }
;

closure_use_list:
    closure_use_list ',' closure_use_var /* 468 */ { $$ = {}; }
  | closure_use_var /* 469 */ { $$ = {}; }
;

closure_use_var:
    T_VARIABLE /* 470 */ { $$ = {}; }
  | '&' T_VARIABLE /* 471 */ { $$ = {}; }
  | T_AMPERSAND_TYPE T_VARIABLE { $$ = {}; }
;

function_call:
    name argument_list /* 472 */ { $$ = {}; }
  | name '(' T_ELLIPSIS ')' /* 473 */ { $$ = {}; }
  | class_name T_PAAMAYIM_NEKUDOTAYIM static_member_name argument_list /* 474 */ { $$ = {}; }
  | class_name T_PAAMAYIM_NEKUDOTAYIM static_member_name '(' T_ELLIPSIS ')' /* 475 */ { $$ = {}; }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM static_member_name argument_list /* 476 */ { $$ = {}; }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM static_member_name '(' T_ELLIPSIS ')' /* 477 */ { $$ = {}; }
  | callable_expr argument_list /* 478 */ { $$ = {}; }
  | callable_expr '(' T_ELLIPSIS ')' /* 479 */ { $$ = {}; }
;

class_name:
    T_STATIC /* 480 */ { $$ = {}; }
  | name /* 481 */ { $$ = {}; }
;

class_name_reference:
    class_name %prec PREC_CLASS_NAME_REFERENCE /* 482 */ { $$ = {}; }
  | new_variable %prec PREC_CLASS_NAME_REFERENCE /* 483 */ { $$ = {}; }
;

exit_args_opt:
    %empty /* 484 */ { $$ = {}; }
  | '(' expr_opt ')' /* 485 */ { $$ = {}; }
;

backticks_content:
    %empty /* 486 */ { $$ = {}; }
  | T_ENCAPSED_AND_WHITESPACE /* 487 */ { $$ = {}; }
  | encaps_list /* 488 */ { $$ = {}; }
;

ctor_arguments_opt:
    %empty /* 489 */ { $$ = {}; }
  | argument_list /* 490 */ { $$ = {}; }
;

dereferenceable_scalar:
    T_ARRAY '(' array_pair_list ')' /* 491 */ { $$ = {}; }
  | '[' array_pair_list ']' /* 492 */ { $$ = {}; }
  | T_CONSTANT_ENCAPSED_STRING /* 493 */ { $$ = {}; }
;

scalar:
    T_LNUMBER /* 494 */ { $$ = {}; }
  | T_DNUMBER /* 495 */ { $$ = {}; }
  | T_LINE /* 496 */ { $$ = {}; }
  | T_FILE /* 497 */ { $$ = {}; }
  | T_DIR /* 498 */ { $$ = {}; }
  | T_TRAIT_C /* 499 */ { $$ = {}; }
  | T_METHOD_C /* 500 */ { $$ = {}; }
  | T_FUNC_C /* 501 */ { $$ = {}; }
  | T_NS_C /* 502 */ { $$ = {}; }
  | T_CLASS_C /* 503 */ { $$ = {}; }
  | T_START_HEREDOC T_ENCAPSED_AND_WHITESPACE T_END_HEREDOC /* 504 */ { $$ = {}; }
  | T_START_HEREDOC T_END_HEREDOC /* 505 */ { $$ = {}; }
  | '"' encaps_list '"' /* 506 */ { $$ = {}; }
  | T_START_HEREDOC encaps_list T_END_HEREDOC /* 507 */ { $$ = {}; }
  | dereferenceable_scalar /* 508 */ { $$ = {}; }
  | constant /* 509 */ { $$ = {}; }
;

constant:
    name /* 510 */ { $$ = {}; }
  | class_name T_PAAMAYIM_NEKUDOTAYIM identifier /* 511 */ { $$ = {}; }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM identifier /* 512 */ { $$ = {}; }
;

expr:
    variable /* 513 */ { $$ = {}; }
  | expr_without_variable /* 514 */ { $$ = {}; }
;

expr_opt:
    %empty /* 515 */ { $$ = {}; }
  | expr /* 516 */ { $$ = {}; }
;

dereferenceable_class_ref:
    fully_dereferenceable /* 517 */ { $$ = {}; }
;

fully_dereferenceable:
    variable /* 518 */ { $$ = {}; }
  | new_expr /* 519 */ { $$ = {}; }
  | '(' expr ')' /* 520 */ { $$ = {}; }
  | dereferenceable_scalar /* 521 */ { $$ = {}; }
  | constant /* 522 */ { $$ = {}; }
;

callable_expr:
    callable_variable /* 523 */ { $$ = {}; }
  | '(' expr ')' /* 524 */ { $$ = {}; }
  | dereferenceable_scalar /* 525 */ { $$ = {}; }
;

callable_variable:
    simple_variable /* 526 */ { $$ = {}; }
  | fully_dereferenceable '[' expr_opt ']' /* 527 */ { $$ = {}; }
  | fully_dereferenceable '{' expr '}' /* 528 */ { $$ = {}; }
  | fully_dereferenceable T_OBJECT_OPERATOR member_name argument_list /* 529 */ { $$ = {}; }
  | fully_dereferenceable T_OBJECT_OPERATOR member_name '(' T_ELLIPSIS ')' /* 530 */ { $$ = {}; }
  | fully_dereferenceable T_NULLSAFE_OBJECT_OPERATOR member_name argument_list /* 531 */ { $$ = {}; }
  | fully_dereferenceable T_NULLSAFE_OBJECT_OPERATOR member_name '(' T_ELLIPSIS ')' /* 532 */ { $$ = {}; }
  | function_call /* 533 */ { $$ = {}; }
;

variable:
    callable_variable /* 534 */ { $$ = {}; }
  | static_property /* 535 */ { $$ = {}; }
  | fully_dereferenceable T_OBJECT_OPERATOR member_name /* 536 */ { $$ = {}; }
  | fully_dereferenceable T_NULLSAFE_OBJECT_OPERATOR member_name /* 537 */ { $$ = {}; }
;

simple_variable:
    T_VARIABLE /* 538 */ { $$ = {}; }
  | '$' '{' expr '}' /* 539 */ { $$ = {}; }
  | '$' simple_variable /* 540 */ { $$ = {}; }
;

static_property:
    class_name T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 541 */ { $$ = {}; }
  | dereferenceable_class_ref T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 542 */ { $$ = {}; }
;

new_variable:
    simple_variable /* 543 */ { $$ = {}; }
  | new_variable '[' expr_opt ']' /* 544 */ { $$ = {}; }
  | new_variable '{' expr '}' /* 545 */ { $$ = {}; }
  | new_variable T_OBJECT_OPERATOR member_name /* 546 */ { $$ = {}; }
  | new_variable T_NULLSAFE_OBJECT_OPERATOR member_name /* 547 */ { $$ = {}; }
  | class_name T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 548 */ { $$ = {}; }
  | new_variable T_PAAMAYIM_NEKUDOTAYIM simple_variable /* 549 */ { $$ = {}; }
;

static_member_name:
    identifier /* 550 */ { $$ = {}; }
  | '{' expr '}' /* 551 */ { $$ = {}; }
  | simple_variable /* 552 */ { $$ = {}; }
;

member_name:
    identifier /* 553 */ { $$ = {}; }
  | '{' expr '}' /* 554 */ { $$ = {}; }
  | simple_variable /* 555 */ { $$ = {}; }
;

array_pair_list:
    array_pair_list_items /* 556 */ { $$ = {}; }
;

array_pair_opt:
    %empty /* 557 */ { $$ = {}; }
  | array_pair /* 558 */ { $$ = {}; }
;

array_pair_list_items:
    array_pair_list_items ',' array_pair_opt /* 559 */ { $$ = {}; }
  | array_pair_opt /* 560 */ { $$ = {}; }
;

array_pair:
    expr T_DOUBLE_ARROW expr /* 561 */ { $$ = {}; }
  | expr /* 562 */ { $$ = {}; }
  | expr T_DOUBLE_ARROW '&' variable /* 563 */ { $$ = {}; }
  | expr T_DOUBLE_ARROW T_AMPERSAND_TYPE variable { $$ = {}; }
  | '&' variable /* 564 */ { $$ = {}; }
  | T_AMPERSAND_TYPE variable { $$ = {}; }
  | T_ELLIPSIS expr /* 565 */ { $$ = {}; }
  | expr T_DOUBLE_ARROW T_LIST '(' array_pair_list ')' /* 566 */ { $$ = {}; }
  | T_LIST '(' array_pair_list ')' /* 567 */ { $$ = {}; }
;

encaps_list:
    encaps_list encaps_var /* 568 */ { $$ = {}; }
  | encaps_list T_ENCAPSED_AND_WHITESPACE /* 569 */ { $$ = {}; }
  | encaps_var /* 570 */ { $$ = {}; }
  | T_ENCAPSED_AND_WHITESPACE encaps_var /* 571 */ { $$ = {}; }
;

encaps_var:
    T_VARIABLE /* 572 */ { $$ = {}; }
  | T_VARIABLE '[' encaps_var_offset ']' /* 573 */ { $$ = {}; }
  | T_VARIABLE T_OBJECT_OPERATOR T_STRING /* 574 */ { $$ = {}; }
  | T_DOLLAR_OPEN_CURLY_BRACES expr '}' /* 575 */ { $$ = {}; }
  | T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '}' /* 576 */ { $$ = {}; }
  | T_DOLLAR_OPEN_CURLY_BRACES T_STRING_VARNAME '[' expr ']' '}' /* 577 */ { $$ = {}; }
  | T_CURLY_OPEN variable '}' /* 578 */ { $$ = {}; }
;

encaps_var_offset:
    T_STRING /* 579 */ { $$ = {}; }
  | T_NUM_STRING /* 580 */ { $$ = {}; }
  | '-' T_NUM_STRING /* 581 */ { $$ = {}; }
  | T_VARIABLE /* 582 */ { $$ = {}; }
;

builtin_construct_expr:
    T_ISSET '(' isset_variables trailing_comma_opt ')' /* 583 */ { $$ = {}; }
  | T_EMPTY '(' expr ')' /* 584 */ { $$ = {}; }
  | T_INCLUDE expr /* 585 */ { $$ = {}; }
  | T_INCLUDE_ONCE expr /* 586 */ { $$ = {}; }
  | T_EVAL '(' expr ')' /* 587 */ { $$ = {}; }
  | T_REQUIRE expr /* 588 */ { $$ = {}; }
  | T_REQUIRE_ONCE expr /* 589 */ { $$ = {}; }
;

isset_variables:
    isset_variable /* 590 */ { $$ = {}; }
  | isset_variables ',' isset_variable /* 591 */ { $$ = {}; }
;

isset_variable:
    expr /* 592 */ { $$ = {}; }
;
