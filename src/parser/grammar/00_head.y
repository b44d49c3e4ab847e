/* Grammar head: declarations shared by every fragment. The fragments are
   joined by the build in the order head, declarations, rules, tail. */

%code requires {
#include "parser/value.h"
namespace phpq::parser { class ParseState; }
}

%code {
#include <cstddef>

#include "ast/arena.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"
#include "parser/actions_declarations.h"
#include "parser/actions_expressions.h"
#include "parser/actions_statements.h"
#include "parser/carrier.h"
#include "parser/parse_state.h"
#include "parser/position_builder.h"

using PB = ::phpq::parser::PositionBuilder;
using ::phpq::parser::Carrier;
namespace ast = ::phpq::ast;
namespace lexer = ::phpq::lexer;

// The value stack lives in storage owned by the parser and grows without a
// fixed limit; see ParseState::GrowStack.
#define yyoverflow(msg, ss, ss_bytes, vs, vs_bytes, size) \
  p->GrowStack((ss), (ss_bytes), (vs), (vs_bytes), (size))

static int phpq_yylex(PHPQ_YYSTYPE* value, phpq::parser::ParseState* p) { return p->Lex(value); }
static void phpq_yyerror(phpq::parser::ParseState* p, const char* text) { p->Error(text); }
}

%define api.pure full
%define api.prefix {phpq_yy}
%define api.token.prefix {TOK_}
%define api.value.type {phpq::parser::Value}
%define parse.error custom
%parse-param {phpq::parser::ParseState* p}
%lex-param {phpq::parser::ParseState* p}

%token <token> T_INCLUDE 57346
%token <token> T_INCLUDE_ONCE 57347
%token <token> T_EXIT 57348
%token <token> T_IF 57349
%token <token> T_LNUMBER 57350
%token <token> T_DNUMBER 57351
%token <token> T_STRING 57352
%token <token> T_STRING_VARNAME 57353
%token <token> T_VARIABLE 57354
%token <token> T_NUM_STRING 57355
%token <token> T_INLINE_HTML 57356
%token <token> T_CHARACTER 57357
%token <token> T_BAD_CHARACTER 57358
%token <token> T_ENCAPSED_AND_WHITESPACE 57359
%token <token> T_CONSTANT_ENCAPSED_STRING 57360
%token <token> T_ECHO 57361
%token <token> T_DO 57362
%token <token> T_WHILE 57363
%token <token> T_ENDWHILE 57364
%token <token> T_FOR 57365
%token <token> T_ENDFOR 57366
%token <token> T_FOREACH 57367
%token <token> T_ENDFOREACH 57368
%token <token> T_DECLARE 57369
%token <token> T_ENDDECLARE 57370
%token <token> T_AS 57371
%token <token> T_SWITCH 57372
%token <token> T_ENDSWITCH 57373
%token <token> T_CASE 57374
%token <token> T_DEFAULT 57375
%token <token> T_BREAK 57376
%token <token> T_CONTINUE 57377
%token <token> T_GOTO 57378
%token <token> T_FUNCTION 57379
%token <token> T_FN 57380
%token <token> T_CONST 57381
%token <token> T_RETURN 57382
%token <token> T_TRY 57383
%token <token> T_CATCH 57384
%token <token> T_FINALLY 57385
%token <token> T_THROW 57386
%token <token> T_USE 57387
%token <token> T_INSTEADOF 57388
%token <token> T_GLOBAL 57389
%token <token> T_VAR 57390
%token <token> T_UNSET 57391
%token <token> T_ISSET 57392
%token <token> T_EMPTY 57393
%token <token> T_HALT_COMPILER 57394
%token <token> T_CLASS 57395
%token <token> T_TRAIT 57396
%token <token> T_INTERFACE 57397
%token <token> T_EXTENDS 57398
%token <token> T_IMPLEMENTS 57399
%token <token> T_OBJECT_OPERATOR 57400
%token <token> T_DOUBLE_ARROW 57401
%token <token> T_LIST 57402
%token <token> T_ARRAY 57403
%token <token> T_CALLABLE 57404
%token <token> T_CLASS_C 57405
%token <token> T_TRAIT_C 57406
%token <token> T_METHOD_C 57407
%token <token> T_FUNC_C 57408
%token <token> T_LINE 57409
%token <token> T_FILE 57410
%token <token> T_COMMENT 57411
%token <token> T_DOC_COMMENT 57412
%token <token> T_OPEN_TAG 57413
%token <token> T_OPEN_TAG_WITH_ECHO 57414
%token <token> T_CLOSE_TAG 57415
%token <token> T_WHITESPACE 57416
%token <token> T_START_HEREDOC 57417
%token <token> T_END_HEREDOC 57418
%token <token> T_DOLLAR_OPEN_CURLY_BRACES 57419
%token <token> T_CURLY_OPEN 57420
%token <token> T_PAAMAYIM_NEKUDOTAYIM 57421
%token <token> T_NAMESPACE 57422
%token <token> T_NS_C 57423
%token <token> T_DIR 57424
%token <token> T_NS_SEPARATOR 57425
%token <token> T_ELLIPSIS 57426
%token <token> T_EVAL 57427
%token <token> T_REQUIRE 57428
%token <token> T_REQUIRE_ONCE 57429
%token <token> T_LOGICAL_OR 57430
%token <token> T_LOGICAL_XOR 57431
%token <token> T_LOGICAL_AND 57432
%token <token> T_INSTANCEOF 57433
%token <token> T_NEW 57434
%token <token> T_CLONE 57435
%token <token> T_ELSEIF 57436
%token <token> T_ELSE 57437
%token <token> T_ENDIF 57438
%token <token> T_PRINT 57439
%token <token> T_YIELD 57440
%token <token> T_STATIC 57441
%token <token> T_ABSTRACT 57442
%token <token> T_FINAL 57443
%token <token> T_PRIVATE 57444
%token <token> T_PROTECTED 57445
%token <token> T_PUBLIC 57446
%token <token> T_INC 57447
%token <token> T_DEC 57448
%token <token> T_YIELD_FROM 57449
%token <token> T_INT_CAST 57450
%token <token> T_DOUBLE_CAST 57451
%token <token> T_STRING_CAST 57452
%token <token> T_ARRAY_CAST 57453
%token <token> T_OBJECT_CAST 57454
%token <token> T_BOOL_CAST 57455
%token <token> T_UNSET_CAST 57456
%token <token> T_COALESCE 57457
%token <token> T_SPACESHIP 57458
%token <token> T_NOELSE 57459
%token <token> T_PLUS_EQUAL 57460
%token <token> T_MINUS_EQUAL 57461
%token <token> T_MUL_EQUAL 57462
%token <token> T_POW_EQUAL 57463
%token <token> T_DIV_EQUAL 57464
%token <token> T_CONCAT_EQUAL 57465
%token <token> T_MOD_EQUAL 57466
%token <token> T_AND_EQUAL 57467
%token <token> T_OR_EQUAL 57468
%token <token> T_XOR_EQUAL 57469
%token <token> T_SL_EQUAL 57470
%token <token> T_SR_EQUAL 57471
%token <token> T_COALESCE_EQUAL 57472
%token <token> T_BOOLEAN_OR 57473
%token <token> T_BOOLEAN_AND 57474
%token <token> T_POW 57475
%token <token> T_SL 57476
%token <token> T_SR 57477
%token <token> T_IS_IDENTICAL 57478
%token <token> T_IS_NOT_IDENTICAL 57479
%token <token> T_IS_EQUAL 57480
%token <token> T_IS_NOT_EQUAL 57481
%token <token> T_IS_SMALLER_OR_EQUAL 57482
%token <token> T_IS_GREATER_OR_EQUAL 57483
%token <token> T_MATCH 57484
%token <token> T_READONLY 57485
%token <token> T_ATTRIBUTE 57486
%token <token> T_NULLSAFE_OBJECT_OPERATOR 57487
%token <token> T_PIPE 57488
%token <token> T_ENUM 57489
%token <token> T_NAME_RELATIVE 57490
%token <token> T_NAME_QUALIFIED 57491
%token <token> T_NAME_FULLY_QUALIFIED 57492
%token <token> T_AMPERSAND_TYPE 57493
%token <token> T_PUBLIC_SET 57494
%token <token> T_PROTECTED_SET 57495
%token <token> T_PRIVATE_SET 57496
%token <token> T_LAZY 57497

%token <token> ';' ':' ',' '.' '[' ']' '(' ')' '|' '^' '&' '+' '-' '/' '*' '=' '%' '!' '~' '$' '<' '>' '?' '@' '{' '}' '"' '`'

/* Conflicts the grammar keeps on purpose (shift/reduce; the shift is the
   intended reading in each):
   - `public static ...`: T_STATIC after modifiers is one more modifier, not
     the type `static`;
   - `{ error }` in a function and a method body: `error` shifts into the
     body's own error alternative (two states).
   There is no reduce/reduce conflict (Bison allows none next to %expect). */
%expect 3

%start start
