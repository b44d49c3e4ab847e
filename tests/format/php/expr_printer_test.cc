/*
 * Checks the expression printer on short PHP snippets against exact expected output. Most checks
 * are rows of kCases: each becomes one test of ExprPrinterTable, which prints the snippet's
 * expression under the row's option and indentation and compares the text. The tests after the
 * table cover what a row cannot express: absent nodes, a node built by hand, indentation taken
 * from the state, text already in the buffer, nodes picked from inside a statement, the comment
 * helpers, and very long or deep input.
 */
#include "format/php/expr_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "expr_test_support.h"
#include "format/php/clause_comment.h"
#include "format/php/format_state.h"
#include "format/php/ternary.h"

namespace phpq::format::php {
namespace {

using test::DefaultOptions;
using test::PrintPicked;

// One row of the table. The fields are filled in order, so a row that needs an indentation but no
// option writes nullptr for the option, as `ternary_indented` does.
struct Case {
  // Becomes the last part of the test's name, so it must be unique among the rows and consist of
  // letters, digits and underscores.
  const char* name;
  const char* code;  // after "<?php "
  // The expression alone: no semicolon, and no indentation before the first line, since only the
  // lines after it are indented by the printer.
  const char* want;
  const char* option = nullptr;  // "field=value" of FormatOptions
  // Indentation of the line the expression starts on. Continuation lines get one unit more: four
  // blanks here put `? $b` at eight.
  const char* indent = "";
};

// Splits at the first "=": "spaceAfterCast=never" sets that field to "never" and leaves the others
// at their defaults. Null gives the plain defaults.
FormatOptions WithOption(const char* option) {
  FormatOptions o = DefaultOptions();
  if (option == nullptr) return o;
  const std::string s(option);
  const size_t eq = s.find('=');
  const std::string key = s.substr(0, eq), value = s.substr(eq + 1);
  // A key that is not compared here changes nothing, so a row that uses another option needs its
  // line added first.
  if (key == "spaceAfterCast") o.spaceAfterCast = value;
  if (key == "spaceBeforeCallParens") o.spaceBeforeCallParens = value;
  if (key == "spacesInsideCallParens") o.spacesInsideCallParens = value;
  if (key == "spaceAfterComma") o.spaceAfterComma = value;
  return o;
}

// Has no state of its own; it only carries the row to the test through GetParam.
class ExprPrinterTable : public ::testing::TestWithParam<Case> {};

TEST_P(ExprPrinterTable, PrintsTheExpression) {
  const Case& c = GetParam();
  EXPECT_EQ(PrintPicked(c.code, WithOption(c.option), c.indent), c.want) << c.code;
}

// Neighbouring rows mark the edges of a rule. `break_after` leaves the operator at the end of its
// line, while `break_both_sides` moves it to the front of the next. `ternary_trailing_comment` is
// rebuilt around its one comment, but a second comment, as in `ternary_second_comment`, keeps the
// whole ternary as written. The `guard_` rows expect a comment to stop the rebuilding of the
// construct that holds it and no more: in `guard_inner_only` the parentheses keep their inner
// blanks, while the assignment around them loses its extra ones.
const Case kCases[] = {
    // Operators: one blank on each side, written as the source wrote them.
    {"tight", "$a+$b;", "$a + $b"},
    {"wide", "$a   +   $b;", "$a + $b"},
    {"upper_and", "$a   AND   $b;", "$a AND $b"},
    {"coalesce", "$a??$b;", "$a ?? $b"},
    {"break_before", "$a\n&& $b;", "$a\n    && $b"},
    {"break_after", "$a &&\n$b;", "$a &&\n    $b"},
    {"break_both_sides", "$a\n&&\n$b;", "$a\n    && $b"},
    {"chain_shares_indent", "$s = $a\n  . $b\n        . $c;", "$s = $a\n    . $b\n    . $c"},
    {"chain_under_indent", "    $s = $a\n    . $b\n    . $c;",
     "$s = $a\n        . $b\n        . $c", nullptr, "    "},
    {"mixed_left_chain", "$a+$b-$c*$d;", "$a + $b - $c * $d"},
    // A chain that moves onto the line of "(" continues from that line, as
    // its second formatting does.
    {"paren_joined_chain", "$x = (\n        $a\n        && $b\n);", "$x = ($a\n    && $b)"},
    {"paren_joined_chain_again", "$x = ($a\n    && $b);", "$x = ($a\n    && $b)"},
    {"exit_joined_chain", "die(\n\t\t'a' .\n\t\t'b'\n);", "die('a' .\n    'b')"},
    // Assignments.
    {"assign_joined", "$x =\n    foo();", "$x = foo()"},
    {"compound_joined", "$x .=\n    'a';", "$x .= 'a'"},
    {"compound_tight", "$x.='a';", "$x .= 'a'"},
    {"assign_value_stays_broken", "$x =\n    $a\n    . $b;", "$x =\n    $a\n    . $b"},
    {"assign_concat_deepened", "$x =\n$a\n. $b;", "$x =\n    $a\n    . $b"},
    {"reference_joined", "$a =& $b;", "$a = &$b"},
    {"reference_spaced", "$a = & $b;", "$a = &$b"},
    {"reference_tight", "$a=&$b;", "$a = &$b"},
    // Casts.
    {"cast_always", "(int)$x;", "(int) $x"},
    {"cast_always_wide", "(int)  $x;", "(int) $x"},
    {"cast_preserve_tight", "(int)$x;", "(int)$x", "spaceAfterCast=preserve"},
    {"cast_preserve_wide", "(int)  $x;", "(int) $x", "spaceAfterCast=preserve"},
    {"cast_preserve_break", "(int)\n$x;", "(int)$x", "spaceAfterCast=preserve"},
    {"cast_never", "(int) $x;", "(int)$x", "spaceAfterCast=never"},
    {"cast_as_written", "( integer )$x;", "( integer ) $x"},
    {"cast_float", "(double)$x;", "(double) $x"},
    // Prefix, postfix, parentheses.
    {"parens", "( $a );", "($a)"},
    {"parens_nested", "( ( $a + $b ) );", "(($a + $b))"},
    {"not", "! $a;", "!$a"},
    {"bitwise_not", "~ $a;", "~$a"},
    {"post_inc", "$i ++;", "$i++"},
    {"pre_dec", "-- $i;", "--$i"},
    {"minus_minus", "- -$a;", "- -$a"},
    {"minus_minus_wide", "-   -$a;", "- -$a"},
    {"plus_plus", "+ +$a;", "+ +$a"},
    {"minus_predec", "- --$a;", "- --$a"},
    {"plus_preinc", "+ ++$a;", "+ ++$a"},
    {"minus_plus", "- +$a;", "-+$a"},
    {"minus_number", "- 1;", "-1"},
    // print and new.
    {"print_parens", "print($x);", "print ($x)"},
    {"print_upper", "PRINT $x;", "print $x"},
    {"new_bare", "new Foo;", "new Foo"},
    {"new_bare_upper", "NEW   Foo;", "NEW   Foo"},
    {"new_args_head", "new   Foo( 1 );", "new Foo(1)"},
    {"new_upper_args", "NEW Foo();", "new Foo()"},
    // The class body by the declaration printer: classBracePosition "new-line".
    {"new_anonymous", "new   class { };", "new class\n{\n}"},
    {"call_rebuilt", "foo( 1,2 );", "foo(1, 2)"},
    {"call_of_call", "foo()( 1 );", "foo()(1)"},
    // Ternaries.
    {"ternary_tight", "$a?$b:$c;", "$a ? $b : $c"},
    {"ternary_short", "$a   ?:$c;", "$a ?: $c"},
    {"ternary_broken_at_separators", "$r = $a\n    ? $b\n    : $c;", "$r = $a\n    ? $b\n    : $c"},
    {"ternary_broken_elsewhere", "$r = $a ?\n $b : $c;", "$r = $a\n    ? $b\n    : $c"},
    {"ternary_short_broken", "$a\n?: $c;", "$a\n    ?: $c"},
    {"ternary_indented", "$a\n? $b : $c;", "$a\n        ? $b\n        : $c", nullptr, "    "},
    {"ternary_trailing_comment", "$a\n  ? $b // why\n  : $c;", "$a\n    ? $b // why\n    : $c"},
    {"ternary_trailing_block_comment", "$a\n  ? $b /* why */\n  : $c;",
     "$a\n    ? $b /* why */\n    : $c"},
    {"ternary_second_comment", "$a // c\n  ? $b // why\n  : $c;", "$a // c\n  ? $b // why\n  : $c"},
    {"ternary_comment_after_colon", "$a\n  ? $b\n  : /* c */ $c;", "$a\n  ? $b\n  : /* c */ $c"},
    {"ternary_hash_comment_in_condition_line", "$a # c\n  ? $b\n  : $c;", "$a # c\n  ? $b\n  : $c"},
    {"ternary_one_line_comment", "$a ? /* c */ $b : $c;", "$a ? /* c */ $b : $c"},
    // Only a line feed next to "?" or ":" breaks a ternary, not one inside a
    // branch.
    {"ternary_multiline_string", "$a ? 'x\ny' : $c;", "$a ? 'x\ny' : $c"},
    {"ternary_closure_branch", "$a ? function () {\nreturn 1;\n} : $b;",
     "$a ? function () {\n    return 1;\n} : $b"},
    {"ternary_closure_branch_broken", "$a\n? function () { return 1; }\n: $b;",
     "$a\n    ? function () {\n        return 1;\n    }\n    : $b"},
    // Nested constructs.
    {"isset_tight", "isset( $a,$b );", "isset($a, $b)"},
    {"isset_preserve_inside", "isset( $a,$b );", "isset( $a, $b )",
     "spacesInsideCallParens=preserve"},
    {"isset_never_comma", "isset($a, $b);", "isset($a,$b)", "spaceAfterComma=never"},
    {"empty", "empty( $a );", "empty($a)"},
    {"empty_always_before", "empty($a);", "empty ($a)", "spaceBeforeCallParens=always"},
    {"exit_empty_parens", "exit();", "exit"},
    {"exit_bare", "exit;", "exit"},
    {"exit_upper", "EXIT( );", "EXIT"},
    {"die_operand", "die( 1 );", "die(1)"},
    {"require_parens", "require('x');", "require('x')"},
    {"require_parens_never", "require ('x');", "require('x')", "spaceBeforeCallParens=never"},
    {"require_parens_always", "require('x');", "require ('x')", "spaceBeforeCallParens=always"},
    {"require_plain", "require   'x';", "require 'x'"},
    {"include_once_upper", "INCLUDE_ONCE 'x';", "INCLUDE_ONCE 'x'"},
    {"offset_blanks", "$a[ 1 ];", "$a[1]"},
    {"offset_append", "$a[ ] = 1;", "$a[] = 1"},
    {"offset_nested", "$a[ $b[ 0 ] + 1 ];", "$a[$b[0] + 1]"},
    // Comments between rebuilt parts keep the construct as written.
    {"guard_isset", "isset($a /* x */);", "isset($a /* x */)"},
    {"guard_not", "! /* c */ $a;", "! /* c */ $a"},
    {"guard_binary", "$a /* c */ + $b;", "$a /* c */ + $b"},
    {"guard_line_comment_before_operator", "$q // filter\n    ->where();",
     "$q // filter\n    ->where()"},
    {"guard_in_chain", "$a // c\n . $b . $c;", "$a // c\n . $b . $c"},
    {"guard_cast", "(int) /* c */ $x;", "(int) /* c */ $x"},
    {"guard_callee", "foo /* c */ ($x);", "foo /* c */ ($x)"},
    {"guard_assign", "$x = # why\n  1;", "$x = # why\n  1"},
    {"guard_parens", "( /* c */ $a);", "( /* c */ $a)"},
    {"guard_exit", "exit( /* c */ );", "exit( /* c */ )"},
    {"guard_offset", "$a[ /* c */ 1 ];", "$a[ /* c */ 1 ]"},
    {"guard_isset_separator", "isset($a, /* c */ $b);", "isset($a, /* c */ $b)"},
    {"guard_new_class_part", "new /* c */ Foo(1);", "new /* c */ Foo(1)"},
    {"guard_post_inc", "$i /* c */ ++;", "$i /* c */ ++"},
    {"guard_inner_only", "$x  =  ( $a /* c */ ) + 1;", "$x = ( $a /* c */ ) + 1"},
    // Copied verbatim, trimmed.
    {"heredoc", "$x = <<<EOT\n  a\n\tb\n  EOT;", "$x = <<<EOT\n  a\n\tb\n  EOT"},
    {"multiline_string", "$x  =  'a\n   b';", "$x = 'a\n   b'"},
    {"instanceof", "$a   instanceof   B;", "$a   instanceof   B"},
    {"closure", "$f = function ( $x ) { return $x; };", "$f = function ($x) {\n    return $x;\n}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExprPrinterTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A null node is valid input for both entry points: one leaves the buffer at length 0, the other
// returns an empty string.
TEST(ExprPrinterTest, AbsentNodeWritesNothing) {
  const FormatOptions options = DefaultOptions();
  FormatState state("<?php ", "    ", options);
  PrintExprIndented(state, state.Source, nullptr, "");
  EXPECT_EQ(state.CodeBuffer->Len(), 0u);
  EXPECT_EQ(RenderExpr(state, state.Source, nullptr, ""), "");
}

// PrintExprIndented and RenderExpr are handed their indentation as text; PrintExpr has to build it
// from the state.
TEST(ExprPrinterTest, PrintExprUsesTheStateIndentation) {
  const std::string text = "<?php\n$a = $b\n. $c;";
  auto parsed = phpq::test::ParseForTest(text);
  const FormatOptions options = DefaultOptions();
  FormatState state(*parsed->text, "\t", options);
  // Level 2 with a tab as the unit gives a base of two tabs, and the continuation line gets one
  // more. The source has no indentation before the dot, so the three expected tabs can come only
  // from the state.
  state.IndentLevel = 2;
  PrintExpr(state, state.Source, test::FirstExpression(parsed->root));
  EXPECT_EQ(state.CodeBuffer->String(), "$a = $b\n\t\t\t. $c");
}

TEST(ExprPrinterTest, RenderExprLeavesTheBufferAsItWas) {
  // An isset, a cast and a die inside a ternary inside an assignment, so that a single call goes
  // through several kinds of construct.
  const std::string text = "<?php $x = isset($a, $b) ? (int) $c : die( 1 );";
  auto parsed = phpq::test::ParseForTest(text);
  const FormatOptions options = DefaultOptions();
  FormatState state(*parsed->text, "    ", options);
  // Text written beforehand reveals two mistakes: returning it along with the expression, and
  // leaving the rendered expression behind in the buffer.
  state.CodeBuffer->Write("before;");
  const std::string got = RenderExpr(state, state.Source, test::FirstExpression(parsed->root), "");
  EXPECT_EQ(got, "$x = isset($a, $b) ? (int) $c : die(1)");
  EXPECT_EQ(state.CodeBuffer->String(), "before;");
}

TEST(ExprPrinterTest, NamedArgumentGetsOneBlankAfterItsColon) {
  // Picks the argument node itself, so the call around it is not printed. The emptiness check
  // comes before index 0 is read.
  const auto first_argument = [](const ast::Node* root) -> const ast::Node* {
    const auto* call = test::FindFirst<ast::ExprFunctionCall>(root);
    return call != nullptr && !call->Arguments.empty() ? call->Arguments[0] : nullptr;
  };
  const FormatOptions o = DefaultOptions();
  EXPECT_EQ(PrintPicked("foo(name:$x);", o, "", first_argument), "name: $x");
  // Only the blanks after the colon shrink to one; the blank before it stays. The spread operator
  // in the next check gets no blank at all.
  EXPECT_EQ(PrintPicked("foo(name :  $x);", o, "", first_argument), "name : $x");
  EXPECT_EQ(PrintPicked("foo(...  $xs);", o, "", first_argument), "...$xs");
  EXPECT_EQ(PrintPicked("foo($a  +  $b);", o, "", first_argument), "$a + $b");
}

TEST(ExprPrinterTest, ArrayElementKeepsItsKeyAndPrintsItsValue) {
  const auto first_item = [](const ast::Node* root) -> const ast::Node* {
    return test::FindFirst<ast::ExprArrayItem>(root);
  };
  const FormatOptions o = DefaultOptions();
  // The gaps on both sides of the arrow shrink to one blank each, and the reference sign is joined
  // to its variable.
  EXPECT_EQ(PrintPicked("$x = [ $k  =>  &  $v ];", o, "", first_item), "$k => &$v");
  // The key `'a'.'b'` comes out untouched, while the value `1+2` is printed anew.
  EXPECT_EQ(PrintPicked("$x = [ 'a'.'b'  =>  1+2 ];", o, "", first_item), "'a'.'b' => 1 + 2");
  EXPECT_EQ(PrintPicked("$x = [ ...  $v ];", o, "", first_item), "...$v");
  EXPECT_EQ(PrintPicked("$x = [ $k /* c */ => 1 ];", o, "", first_item), "$k /* c */ => 1");
}

// An isset whose argument prints as nothing and has no source: the whole
// construct as written, nothing of the keyword already written left over.
TEST(ExprPrinterTest, IssetFallingBackLeavesNoPartialKeyword) {
  const std::string text = "<?php isset( $a,$b );";
  auto parsed = phpq::test::ParseForTest(text);
  const auto* isset = test::FindFirst<ast::ExprIsset>(parsed->root);
  ASSERT_NE(isset, nullptr);
  // Copies the node, so the parsed tree keeps its own argument list. The copy still has the
  // original's position, from which the fallback takes its source text.
  ast::ExprIsset copy = *isset;
  ast::ExprVariable nowhere = {};
  // States the kind of node, which the parser sets for the nodes it makes. No position is given,
  // so there is no source to copy for this argument.
  nowhere.node_type = ast::NodeType::ExprVariable;
  ast::Node* vars[] = {isset->Vars[0], &nowhere};
  // The list points into the local array, so `vars` has to live until the printing is done.
  copy.Vars = {vars, 2, 2};
  const FormatOptions options = DefaultOptions();
  FormatState state(*parsed->text, "    ", options);
  // The fallback may take back only what the isset itself wrote, so this text has to survive. The
  // expected `isset( $a,$b )` shows that the source was copied, since a rebuilt one would read
  // `isset($a, $b)`.
  state.CodeBuffer->Write("x = ");
  PrintExprIndented(state, state.Source, &copy, "");
  EXPECT_EQ(state.CodeBuffer->String(), "x = isset( $a,$b )");
}

TEST(ExprPrinterTest, TrailingClauseCommentTakesTheRestOfTheLine) {
  // The first ternary has a single comment, followed by two blanks; the second has two comments on
  // the same line.
  const std::string text = "<?php $a ? $b  // why  \n : $c; $d ? $e /* one */ /* two */\n: $f;";
  auto parsed = phpq::test::ParseForTest(text);
  std::vector<const ast::ExprTernary*> ternaries;
  for (const ast::Node* s : ast::Cast<ast::Root>(parsed->root)->Statements) {
    ternaries.push_back(ast::As<ast::ExprTernary>(ast::Cast<ast::StmtExpression>(s)->Expr));
  }
  ASSERT_EQ(ternaries.size(), 2u);
  // Looks between the true branch and the colon, and gives the line comment back without the
  // blanks that follow it.
  EXPECT_EQ(TrailingClauseComment(*parsed->text, ternaries[0]->TrueExpr, ternaries[0]->ColonToken),
            "// why");
  // Of two comments on the line only the first comes back.
  EXPECT_EQ(TrailingClauseComment(*parsed->text, ternaries[1]->TrueExpr, ternaries[1]->ColonToken),
            "/* one */");
  // Just a blank stands between `$a` and the question mark, hence the empty result.
  EXPECT_EQ(TrailingClauseComment(*parsed->text, ternaries[0]->Cond, ternaries[0]->QuestionToken),
            "");
  EXPECT_FALSE(TernaryKeepsTrailingComment(*parsed->text, ternaries[1]));
  EXPECT_TRUE(TernaryKeepsTrailingComment(*parsed->text, ternaries[0]));
}

TEST(ExprPrinterTest, CountCommentStartsSkipsStrings) {
  EXPECT_EQ(CountCommentStarts("$a // b"), 1u);
  EXPECT_EQ(CountCommentStarts("'//' . \"#\\\"/*\""), 0u);
  EXPECT_EQ(CountCommentStarts("/* // */ # x"), 3u);
}

// One `$a` and 99999 `$b` make the hundred thousand terms. PHP's dot is left-associative, so the
// tree nests about as deep as the chain is long, yet every operator is expected respaced: a long
// chain must not run into the depth limit that the parentheses below reach.
TEST(ExprPrinterTest, HundredThousandTermConcatenation) {
  test::RunOnLargeStack([] {
    std::string code = "$a";
    std::string want = "$a";
    for (int i = 0; i < 99999; ++i) {
      // One tight dot, then two wide ones, in turn. Neither form equals the expected " . ", so any
      // stretch copied from the source would show.
      code += (i % 3 == 0) ? ".$b" : "  .  $b";
      want += " . $b";
    }
    code += ";";
    EXPECT_EQ(PrintPicked(code, DefaultOptions(), ""), want);
  });
}

TEST(ExprPrinterTest, TenThousandNestedParentheses) {
  test::RunOnLargeStack([] {
    // The blanks around `$a` serve as a marker: rebuilt parentheses drop them, copied ones keep
    // them.
    const std::string code = std::string(10000, '(') + " $a " + std::string(10000, ')') + ";";
    const std::string got = PrintPicked(code, DefaultOptions(), "");
    // The outer levels are rebuilt, the levels beyond the depth limit copied.
    const size_t rebuilt = kMaxExprDepth;
    // kMaxExprDepth has to stay below 10000 for this test; otherwise no level would be left to
    // copy.
    EXPECT_EQ(got.substr(0, rebuilt), std::string(rebuilt, '('));
    // 20000 parentheses and the two characters of `$a` make 20002. The other two are the blanks
    // around `$a`, still there because the innermost levels were copied. On failure the text
    // around the limit is shown instead of the whole result.
    EXPECT_EQ(got.size(), 20002u + 2u) << got.substr(rebuilt - 5, 20);
  });
}

}  // namespace
}  // namespace phpq::format::php
