#pragma once

// The harness of the tests that take PHP as the oracle of the inspections:
// files written to a folder of their own, PHP's verdict on one, and the
// lines at which `phpq-dump inspect` files a code.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::inspect::test {

struct CommandRun {
  int status = 0;
  std::string out;  // stdout and stderr
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  r.status = ::pclose(p);
  return r;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The number that follows `marker` in `text` (its first such place), or -1.
inline int NumberAfter(std::string_view text, std::string_view marker) {
  for (size_t at = text.find(marker); at != std::string_view::npos;
       at = text.find(marker, at + 1)) {
    size_t i = at + marker.size();
    int value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i++] - '0');
      digits = true;
    }
    if (digits) return value;
  }
  return -1;
}

// The line PHP names in its report (" on line N", or "FILE.php:N" in a
// stack trace); 0 when it names none.
inline int ReportedLine(std::string_view out) {
  if (int line = NumberAfter(out, " on line "); line >= 0) return line;
  if (int line = NumberAfter(out, ".php:"); line >= 0) return line;
  return 0;
}

// The start lines of the findings of `code` in `phpq-dump inspect` output.
inline std::vector<int> FindingLinesIn(std::string_view out, const std::string& code) {
  const std::string want = "\"code\":\"" + code + "\"";
  std::vector<int> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    const std::string_view line = out.substr(start, end - start);
    if (line.find(want) != std::string_view::npos) {
      if (int n = NumberAfter(line, "\"start_line\":"); n >= 0) lines.push_back(n);
    }
    start = end + 1;
  }
  return lines;
}

// A fixture with a folder of its own for the files of each case.
class OracleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/phpq-oracle-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Write(const std::string& name, const std::string& code) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << code;
    return path;
  }

  // The lines at which `phpq-dump inspect --project=<folder> ARGS FILE` files
  // `code`.
  std::vector<int> InspectionLines(const std::string& dump, const std::string& args,
                                   const std::string& path, const std::string& code) {
    const CommandRun r = RunCommand(Quote(dump) + " inspect --project=" + Quote(dir_) + " " + args +
                                    " " + Quote(path) + " 2>/dev/null");
    return FindingLinesIn(r.out, code);
  }

  std::string dir_;
};

// One PHP fault per case: PHP reports `message` at a line of `faulty` (when
// compiling alone if `compile_only`), the inspection files `code` at that
// line, and neither reports anything in `fixed`.
struct FaultCase {
  const char* code;
  bool compile_only;
  const char* message;
  const char* faulty;
  const char* fixed;
};

// Runs PHP 8.2 (without Xdebug) and `phpq-dump inspect` (PHPQ_DUMP) on the
// files of a case.
class PhpFaultOracle : public OracleFolder {
 protected:
  std::string Write(const std::string& code) { return OracleFolder::Write("a.php", code); }

  CommandRun Php(const std::string& path, bool compile_only) {
    return RunCommand("XDEBUG_MODE=off php -n -d error_reporting=-1 " +
                      std::string(compile_only ? "-l " : "") + Quote(path));
  }

  // The line PHP names in its error or warning, 0 when it ran cleanly.
  int PhpErrorLine(const std::string& path, bool compile_only, std::string* text) {
    const CommandRun r = Php(path, compile_only);
    *text = r.out;
    const int line = ReportedLine(r.out);
    if (line == 0) {
      EXPECT_EQ(r.status, 0) << r.out;
    }
    return line;
  }

#ifdef PHPQ_DUMP
  // The lines at which the inspection files `code`.
  std::vector<int> FindingLines(const std::string& path, const std::string& code) {
    return InspectionLines(PHPQ_DUMP, "--level=max --php=8.2", path, code);
  }

  void ExpectPhpAgrees(const FaultCase& c) {
    SCOPED_TRACE(std::string(c.code) + ":\n" + c.faulty);
    std::string text;
    const std::string faulty = Write(c.faulty);
    const int line = PhpErrorLine(faulty, c.compile_only, &text);
    ASSERT_GT(line, 0) << "PHP reports no fault";
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(FindingLines(faulty, c.code), std::vector<int>{line});
    SCOPED_TRACE(std::string("fixed:\n") + c.fixed);
    const std::string fixed = Write(c.fixed);
    EXPECT_EQ(PhpErrorLine(fixed, c.compile_only, &text), 0) << text;
    EXPECT_EQ(FindingLines(fixed, c.code), std::vector<int>{});
  }
#endif
};

}  // namespace phpq::inspect::test
