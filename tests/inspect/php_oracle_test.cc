// PHP as the oracle: each generated file holds one fault that PHP reports
// (php -l for compile errors, a run for the rest), and the inspection of
// the file in its project must file the matching code at PHP's line; the
// file without the fault makes PHP run cleanly and gives no such finding.
#include "php_oracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace phpq::inspect::test;

class PhpOracle : public OracleFolder {
 protected:
  std::string Write(const std::string& code) { return OracleFolder::Write("a.php", code); }

  // The line PHP names in its error, 0 when it ran cleanly.
  int PhpErrorLine(const std::string& path, bool compile_only) {
    const CommandRun r = RunCommand("XDEBUG_MODE=off php -n " +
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
  const char* code;    // the finding
  bool compile_only;   // php -l reports it
  const char* faulty;  // PHP reports the fault; null: none to show
  const char* fixed;   // PHP runs cleanly
};

TEST_F(PhpOracle, OneFaultEach) {
  for (const Case& c : {
           Case{"UndefinedFunction", false, "<?php\n\nnope();\n",
                "<?php\nfunction nope() {}\nnope();\n"},
           Case{"UndefinedFunction", false, "<?php\nnamespace App;\n\nnope();\n",
                "<?php\nnamespace App;\nfunction nope() {}\nnope();\nstrlen('x');\n"},
           Case{"UndefinedClass", false, "<?php\n$a = 1;\nnew Nope();\n",
                "<?php\nclass Nope {}\nnew Nope();\n"},
           Case{"UndefinedClass", false, "<?php\nnamespace App;\nuse Lib\\Gone;\n\nnew Gone();\n",
                "<?php\nnamespace App;\nclass Here {}\nnew Here();\nnew \\ArrayObject();\n"},
           Case{"UndefinedConstant", false, "<?php\n\necho NOPE;\n",
                "<?php\nconst NOPE = 1;\necho NOPE, PHP_EOL;\n"},
           Case{"UseAliasConflict", true, "<?php\nuse A\\Foo;\nuse B\\Foo;\n",
                "<?php\nuse A\\Foo;\nuse B\\Bar;\n"},
           // Another case of the same alias and a group import conflict too.
           Case{"UseAliasConflict", true, "<?php\nuse A\\Foo;\n\nuse a\\foo;\n",
                "<?php\nuse A\\Foo;\nuse A\\Bar;\n"},
           Case{"UseAliasConflict", true, "<?php\n\nuse B\\{Bar, C\\Bar};\n",
                "<?php\nuse B\\{Bar, C\\Baz};\n"},
           Case{"GotoLabelUndefined", true, "<?php\n\ngoto end;\n", "<?php\ngoto end;\nend:\n"},
           // A label of another function is none of this one.
           Case{"GotoLabelUndefined", true,
                "<?php\nfunction f() {\n  goto a;\n}\nfunction g() { a: }\n",
                "<?php\nfunction f() {\n  goto a;\n  a:\n}\nfunction g() { a: }\n"},
           Case{"GotoCrossesBoundary", true, "<?php\n\ngoto in;\nwhile (0) { in: }\n",
                "<?php\nwhile (0) { goto in; in: }\nfunction f() { goto in; in: }\n"},
           Case{"ReservedClassName", true, "<?php\n\nclass Int {}\n", "<?php\nclass Int2 {}\n"},
           Case{"ReservedClassName", true, "<?php\n\ninterface Mixed {}\n",
                "<?php\nclass Resource {}\nclass Numeric {}\n"},
           // PHP 8.2 takes these names: no fault to show.
           Case{"ReservedFunctionName", true, nullptr,
                "<?php\nfunction enum() {}\nfunction readonly() {}\n"},
       }) {
    SCOPED_TRACE(std::string(c.code) + ":\n" + (c.faulty != nullptr ? c.faulty : ""));
    if (c.faulty != nullptr) {
      const std::string faulty = Write(c.faulty);
      const int line = PhpErrorLine(faulty, c.compile_only);
      ASSERT_GT(line, 0) << "PHP reports no fault";
      EXPECT_EQ(FindingLines(faulty, c.code), std::vector<int>{line});
    }
    SCOPED_TRACE(std::string("fixed:\n") + c.fixed);
    const std::string fixed = Write(c.fixed);
    EXPECT_EQ(PhpErrorLine(fixed, c.compile_only), 0);
    EXPECT_EQ(FindingLines(fixed, c.code), std::vector<int>{});
  }
}

}  // namespace
