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

/* The named token kinds, written here by the build from the lexer's list. */
@TOKEN_KINDS@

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
