// PHP as the oracle of the hierarchy, signature, magic-method and readonly
// checks: each generated project holds one fault that PHP reports (php -l
// or a run), with the parent in the same file or in a required one, and the
// inspection must file the matching code at PHP's line; the fixed project
// runs cleanly (deprecations aside) and gives no such finding.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CommandRun {
  int status = 0;
  std::string out;  // stdout and stderr
};

CommandRun RunCommand(const std::string& command) {
  CommandRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  r.status = ::pclose(p);
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ClassChecksOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/phpq-class-oracle-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Write(const std::string& name, const std::string& code) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << code;
    return path;
  }

  // The line PHP names in its error, 0 when it ran cleanly; deprecations
  // are not errors.
  int PhpErrorLine(const std::string& path, bool compile_only) {
    const CommandRun r =
        RunCommand("XDEBUG_MODE=off php -n -d 'error_reporting=E_ALL & ~E_DEPRECATED' " +
                   std::string(compile_only ? "-l " : "") + Quote(path));
    std::smatch m;
    if (std::regex_search(r.out, m, std::regex(" on line ([0-9]+)")) ||
        std::regex_search(r.out, m, std::regex("\\.php:([0-9]+)"))) {
      return std::stoi(m[1]);
    }
    EXPECT_EQ(r.status, 0) << r.out;
    return 0;
  }

  std::vector<int> FindingLines(const std::string& path, const std::string& code) {
    const CommandRun r = RunCommand(Quote(PHPQ_DUMP) + " inspect --project=" + Quote(dir_) +
                                    " --php=8.2 " + Quote(path) + " 2>/dev/null");
    std::vector<int> lines;
    const std::regex finding("\"code\":\"" + code + "\".*\"start_line\":([0-9]+)");
    std::smatch m;
    size_t start = 0;
    while (start < r.out.size()) {
      size_t end = r.out.find('\n', start);
      if (end == std::string::npos) end = r.out.size();
      const std::string line = r.out.substr(start, end - start);
      if (std::regex_search(line, m, finding)) lines.push_back(std::stoi(m[1]));
      start = end + 1;
    }
    return lines;
  }

  std::string dir_;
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
      fs::remove(dir_ + "/b.php", ec);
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
