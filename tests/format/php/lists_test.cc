/*
 * Runs the printers of argument lists, arrays, member chains, closures, arrow functions and match
 * over small snippets and compares the exact text. Most checks are rows of one table: a row's
 * option string is turned into format options, its snippet is parsed and printed at a given
 * indentation, and the result must equal the wanted text. Separate tests nest lists deeply and
 * bound the work through a shared render counter, which has to be set to zero before printing. The
 * last test calls the function header printer directly, with tokens and offsets taken from a
 * parsed declaration.
 */
#include <gtest/gtest.h>

#include <string>

#include "ast/nodes.h"
#include "expr_test_support.h"
#include "format/php/format_state.h"
#include "format/php/function_header.h"
#include "format/php/paren_list.h"
#include "parse_for_test.h"

namespace phpq::format::php {
namespace {

using test::DefaultOptions;
using test::PrintPicked;

// One row of the table. The last two fields default to empty, so most rows stop after the wanted
// text; a row that sets only the indentation has to write "" for the options before it.
struct Case {
  // Becomes part of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  const char* code;  // after "<?php "
  // The expression alone: the semicolon that ends the snippet is not part of it.
  const char* want;
  const char* options = "";  // "field=value;field=value" of FormatOptions
  // Indentation of the line the expression stands on. It is not written before the first line,
  // only counted into the following ones: with four blanks, "indented_expansion" puts the argument
  // at eight and the closing bracket at four.
  const char* indent = "";
};

// Starts from the test defaults and changes only the fields named, so an empty string gives the
// defaults. A name without a line below is skipped silently; a row that uses another option needs
// its line here first, or it tests the defaults.
FormatOptions WithOptions(std::string spec) {
  FormatOptions o = DefaultOptions();
  while (!spec.empty()) {
    const size_t end = spec.find(';');
    const std::string one = spec.substr(0, end);
    // The last entry has no semicolon after it: the search gives npos, the cut above has already
    // taken the whole rest, and emptying the string ends the loop.
    // "arguments=auto;maxInlineWidth=20" takes two rounds.
    spec = end == std::string::npos ? "" : spec.substr(end + 1);
    const size_t eq = one.find('=');
    // Each entry needs an equals sign. Without one, npos + 1 wraps to 0 and both name and value
    // would be the whole entry.
    const std::string key = one.substr(0, eq), value = one.substr(eq + 1);
    if (key == "arguments") o.arguments = value;
    if (key == "arrays") o.arrays = value;
    // Throws when the value is not a number, which fails the test instead of running it with a
    // wrong width.
    if (key == "maxInlineWidth") o.maxInlineWidth = std::stoll(value);
    if (key == "spaceAfterComma") o.spaceAfterComma = value;
    if (key == "trailingCommaMultilineArgs") o.trailingCommaMultilineArgs = value;
    if (key == "trailingCommaMultilineArrays") o.trailingCommaMultilineArrays = value;
    if (key == "spaceBeforeCallParens") o.spaceBeforeCallParens = value;
    if (key == "spacesInsideCallParens") o.spacesInsideCallParens = value;
    if (key == "shortArraySyntax") o.shortArraySyntax = value;
    if (key == "matchArms") o.matchArms = value;
    if (key == "parameters") o.parameters = value;
    if (key == "emptyBodyPosition") o.emptyBodyPosition = value;
    if (key == "returnTypePosition") o.returnTypePosition = value;
    // A boolean field: only the exact word "true" turns it on, any other value turns it off.
    if (key == "spaceBeforeReturnTypeColon") o.spaceBeforeReturnTypeColon = value == "true";
    if (key == "spaceBeforeDeclParens") o.spaceBeforeDeclParens = value;
    if (key == "spacesInsideDeclParens") o.spacesInsideDeclParens = value;
  }
  return o;
}

class ListsTable : public ::testing::TestWithParam<Case> {};

TEST_P(ListsTable, PrintsTheList) {
  const Case& c = GetParam();
  // The snippet is repeated in the failure message because the wanted text alone does not show
  // which source or spacing led to it.
  EXPECT_EQ(PrintPicked(c.code, WithOptions(c.options), c.indent), c.want) << c.code;
}

// Widths in "auto" are measured differently. "$aaaa, $bbbb" has 12 characters; as arguments it
// stays on one line at a limit of 12, because the parentheses are not counted, while the array
// "[$aaaa, $bbbb]" counts its brackets, breaks at 12 and fits at 14. A broken argument list keeps
// its first argument beside the parenthesis unless the source breaks there or "force-multi-line"
// is set. Several rows with comments expect the source text unchanged, odd spacing included, so
// that no comment is lost or swallows the code after it.
const Case kCases[] = {
    // Argument lists.
    {"no_args_never", "foo( );", "foo()"},
    {"no_args_always", "foo( );", "foo()", "spacesInsideCallParens=always"},
    {"no_args_preserve", "foo( );", "foo()", "spacesInsideCallParens=preserve"},
    {"inside_always", "foo(1,2);", "foo( 1, 2 )", "spacesInsideCallParens=always"},
    {"inside_preserve_blank", "foo( 1,2);", "foo( 1, 2 )", "spacesInsideCallParens=preserve"},
    {"inside_preserve_tight", "foo(1,2 );", "foo(1, 2)", "spacesInsideCallParens=preserve"},
    {"comma_never", "foo(1, 2);", "foo(1,2)", "spaceAfterComma=never"},
    {"preserve_array_lines_stay_inline", "foo($a, [\n    1,\n    2,\n]);",
     "foo($a, [\n    1,\n    2,\n])"},
    {"preserve_break_after_paren", "foo(\n$a, $b);", "foo(\n    $a,\n    $b\n)"},
    {"preserve_break_after_first_comma", "foo($a,\n$b, $c);", "foo($a,\n    $b,\n    $c\n)"},
    {"auto_over_width", "foo($aaaaaaaaaa, $bbbbbbbbbb, $cccccccccc);",
     "foo($aaaaaaaaaa,\n    $bbbbbbbbbb,\n    $cccccccccc\n)", "arguments=auto;maxInlineWidth=20"},
    {"auto_at_width_stays", "foo($aaaa, $bbbb);", "foo($aaaa, $bbbb)",
     "arguments=auto;maxInlineWidth=12"},
    {"force_single_joins", "foo(\n    $a,\n    $b,\n);", "foo($a, $b)",
     "arguments=force-single-line"},
    {"force_single_keeps_comment", "foo(\n    $a, // one\n    $b\n);",
     "foo(\n    $a, // one\n    $b\n)", "arguments=force-single-line"},
    {"force_multi", "foo($a, $b);", "foo(\n    $a,\n    $b\n)", "arguments=force-multi-line"},
    {"trailing_keep", "foo(\n    $a,\n    $b,\n);", "foo(\n    $a,\n    $b,\n)"},
    {"trailing_add", "foo(\n    $a,\n    $b\n);", "foo(\n    $a,\n    $b,\n)",
     "trailingCommaMultilineArgs=add"},
    {"trailing_remove", "foo(\n    $a,\n    $b,\n);", "foo(\n    $a,\n    $b\n)",
     "trailingCommaMultilineArgs=remove"},
    {"trailing_alone_inline", "foo($a, $b,);", "foo($a, $b)"},
    {"closure_hugged", "foo(function () {\n    return 1;\n});",
     "foo(function () {\n    return 1;\n})"},
    {"space_before_preserve", "foo  ($a);", "foo  ($a)", "spaceBeforeCallParens=preserve"},
    {"space_before_always", "foo($a);", "foo ($a)", "spaceBeforeCallParens=always"},
    {"named_arguments", "foo(a:  1,b: $x);", "foo(a: 1, b: $x)"},
    {"new_inside_blanks", "new Foo( 1 );", "new Foo(1)"},
    {"comment_copied", "foo( $a /* x */ ,$b );", "foo( $a /* x */ ,$b )"},
    {"comment_inside_argument_rebuilt", "foo( $a,function () { // keep\n    return 1;\n} );",
     "foo($a, function () {\n    // keep\n    return 1;\n})"},
    {"first_class_callable", "strlen( ... );", "strlen(...)"},
    {"indented_expansion", "foo(\n$a);", "foo(\n        $a\n    )", "", "    "},
    // Array literals.
    {"array_to_short", "array(1,2);", "[1, 2]"},
    {"array_to_long", "[1, 2];", "array(1, 2)", "shortArraySyntax=force-long"},
    {"array_keep_form", "array(1, 2);", "array(1, 2)", "shortArraySyntax=preserve"},
    {"array_empty", "[ ];", "[]"},
    {"array_empty_lines", "[\n];", "[\n]"},
    {"array_empty_blank_line", "[\n\n];", "[\n\n]"},
    {"array_preserve_lines", "[1,\n2,];", "[\n    1,\n    2,\n]"},
    {"array_comment_between", "[\n    1,\n    // two\n    2,\n];",
     "[\n    1,\n    // two\n    2,\n]"},
    {"array_blank_lines", "[\n\n    1,\n\n\n    2,\n];", "[\n\n    1,\n\n\n    2,\n]"},
    {"array_comment_after_last", "[\n    1, // one\n];", "[\n    1, // one\n]"},
    {"array_hash_comment_after_item", "[1, # one\n2];", "[\n    1,\n    # one\n    2\n]"},
    {"array_comment_only", "[ /* none */ ];", "[ /* none */ ]"},
    {"array_auto_counts_brackets", "[$aaaa, $bbbb];", "[\n    $aaaa,\n    $bbbb\n]",
     "arrays=auto;maxInlineWidth=12"},
    {"array_auto_fits", "[$aaaa, $bbbb];", "[$aaaa, $bbbb]", "arrays=auto;maxInlineWidth=14"},
    {"array_trailing_remove", "[\n    1,\n];", "[\n    1\n]",
     "trailingCommaMultilineArrays=remove"},
    {"array_trailing_add", "[\n    1\n];", "[\n    1,\n]", "trailingCommaMultilineArrays=add"},
    {"array_nested_reindented", "    $x = [\n  'a' => [\n 1,\n ],\n  ];",
     "$x = [\n        'a' => [\n            1,\n        ],\n    ]", "", "    "},
    {"destructuring_untouched", "[$a, [$b,$c]] = $x;", "[$a, [$b,$c]] = $x",
     "shortArraySyntax=force-long"},
    // Member access.
    {"fetch_blanks_dropped", "$a -> b;", "$a->b"},
    {"fetch_braced", "$a->{ $name };", "$a->{$name}"},
    {"fetch_variable", "$a->$name;", "$a->$name"},
    {"nullsafe_call", "$a?->b( 1,2 );", "$a?->b(1, 2)"},
    {"static_fetch", "Foo :: $bar;", "Foo::$bar"},
    {"static_call_name_as_written", "Foo::Bar( 1 );", "Foo::Bar(1)"},
    {"chain_one_link_per_line", "$q\n->a()\n        ->b(1)\n  ->c;",
     "$q\n    ->a()\n    ->b(1)\n    ->c"},
    {"chain_indented", "$q\n->a()\n->b();", "$q\n        ->a()\n        ->b()", "", "    "},
    {"chain_one_line_stays",
     "$query->where('a', 1)->where('b', 2)->where('c', 3)->orderBy('d')->limit(10)->get();",
     "$query->where('a', 1)->where('b', 2)->where('c', 3)->orderBy('d')->limit(10)->get()"},
    {"chain_comment_kept", "$q->a()\n// why\n->b();", "$q->a()\n// why\n->b()"},
    {"chain_link_arguments", "$q\n->a(\n1);", "$q\n    ->a(\n        1\n    )"},
    // Closures and arrow functions (a closure's body as written for now).
    {"closure_header", "$f = function($a,$b = [ 1 ]) { return $a; };",
     "$f = function ($a, $b = [1]) {\n    return $a;\n}"},
    {"closure_static", "static function()use($x) { return $x; };",
     "static function ()use($x) {\n    return $x;\n}"},
    {"closure_use_and_return_type", "function ( $a ) use ( &$x ) : ?int { return 1; };",
     "function ($a) use ( &$x ) : ?int {\n    return 1;\n}"},
    {"closure_return_type", "function ($a)  :  int { return 1; };",
     "function ($a):  int {\n    return 1;\n}"},
    {"closure_return_type_blank", "function ($a): int { return 1; };",
     "function ($a) : int {\n    return 1;\n}", "spaceBeforeReturnTypeColon=true"},
    {"closure_return_type_new_line", "function ($a): int { return 1; };",
     "function ($a)\n : int {\n    return 1;\n}",
     "returnTypePosition=new-line;spaceBeforeReturnTypeColon=true"},
    // An empty body by emptyBodyPosition ("new-line" by default).
    {"closure_empty_body_default", "function ( $a ) {\n};", "function ($a)\n{\n}"},
    {"closure_empty_body_same_line", "function ( $a ) {\n};", "function ($a) {}",
     "emptyBodyPosition=same-line"},
    {"closure_empty_body_new_line", "function ( $a ) {};", "function ($a)\n{\n}",
     "emptyBodyPosition=new-line"},
    {"closure_empty_body_preserve", "function ( $a ) {};", "function ($a) {}",
     "emptyBodyPosition=preserve"},
    {"closure_empty_body_preserve_own_line", "function ( $a )\n{};", "function ($a)\n{\n}",
     "emptyBodyPosition=preserve"},
    // A comment after the return type or the use clause keeps the closure
    // as written: "{" cannot follow a line comment.
    {"closure_comment_before_brace", "function (): int // c\n{ return 1; };",
     "function (): int // c\n{ return 1; }"},
    {"closure_comment_in_use_clause", "function () use ($a) /* u */ { return 1; };",
     "function () use ($a) /* u */ { return 1; }"},
    {"closure_body_indented", "foo(function () { return 1; });",
     "foo(function () {\n        return 1;\n    })", "", "    "},
    {"closure_parameters_preserved_expanded", "function (\n$a,\n$b,\n) { return 1; };",
     "function (\n    $a,\n    $b,\n) {\n    return 1;\n}"},
    {"closure_parameter_default_line_feed", "function ($a, $b = [\n1]) { return 1; };",
     "function (\n    $a,\n    $b = [\n        1,\n    ]\n) {\n    return 1;\n}",
     "trailingCommaMultilineArrays=add"},
    {"closure_parameters_comment", "function ($a /* a */, $b) { return 1; };",
     "function ($a /* a */, $b) {\n    return 1;\n}"},
    {"closure_parameters_single", "function (\n$a,\n$b\n) { return 1; };",
     "function ($a, $b) {\n    return 1;\n}", "parameters=force-single-line"},
    {"closure_inside_decl_parens", "function ($a) { return 1; };",
     "function ( $a ) {\n    return 1;\n}", "spacesInsideDeclParens=always"},
    {"arrow_tight", "fn($x)=>$x+1;", "fn($x) => $x + 1"},
    {"arrow_return_type", "fn( $x ) :int => $x;", "fn($x): int => $x"},
    {"arrow_broken_by_source", "fn($x) =>\n$x;", "fn($x) =>\n    $x"},
    {"arrow_broken_by_width", "fn($x) => $aaaaaaaaaa + $bbbbbbbbbb;",
     "fn($x) =>\n    $aaaaaaaaaa + $bbbbbbbbbb", "maxInlineWidth=20"},
    {"arrow_new_class_joined", "fn() =>\nnew class {};", "fn() => new class\n{\n}"},
    {"arrow_comment_as_written", "fn($x) => /* x */ $x;", "fn($x) => /* x */ $x"},
    {"arrow_indented_broken", "fn($x) =>\n$x;", "fn($x) =>\n        $x", "", "    "},
    // match.
    {"match_one_line_preserve",
     "match($a){1,2=>'one or two',3=>'three',4=>'four',5=>'five',6=>'six',default=>'many'};",
     "match ($a) { 1, 2 => 'one or two', 3 => 'three', 4 => 'four', 5 => 'five', 6 => 'six', "
     "default => 'many' }"},
    {"match_auto_over_width", "match($a){1=>'one',default=>'many'};",
     "match ($a) {\n    1 => 'one',\n    default => 'many'\n}", "matchArms=auto;maxInlineWidth=20"},
    {"match_comment_as_written", "match($a){1=>'one', // x\ndefault=>'many'};",
     "match($a){1=>'one', // x\ndefault=>'many'}"},
    {"match_hash_comment_as_written", "match($a){1=>'one', # x\ndefault=>'many'};",
     "match($a){1=>'one', # x\ndefault=>'many'}"},
    {"match_blank_lines", "match($a){\n\n1=>'one',\n\ndefault=>'many',\n};",
     "match ($a) {\n    1 => 'one',\n\n    default => 'many'\n}"},
    {"match_indented", "match($a){\n1=>[\n2],\n};",
     "match ($a) {\n        1 => [\n            2,\n        ]\n    }",
     "trailingCommaMultilineArrays=add", "    "},
    {"list_untouched", "list($a,$b) = $x;", "list($a,$b) = $x", "shortArraySyntax=force-short"},
};

// The generator names each test after its row, as in Cases/ListsTable.PrintsTheList/no_args_never,
// so a single row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, ListsTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nested lists render each element once per indentation: the work grows
// with the nesting, not with two to its power.
TEST(ListsTest, NestedCallsRenderLinearly) {
  // The parser and the printer recurse with the nesting, so the body runs on a larger stack than
  // the test thread has.
  test::RunOnLargeStack([] {
    std::string code = "$x";
    // Each round makes the code so far the first argument of a new call and adds a small array
    // beside it. The line feeds after "f(" and "[" make both lists expand when line breaks are
    // preserved, so each level is printed one unit deeper than the one around it.
    for (int i = 0; i < 30; ++i) code = "f(\n" + code + ", [\n1,\n])";
    // The count carries over from whatever was printed before in this process, so it has to start
    // from zero here.
    ListRenderCount() = 0;
    const std::string printed = PrintPicked(code + ";", DefaultOptions(), "");
    // Guards the bound below, which a printer that did nothing would also meet.
    EXPECT_FALSE(printed.empty());
    // At most eight renderings for each of the 30 levels, so fewer than 240. Rendering every level
    // twice for the one around it would come to 2 to the power of 30, over a billion.
    EXPECT_LT(ListRenderCount(), 30 * 8);
  });
}

TEST(ListsTest, NestedArrowFunctionsRenderLinearly) {
  test::RunOnLargeStack([] {
    std::string code = "$x";
    // The rounds differ in the parameter name, and the last one is outermost: two rounds give
    // "fn($a1) => fn($a0) => $x".
    for (int i = 0; i < 30; ++i) code = "fn($a" + std::to_string(i) + ") => " + code;
    ListRenderCount() = 0;
    // Two levels already take 24 characters, more than the 20 allowed, so the outer functions have
    // to break after the arrow. The bound is meant for this path, where a body that does not fit
    // on the line is laid out again below it.
    const std::string printed = PrintPicked(code + ";", WithOptions("maxInlineWidth=20"), "");
    // Makes sure that the width did force a break; otherwise the count would say nothing about
    // bodies that are laid out again.
    EXPECT_NE(printed.find("=>\n"), std::string::npos);
    // Tighter than for calls, since a level here has one parameter list and no array beside it:
    // fewer than 120 renderings in all.
    EXPECT_LT(ListRenderCount(), 30 * 4);
  });
}

// Nesting past the printer's depth limit is copied, not descended into.
TEST(ListsTest, DeepNestingIsCopied) {
  test::RunOnLargeStack([] {
    std::string code = "$x";
    for (int i = 0; i < 2000; ++i) {
      // Cycles through the three bracketed forms so that the depth adds up across different
      // printers. The first three rounds give "$o->m(f([$x]))".
      code = (i % 3 == 0 ? "[" : i % 3 == 1 ? "f(" : "$o->m(") + code + (i % 3 == 0 ? "]" : ")");
    }
    const std::string printed = PrintPicked(code + ";", DefaultOptions(), "");
    // The snippet is already written the way the defaults print it, so printed levels and copied
    // ones must come out the same, and the whole text has to match to the last bracket.
    EXPECT_EQ(printed, code);
  });
}

// The header printer of declarations: the list at the state's indentation,
// the return type after ")" and the expanded flag for the brace.
TEST(ListsTest, FunctionHeaderOfADeclaration) {
  // Keeps the expected text and the expected flag apart, because a header can contain a line break
  // without its parameter list being expanded.
  struct HeaderCase {
    const char* code;
    const char* options;
    const char* want;
    // True when the parameters stand on lines of their own. A return type moved to a new line does
    // not set it, as the row with "returnTypePosition" shows.
    bool expanded;
  };
  // The text before the parenthesis is copied, so the three blanks in "function   foo" stay. Only
  // the blanks right before the parenthesis follow "spaceBeforeDeclParens".
  const HeaderCase cases[] = {
      {"function   foo ( $a,$b ) : int {}", "", "function   foo($a, $b): int", false},
      {"function foo(\n$a,\n$b) {}", "", "function foo(\n        $a,\n        $b\n    )", true},
      {"function foo($a) {}", "spaceBeforeDeclParens=always", "function foo ($a)", false},
      {"function foo ($a) {}", "spaceBeforeDeclParens=preserve", "function foo ($a)", false},
      {"function foo() : array {}", "returnTypePosition=new-line", "function foo()\n    : array",
       false},
      {"function foo($a) {}", "parameters=force-multi-line", "function foo(\n        $a\n    )",
       true},
  };
  for (const HeaderCase& c : cases) {
    const std::string text = std::string("<?php ") + c.code;
    auto parsed = phpq::test::ParseForTest(text);
    const auto* f = test::FindFirst<ast::StmtFunction>(parsed->root);
    // Stops the test here, since the tokens and offsets below are read through this pointer.
    ASSERT_NE(f, nullptr) << c.code;
    const FormatOptions options = WithOptions(c.options);
    FormatState state(*parsed->text, "    ", options);
    // One level of four blanks. The snippets start at column zero, so the expected indentation can
    // only come from the state: parameters at eight, the closing parenthesis and a return type on
    // its own line at four.
    state.IndentLevel = 1;
    // The offset of the opening brace is passed as the end of the header, so each row needs a
    // body, even an empty one. The brace itself is not part of the returned text; placing it is
    // left to the caller, with the help of the flag.
    const FunctionHeader h =
        PrintFunctionHeader(state, *parsed->text, f->GetPosition()->StartPos, f->OpenParenToken,
                            f->CloseParenToken, f->OpenBraceToken->Pos.StartPos, f->Parameters);
    EXPECT_EQ(h.text, c.want) << c.code;
    EXPECT_EQ(h.expanded, c.expanded) << c.code;
  }
}

}  // namespace
}  // namespace phpq::format::php
