// PHP as the oracle of the return, control-flow and declaration checks:
// each generated file holds one fault that PHP reports (php -l for compile
// errors and warnings, a run for the rest), and the inspection of the file
// in its project files the matching code at PHP's line; the mended file
// runs cleanly and gives no such finding. Duplicate array keys are checked
// against the size of PHP's evaluated array.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "php_oracle.h"

namespace {

using namespace phpq::inspect::test;

// Adds nothing to the inherited fixture. It only gives the two tests below a suite name of their
// own, since TEST_F takes the class name as the suite.
class FlowPhpOracle : public PhpFaultOracle {};

using Case = FaultCase;

// A table of faulty and mended PHP pairs. One inspection name can head several rows, because PHP
// reports the same kind of fault with different messages: BreakContinueIllegal covers a break
// outside any loop, one inside a closure whose enclosing loop does not count, too many levels, a
// level of 0, and continue aimed at a switch.
TEST_F(FlowPhpOracle, OneFaultEach) {
  // The braced list lives until the loop ends, so the reference c stays valid in each pass.
  for (const Case& c : {
           Case{"ReturnValueInVoid", true, "A void function must not return a value",
                "<?php\nfunction f(): void {\n  return 1;\n}\n",
                "<?php\nfunction f(): void {\n  return;\n}\n"},
           Case{"ReturnInNever", true, "A never-returning function must not return",
                "<?php\nfunction f(): never {\n  return;\n  throw new Exception();\n}\n",
                "<?php\nfunction f(): never {\n  throw new Exception();\n}\n"},
           Case{"ReturnInNever", false, "never-returning function must not implicitly return",
                "<?php\n\nfunction f(): never { echo 1; }\nf();\n",
                "<?php\nfunction f(): never { exit(0); }\nf();\n"},
           Case{"ReturnInNever", false, "never-returning function must not implicitly return",
                "<?php\nfunction g(): never { exit(0); }\nfunction h() {}\n"
                "function f(): never { h(); }\nf();\n",
                "<?php\nfunction g(): never { exit(0); }\nfunction f(): never { g(); }\nf();\n"},
           Case{"MissingReturn", false, "Return value must be of type int, none returned",
                "<?php\n\nfunction f(int $a): int { if ($a) { return 1; } }\nf(0);\n",
                "<?php\nfunction f(int $a): int { if ($a) { return 1; } return 2; }\nf(0);\n"},
           Case{"TypeMismatch", false, "TypeError: f(): Return value must be of type int",
                "<?php\ndeclare(strict_types=1);\nfunction f(): int {\n  return 'abc';\n}\nf();\n",
                "<?php\ndeclare(strict_types=1);\nfunction f(): int {\n  return 12;\n}\nf();\n"},
           Case{"DuplicateSwitchDefault", true, "only contain one default clause",
                "<?php\nswitch (1) {\n  default: break;\n  default: break;\n}\n",
                "<?php\nswitch (1) {\n  case 1: break;\n  default: break;\n}\n"},
           Case{"DuplicateMatchDefault", true, "only contain one default arm",
                "<?php\necho match (1) { 1 => 'a', default => 'b',\n  default => 'c' };\n",
                "<?php\necho match (1) { 1 => 'a', default => 'b' };\n"},
           Case{"BreakContinueIllegal", true, "'break' not in the 'loop' or 'switch' context",
                "<?php\n\nbreak;\n", "<?php\nwhile (1) { break; }\n"},
           Case{"BreakContinueIllegal", true, "'break' not in the 'loop' or 'switch' context",
                "<?php\nwhile (1) {\n  $f = function () { break; };\n  break;\n}\n",
                "<?php\nwhile (1) {\n  $f = function () { while (1) { break; } };\n  break;\n}\n"},
           Case{"BreakContinueIllegal", true, "Cannot 'break' 2 levels",
                "<?php\nwhile (1) {\n  break 2;\n}\n", "<?php\nwhile (1) {\n  break 1;\n}\n"},
           Case{"BreakContinueIllegal", true, "'continue' operator accepts only positive integers",
                "<?php\nwhile (1) {\n  continue 0;\n}\n", "<?php\nwhile (1) {\n  break (1);\n}\n"},
           Case{"BreakContinueIllegal", true, "\"continue\" targeting switch",
                "<?php\nswitch (1) {\n  case 1: continue;\n}\n",
                "<?php\nwhile (1) { switch (1) {\n  case 1: continue 2;\n} }\n"},
           Case{"TryWithoutCatchOrFinally", true, "Cannot use try without catch or finally",
                "<?php\n\ntry { echo 1; }\n", "<?php\ntry { echo 1; } finally { }\n"},
           Case{"NestedTernary", true, "Unparenthesized",
                "<?php\n$a = $b = 1;\necho $a ? 1 : $b ? 2 : 3;\n",
                "<?php\n$a = $b = 1;\necho $a ? 1 : ($b ? 2 : 3);\n"},
           Case{"AbstractPrivate", true, "cannot be declared private",
                "<?php\nabstract class A {\n  abstract private function f();\n}\n",
                "<?php\nabstract class A {\n  abstract protected function f();\n}\n"},
           Case{"InterfaceMethodVisibility", true, "must be public",
                "<?php\ninterface I {\n  protected function f();\n}\n",
                "<?php\ninterface I {\n  public function f();\n}\n"},
           Case{"MagicMethodStatic", true, "cannot be static",
                "<?php\nclass A {\n  public static function __get($n) {}\n}\n",
                "<?php\nclass A {\n  public function __get($n) {}\n}\n"},
           Case{"MagicMethodStatic", true, "must be static",
                "<?php\nclass A {\n  public function __callStatic($n, $a) {}\n}\n",
                "<?php\nclass A {\n  public static function __callStatic($n, $a) {}\n}\n"},
           Case{"MagicMethodNonPublic", true, "must have public visibility",
                "<?php\nclass A {\n  private function __toString(): string { return ''; }\n}\n",
                "<?php\nclass A {\n  private function __destruct() {}\n"
                "  protected function __clone() {}\n}\n"},
           Case{"OptionalBeforeRequired", true, "declared before required parameter",
                "<?php\n\nfunction f($a = 1, $b) {}\n", "<?php\nfunction f($a, $b = 1) {}\n"},
           Case{"StrictTypesDeclare", true, "must be the very first statement",
                "<?php\necho 1;\ndeclare(strict_types=1);\n",
                "<?php\ndeclare(strict_types=1);\necho 1;\n"},
           Case{"StrictTypesDeclare", true, "must have 0 or 1 as its value",
                "<?php\n\ndeclare(strict_types=2);\n", "<?php\ndeclare(strict_types=0);\n"},
           Case{"StrictTypesDeclare", true, "value must be a literal",
                "<?php\n\ndeclare(strict_types=+0);\n", "<?php\ndeclare(strict_types=(1));\n"},
           Case{"NamespacePlacement", true, "has to be the very first statement",
                "<?php\n\necho 1; namespace A;\n", "<?php\ndeclare(ticks=1);\nnamespace A;\n"},
           Case{"NamespacePlacement", true, "Cannot mix bracketed namespace",
                "<?php\nnamespace A;\n\nnamespace B { }\n", "<?php\nnamespace A;\nnamespace B;\n"},
           Case{"NamespacePlacement", true, "No code may exist outside of namespace",
                "<?php\nnamespace A { }\n\necho 1;\n",
                "<?php\nnamespace A { }\nnamespace { echo 1; }\n"},
           Case{"IllegalArrayKeyType", true, "Illegal offset type", "<?php\n\n$a = [[1] => 2];\n",
                "<?php\n$a = [1 => 2];\n"},
           Case{"StringConcatWithPlus", false, "Unsupported operand types: string + int",
                "<?php\n\n$x = 'abc' + 1;\n", "<?php\n$x = 'abc' . 1;\n"},
       }) {
    // The whole row goes to the shared check, so a new fault needs only a new row above.
    ExpectPhpAgrees(c);
  }
}

// A duplicate counts when PHP's array has fewer elements than the literal
// has items; keys PHP keeps apart give no finding.
TEST_F(FlowPhpOracle, DuplicateKeysAgainstTheEvaluatedArray) {
  // Each string is the inside of one PHP array literal. Some lists mix spellings that PHP folds
  // into one key, such as 1, true, 1.5 and 0x1, and others hold look-alikes that it keeps apart,
  // such as '01' and 1, or a single-quoted '\n' (backslash and n) and a double-quoted one (a
  // newline).
  for (const char* items : {
           "1 => 'a', '1' => 'b'",
           "1 => 'a', true => 'b', 1.5 => 'c', 0x1 => 'd', 0b1 => 'e', 01 => 'f'",
           "'01' => 1, 1 => 2, 'a' => 3, 'A' => 4, ' 1' => 5, '1.0' => 6",
           "null => 1, '' => 2, false => 3, 0 => 4, '0' => 5",
           "-1 => 1, '-1' => 2, '-0' => 3, 0 => 4",
           "'a' => 1, \"a\" => 2, 'a' => 3, 'b' => 4",
           "1_000 => 1, 1000 => 2, '1000' => 3",
           "'\\n' => 1, \"\\n\" => 2, 'x' => 3",
       }) {
    // Names the failing list in the output, as all lists share the same assertions.
    SCOPED_TRACE(items);
    const std::string code = std::string("<?php\n$a = [") + items + "];\necho count($a);\n";
    const std::string path = Write(code);
    const CommandRun r = Php(path, false);
    // Must come before the digits are read, as PHP's error text can hold numbers too, such as a
    // line number. A failed ASSERT leaves the whole test, so the remaining lists are not tried.
    ASSERT_EQ(r.status, 0) << r.out;
    // Takes the run of digits at the very end, skipping any notice PHP printed before it. If the
    // output is digits only, the search gives npos, and npos + 1 wraps to 0, so the whole output
    // is taken.
    const std::string digits = r.out.substr(r.out.find_last_not_of("0123456789") + 1);
    // std::stoi throws on an empty string, so this has to stand before it.
    ASSERT_FALSE(digits.empty()) << r.out;
    const int kept = std::stoi(digits);
    int literal_items = 1;
    // Counts the "=>" arrows, one per item. That holds only while every item has an explicit key
    // and no string or nested array in the list contains an arrow. Reading p[1] stays in bounds,
    // as at worst it is the terminating null.
    for (const char* p = items; *p != '\0'; ++p) literal_items += *p == '=' && p[1] == '>';
    // Cancels the starting 1, leaving exactly the number of arrows.
    literal_items -= 1;
    // Only the number of entries is used, not the lines. Repeats on the same line must stay
    // separate entries, or the counts below would not match.
    const std::vector<int> found = FindingLines(path, "DuplicateArrayKey");
    // One finding is expected for each item beyond the first with the same key. For null, '',
    // false, 0 and '0' PHP keeps two keys, '' and 0, so 5 - 2 = 3 findings; for '01', 1, 'a', 'A',
    // ' 1' and '1.0' it keeps all six, so none.
    EXPECT_EQ(static_cast<int>(found.size()), literal_items - kept) << r.out;
  }
}

}  // namespace
