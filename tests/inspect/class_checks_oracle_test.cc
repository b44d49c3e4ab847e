// PHP as the oracle of the hierarchy, signature, magic-method and readonly
// checks: each generated project holds one fault that PHP reports (php -l
// or a run), with the parent in the same file or in a required one, and the
// inspection must file the matching code at PHP's line; the fixed project
// runs cleanly (deprecations aside) and gives no such finding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "php_oracle.h"

namespace {

using namespace phpq::inspect::test;

class ClassChecksOracle : public OracleFolder {
 protected:
  // The line PHP names in its error, 0 when it ran cleanly; deprecations
  // are not errors.
  int PhpErrorLine(const std::string& path, bool compile_only) {
    const CommandRun r =
        RunCommand("XDEBUG_MODE=off php -n -d 'error_reporting=E_ALL & ~E_DEPRECATED' " +
                   std::string(compile_only ? "-l " : "") + Quote(path));
    const int line = ReportedLine(r.out);
    if (line == 0) {
      EXPECT_EQ(r.status, 0) << r.out;
    }
    return line;
  }

  // The lines at which the inspection files `code`.
  std::vector<int> FindingLines(const std::string& path, const std::string& code) {
    return InspectionLines(PHPQ_DUMP, "--php=8.2", path, code);
  }
};

struct Case {
  const char* code;
  const char* parent;  // declarations PHP loads first
  const char* faulty;  // the child; null: none to show
  const char* fixed;
};

// Runs each case with the parent in the same file and in a required file.
TEST_F(ClassChecksOracle, OneFaultEach) {
  const std::vector<Case> cases = {
      {"AbstractMethodNotImplemented", "interface I { function m(); }\n",
       "class C implements I {\n}\n", "class C implements I { function m() {} }\n"},
      {"AbstractMethodNotImplemented",
       "abstract class P { abstract function a(); abstract protected function b(); }\n",
       "\nclass C extends P { function a() {} }\n",
       "class C extends P { function a() {} protected function b() {} }\n"},
      // Types, counts, by-reference and defaults.
      {"MethodCompatibility", "class P { function m(int $a): string { return ''; } }\n",
       "class C extends P {\n  function m(string $a): string { return ''; } }\n",
       "class C extends P { function m(int|string $a, $b = 1): string { return ''; } }\n"},
      {"MethodCompatibility", "class P { function m(int $a): ?P { return null; } }\n",
       "class C extends P {\n  function m(int $a): int { return 1; } }\n",
       "class C extends P { function m(int $a): C { return $this; } }\n"},
      {"MethodCompatibility", "abstract class P { abstract function m(int $a, int $b); }\n",
       "class C extends P {\n  function m(int $a) {} }\n",
       "class C extends P { function m(int $a, int $b, ...$more) {} }\n"},
      {"MethodCompatibility", "class P { function m(int $a) {} }\n",
       "class C extends P {\n  function m(int $a, int $b) {} }\n",
       "class C extends P { function m(int $a, int $b = 0) {} }\n"},
      {"MethodCompatibility", "class P { function m(array &$a) {} }\n",
       "class C extends P {\n  function m(array $a) {} }\n",
       "class C extends P { function m(array &$a) {} }\n"},
      {"MethodCompatibility", "class P { function m(int $a = 1) {} }\n",
       "class C extends P {\n  function m(int $a) {} }\n",
       "class C extends P { function m(int $a = 2) {} }\n"},
      // A private parent method binds nothing.
      {"MethodCompatibility", "class P { private function m(int $a) {} }\n", nullptr,
       "class C extends P { function m(string $a, $b): int { return 1; } }\n"},
      // A tentative return type is deprecated only.
      {"MethodCompatibility", "", nullptr,
       "class It implements IteratorAggregate { function getIterator() { return new "
       "ArrayIterator([]); } }\n"
       "class Co implements Countable { function count() { return 0; } }\n"},
      {"MagicMethodSignature", "", "class C {\n  function __get(int $n) {} }\n",
       "class C { function __get(?string $n) {} function __set(string $n, int $v): void {} "
       "function __debugInfo(): ?array { return null; } function __isset(string|int $n): bool "
       "{ return false; } function __unserialize(iterable $d): void {} }\n"},
      {"MagicMethodSignature", "", "class C {\n  function __call(string $n, int $a) {} }\n",
       "class C { function __call($n, $a) {} }\n"},
      {"MagicMethodSignature", "",
       "class C {\n  function __debugInfo(): iterable { return []; } }\n",
       "class C { function __debugInfo(): array { return []; } }\n"},
      {"MagicMethodSignature", "", "class C {\n  function __toString(): int { return 1; } }\n",
       "class C { function __toString(): string { return ''; } }\n"},
      {"ReadonlyPropertyDecl", "", "class C {\n  public readonly $x; }\n",
       "class C { public readonly int $x; }\n"},
      {"ReadonlyPropertyDecl", "", "class C {\n  public readonly int $x = 1; }\n",
       "class C { public readonly int $x; function __construct() { $this->x = 1; } }\n"},
      {"ReadonlyPropertyDecl", "", "class C {\n  public static readonly int $x; }\n",
       "class C { public static int $x; }\n"},
      {"ReadonlyPropertyOutsideCtor", "",
       "class C { public readonly int $x;\n  function __construct() { $this->x = 1; }\n"
       "  function m() {\n    $this->x = 2; } }\n(new C)->m();\n",
       "class C { public readonly int $x;\n  function __construct() { $this->x = 1; } }\n"
       "new C;\n"},
  };
  for (const bool required : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.code) + (required ? " (parent required)" : "") + ":\n" + c.parent +
                   (c.faulty != nullptr ? c.faulty : ""));
      std::error_code ec;
      std::filesystem::remove(dir_ + "/b.php", ec);
      std::string head = "<?php\n";
      if (required && *c.parent != '\0') {
        Write("b.php", std::string("<?php\n") + c.parent);
        head += "require __DIR__ . '/b.php';\n";
      } else {
        head += c.parent;
      }
      if (c.faulty != nullptr) {
        const std::string faulty = Write("a.php", head + c.faulty);
        const int line = PhpErrorLine(faulty, false);
        ASSERT_GT(line, 0) << "PHP reports no fault";
        EXPECT_EQ(FindingLines(faulty, c.code), std::vector<int>{line});
      }
      SCOPED_TRACE(std::string("fixed:\n") + c.fixed);
      const std::string fixed = Write("a.php", head + c.fixed);
      EXPECT_EQ(PhpErrorLine(fixed, false), 0);
      EXPECT_EQ(FindingLines(fixed, c.code), std::vector<int>{});
    }
  }
}

}  // namespace
