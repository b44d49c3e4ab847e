// The control-flow printers over real code, HTML formatting off: every PHP
// file of WordPress, Symfony and Composer formatted with the defaults, with
// all five syntax options "force-alternative", and that output again with
// all five "force-braces". Each output parses, keeps the source's statement
// structure, formats to itself under its options, and holds PHP's tokens of
// the source apart from white space and the statement syntax's own tokens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core_format.h"
#include "php_corpus.h"
#include "statement_shape.h"

#ifndef PHPQ_FORMAT_ORACLE
#error "PHPQ_FORMAT_ORACLE names the PHP script"
#endif

namespace phpq::format::php {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text, which
// for the verdicts ends in the size check failing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the text is on disk before PHP is started.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The value is set after normalising, which therefore cannot change it; a null value leaves the
// defaults.
FormatOptions WithSyntax(const char* value) {
  FormatOptions o;
  NormalizeFormatOptions(o);
  if (value != nullptr) {
    o.ifSyntax = o.foreachSyntax = o.forSyntax = o.whileSyntax = o.switchSyntax = value;
  }
  return o;
}

// The shape is that of the input's tree, not of the printed text. To get the shape of an output,
// format that output again.
struct Printed {
  bool parsed = false;
  std::string text;
  std::string shape;
};

// On a syntax error all fields keep their defaults, so callers check parsed before they use the
// text.
Printed Format(std::string_view input, const FormatOptions& options) {
  // The state holds a pointer to these settings, and a static object outlives each state made
  // here.
  static const FormatSettings html_off = [] {
    FormatSettings s;
    s.HtmlEnabled = false;
    return s;
  }();
  const std::string text = NormalizedLineBreaks(input);
  auto parsed = phpq::test::ParseForTest(text);
  Printed out;
  if (!parsed->errors.empty()) return out;
  out.shape = phpq::test::StatementShape(parsed->root);
  const std::string& source = *parsed->text;
  FormatState state = NewFormatState(source, "    ", options);
  state.Settings = &html_off;
  FormatRoot(state, source, parsed->root);
  out.text = FinalPass(state);
  out.parsed = true;
  return out;
}

TEST(ControlFlowCorpusTest, SyntaxRoundTripsKeepStatementsAndTokens) {
  if (std::system("XDEBUG_MODE=off php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no php";
  const std::vector<std::string> paths = phpq::test::SortedPhpFiles(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";

  struct Run {
    const char* name;
    FormatOptions options;
    size_t unstable = 0, reshaped = 0;
  };
  // The order matters: the loops below reach the runs by index, 1 being the alternative syntax and
  // 2 the braces made from its output.
  Run runs[] = {{"defaults", WithSyntax(nullptr)},
                {"force-alternative", WithSyntax("force-alternative")},
                {"force-braces", WithSyntax("force-braces")}};

  // The process id keeps test processes running side by side out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("phpq-ctrl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string list = (dir / "list").string(), out = (dir / "out").string();
  size_t unparsed = 0, files = 0;
  std::vector<std::pair<size_t, int>> pairs;  // (path index, run)
  {
    // The block ends the list's stream, which writes out its buffer before PHP reads the file.
    std::ofstream l(list);
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string text = ReadFile(paths[i]);
      const Printed source = Format(text, runs[0].options);
      if (!source.parsed) {
        ++unparsed;
        continue;
      }
      ++files;
      const std::string in_path = (dir / (std::to_string(i) + ".in.php")).string();
      // PHP gets the source with the same line breaks Format worked on, so that line endings
      // cannot count as a difference.
      WriteFile(in_path, NormalizedLineBreaks(text));
      const Printed alternative = Format(text, runs[1].options);
      for (int r = 0; r < 3; ++r) {
        // The braces run reads the alternative run's output.
        const Printed& first = r == 0   ? source
                               : r == 1 ? alternative
                                        : Format(alternative.text, runs[2].options);
        // One more pass answers three questions: whether the output parses, which statements it
        // has, and whether it formats to itself.
        const Printed again = Format(first.text, runs[r].options);
        if (!again.parsed || again.shape != source.shape) {
          if (++runs[r].reshaped <= 3) {
            ADD_FAILURE() << paths[i] << " (" << runs[r].name << ") changes its statements:\n"
                          << first.text.substr(0, 3000);
          }
          // An output with other statements is not handed to PHP, so the verdicts can number fewer
          // than three per file.
          continue;
        }
        // Unstable output is counted but still goes on to the token check. Every case is counted,
        // the first three are printed.
        if (again.text != first.text && ++runs[r].unstable <= 3) {
          ADD_FAILURE() << paths[i] << " (" << runs[r].name << ") does not format to itself:\n"
                        << first.text.substr(0, 3000) << "\n-- again:\n"
                        << again.text.substr(0, 3000);
        }
        const std::string out_path =
            (dir / (std::to_string(i) + "." + std::to_string(r) + ".out.php")).string();
        WriteFile(out_path, first.text);
        l << in_path << '\n' << out_path << '\n';
        // The position in pairs is the number PHP's verdict refers to, so this has to stay in step
        // with the two lines written to the list.
        pairs.emplace_back(i, r);
      }
    }
  }
  // With short tags off, PHP treats a bare "<?" as markup and not as an opening tag.
  const std::string command = std::string("XDEBUG_MODE=off php -d short_open_tag=0 ") +
                              "-d memory_limit=1G '" + PHPQ_FORMAT_ORACLE + "' '" + list +
                              "' syntax > '" + out + "'";
  // A failure returns from the test here, before the directory is removed, so the list and outputs
  // stay on disk.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::map<size_t, std::string> verdicts;
  {
    std::istringstream in(ReadFile(out));
    size_t current = 0;
    for (std::string line; std::getline(in, line);) {
      // A "== 12" line names the pair for the lines after it. If several follow, the last one
      // stands as the verdict.
      if (line.rfind("== ", 0) == 0) {
        current = std::stoul(line.substr(3));
      } else {
        verdicts[current] = line;
      }
    }
  }
  std::filesystem::remove_all(dir);
  // A pair without a verdict must not pass for a good one.
  ASSERT_EQ(verdicts.size(), pairs.size());
  size_t ok[3] = {}, skipped[3] = {}, failed[3] = {};
  for (const auto& [k, verdict] : verdicts) {
    const auto [path, r] = pairs[k];
    if (verdict == "ok") {
      ++ok[r];
    } else if (verdict == "skip") {
      ++skipped[r];
    } else if (++failed[r] <= 5) {
      ADD_FAILURE() << paths[path] << " (" << runs[r].name << "): " << verdict;
    }
  }
  for (int r = 0; r < 3; ++r) {
    // Skipped pairs and files that did not parse are reported below but fail nothing.
    EXPECT_EQ(failed[r], 0u) << runs[r].name;
    EXPECT_EQ(runs[r].unstable, 0u) << runs[r].name;
    EXPECT_EQ(runs[r].reshaped, 0u) << runs[r].name;
    std::printf(
        "control flow (%s): %zu files, %zu kept PHP's tokens, %zu not accepted by PHP as input, "
        "%zu failed, %zu not formatting to themselves, %zu with other statements\n",
        runs[r].name, files, ok[r], skipped[r], failed[r], runs[r].unstable, runs[r].reshaped);
  }
  std::printf("control flow: %zu files with syntax errors of ours\n", unparsed);
}

}  // namespace
}  // namespace phpq::format::php
