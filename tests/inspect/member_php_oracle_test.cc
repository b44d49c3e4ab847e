// PHP as the oracle of the member, call-argument and variable checks: each
// generated file holds one fault that a run of PHP reports (php -l for a
// compile error), and the inspection of the file in its project files the
// matching code at PHP's line; the mended file runs cleanly and gives no
// such finding. The decisions taken where PHP is more lenient than a plain
// reading are checked against PHP too: the file runs and gives no finding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "php_oracle.h"

namespace {

using namespace phpq::inspect::test;

class MemberPhpOracle : public PhpFaultOracle {};

using Case = FaultCase;

TEST_F(MemberPhpOracle, OneFaultEach) {
  for (const Case& c : {
           Case{"UndefinedMethod", false, "Call to undefined method A::zz()",
                "<?php\nclass A { function f() {\n  $this->zz();\n} }\n(new A())->f();\n",
                "<?php\nclass A { function f() {\n  $this->g();\n} function g() {} }\n"
                "(new A())->f();\n"},
           // A parameter's type, narrowed by instanceof where it holds.
           Case{"UndefinedMethod", false, "Call to undefined method A::onlyB()",
                "<?php\nclass A {}\nclass B extends A { function onlyB() {} }\nfunction f(A $a) {\n"
                "  $a->onlyB();\n}\nf(new A());\n",
                "<?php\nclass A {}\nclass B extends A { function onlyB() {} }\nfunction f(A $a) {\n"
                "  if ($a instanceof B) { $a->onlyB(); }\n}\nf(new A());\n"},
           Case{"UndefinedMethod", false, "Call to undefined method A::zz()",
                "<?php\nclass A {}\n\nA::zz();\n",
                "<?php\nclass A { static function zz() {} }\nA::zz();\n"},
           Case{"UndefinedConstant", false, "Undefined constant A::D",
                "<?php\nclass A { const C = 1; }\n\necho A::D;\n",
                "<?php\nclass A { const C = 1; }\necho A::C;\n"},
           Case{"UndefinedProperty", false, "Access to undeclared static property A::$t",
                "<?php\nclass A { public static $s = 1; }\n\necho A::$t;\n",
                "<?php\nclass A { public static $s = 1; }\necho A::$s;\n"},
           Case{"UndefinedProperty", false, "Undefined property: A::$p",
                "<?php\nclass A { function f() {\n  return $this->p;\n} }\n(new A())->f();\n",
                "<?php\nclass A { public $p; function f() {\n  return $this->p;\n} }\n"
                "(new A())->f();\n"},
           Case{"UndefinedProperty", false, "Creation of dynamic property A::$p",
                "<?php\nclass A { function f() {\n  $this->p = 1;\n} }\n(new A())->f();\n",
                "<?php\nclass A { public $p; function f() {\n  $this->p = 1;\n} }\n(new "
                "A())->f();\n"},
           Case{"AbstractInstantiation", false, "Cannot instantiate abstract class A",
                "<?php\nabstract class A {}\n\nnew A();\n", "<?php\nclass A {}\nnew A();\n"},
           Case{"MissingRequiredParams", false, "Too few arguments to function f()",
                "<?php\nfunction f($a, $b) {}\n\nf(1);\n",
                "<?php\nfunction f($a, $b) {}\nf(1, 2);\n"},
           Case{"MissingRequiredParams", false, "Too few arguments to function A::__construct()",
                "<?php\nclass A { function __construct($a) {} }\n\nnew A();\n",
                "<?php\nclass A { function __construct($a) {} }\nnew A(1);\n"},
           Case{"UnknownNamedParam", false, "Unknown named parameter $b",
                "<?php\nfunction f($a) {}\n\nf(b: 1);\n", "<?php\nfunction f($a) {}\nf(a: 1);\n"},
           Case{"NamedParamOverwrite", false, "Named parameter $a overwrites previous argument",
                "<?php\nfunction f($a, $b = 0) {}\n\nf(1, a: 2);\n",
                "<?php\nfunction f($a, $b = 0) {}\nf(1, b: 2);\n"},
           Case{"TooManyArgs", false, "strlen() expects exactly 1 argument, 2 given",
                "<?php\n\necho strlen('a', 'b');\n", "<?php\necho strlen('a');\n"},
           Case{"UndefinedVariable", false, "Undefined variable $x",
                "<?php\nfunction g() {\n  echo $x;\n}\ng();\n",
                "<?php\nfunction g() {\n  $x = 1;\n  echo $x;\n}\ng();\n"},
           Case{"PositionalAfterNamed", true, "Cannot use positional argument after named argument",
                "<?php\nfunction f($a, $b) {}\n\nf(a: 1, 2);\n",
                "<?php\nfunction f($a, $b) {}\nf(1, b: 2);\n"},
       }) {
    ExpectPhpAgrees(c);
  }
}

// Where PHP accepts what a plain reading would report: the file runs
// cleanly and the inspection files none of the codes.
TEST_F(MemberPhpOracle, DecisionsAgreeWithPhp) {
  struct Accepted {
    const char* php;
    std::vector<std::string> codes;
  };
  for (const Accepted& c : {
           // Unknown names go into a variadic parameter.
           Accepted{"<?php\nfunction f($a, ...$r) {}\nf(1, b: 2);\n", {"UnknownNamedParam"}},
           // An imported function, not a global one of the same name.
           Accepted{"<?php\nnamespace Lib { function tool($a) {} }\n"
                    "namespace { function tool() {} }\n"
                    "namespace App { use function Lib\\tool; tool(1); }\n",
                    {"TooManyArgs", "MissingRequiredParams"}},
           // A class import names no function: the namespace's own is called.
           Accepted{"<?php\nnamespace Lib { function tool($a, $b) {} }\n"
                    "namespace App { use Lib\\tool; function tool($a) {} tool(1); }\n",
                    {"TooManyArgs", "MissingRequiredParams"}},
           // self:: from an object reaches __call.
           Accepted{"<?php\nclass A { function __call($n, $a) {} function f() { self::zz(); } }\n"
                    "(new A())->f();\n",
                    {"UndefinedMethod"}},
       }) {
    SCOPED_TRACE(c.php);
    std::string text;
    const std::string path = Write(c.php);
    EXPECT_EQ(PhpErrorLine(path, false, &text), 0) << text;
    for (const std::string& code : c.codes) {
      EXPECT_EQ(FindingLines(path, code), std::vector<int>{}) << code;
    }
  }
}

}  // namespace
