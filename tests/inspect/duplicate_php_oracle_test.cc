// PHP as the oracle of the duplicate-definition check: each generated file
// defines a name twice where PHP rejects it at compile time (php -l), or
// stops or warns "already defined" when it runs, and the inspection files
// DuplicateDefinition at PHP's line. The files PHP runs without a word
// give no finding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "php_oracle.h"

namespace {

using namespace phpq::inspect::test;

class DuplicatePhpOracle : public OracleFolder {
 protected:
  CommandRun Php(const std::string& path, bool compile_only) {
    return RunCommand("XDEBUG_MODE=off php -n -d error_reporting=-1 " +
                      std::string(compile_only ? "-l " : "") + Quote(path));
  }
  std::vector<int> FindingLines(const std::string& path) {
    return InspectionLines(PHPQ_DUMP, "--level=max --php=8.2", path, "DuplicateDefinition");
  }
};

struct Rejected {
  bool compile_only;    // php -l rejects it; otherwise running it stops or warns
  const char* message;  // a piece of PHP's report
  const char* code;
};

TEST_F(DuplicatePhpOracle, PhpReportsTheSecondDefinition) {
  for (const Rejected& c : {
           Rejected{true, "Cannot redeclare", "<?php\nfunction f() {}\n\nfunction F() {}\n"},
           Rejected{false, "Cannot declare interface", "<?php\nclass Foo {}\n\ninterface foo {}\n"},
           Rejected{true, "Cannot redeclare",
                    "<?php\nclass A {\n function run() {}\n function Run() {}\n}\n"},
           Rejected{true, "Cannot redefine class constant",
                    "<?php\nclass A {\n const C = 1;\n const C = 2;\n}\n"},
           Rejected{true, "Cannot redeclare", "<?php\nclass A {\n public $x;\n private $x;\n}\n"},
           Rejected{true, "Cannot redeclare",
                    "<?php\nclass A {\n private $x;\n function __construct(public $x) {}\n}\n"},
           Rejected{false, "Constant X already defined",
                    "<?php\ndefine('X', 1);\ndefine('X', 2);\n"},
           Rejected{false, "Constant X already defined",
                    "<?php\nconst X = 1;\n\ndefine('X', 2);\n"},
       }) {
    const std::string path = Write("a.php", c.code);
    const CommandRun r = Php(path, c.compile_only);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.code << r.out;
    const int line = ReportedLine(r.out);
    EXPECT_GT(line, 0) << r.out;
    EXPECT_EQ(FindingLines(path), std::vector<int>{line}) << c.code;
  }
}

TEST_F(DuplicatePhpOracle, PhpRunsBothApartWithoutAWord) {
  for (const char* code : {
           "<?php\nif (PHP_INT_SIZE > 0) { function f() {} } else { function f() {} }\n",
           "<?php\nswitch (1) {\ncase 1: function f() {} break;\ncase 2: function f() {} "
           "break;\n}\n",
           "<?php\nif (!defined('X')) { define('X', 1); }\nif (!defined('X')) { define('X', 2); "
           "}\n",
           "<?php\ndefine('X', 1);\nif (!defined('X')) define('X', 2);\n",
           "<?php\nnamespace A { function f() {} }\nnamespace B { function f() {} }\n",
           "<?php\nclass A { const C = 1; const c = 2; }\n",
       }) {
    const std::string path = Write("a.php", code);
    const CommandRun r = Php(path, false);
    EXPECT_EQ(r.status, 0) << code << r.out;
    EXPECT_EQ(r.out, "") << code;
    EXPECT_EQ(FindingLines(path), std::vector<int>{}) << code;
  }
}

}  // namespace
