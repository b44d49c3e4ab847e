// Real code bases parse without a single syntax error at 8.2 and 8.5, and on
// deliberately broken copies the parser agrees with PHP's own linter on
// which files have errors. Reads the Debian PHP packages under
// /usr/share/php; skipped where they are not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "parse_helpers.h"

namespace phpq::parser {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = "/usr/share/php";

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  if (!fs::exists(kCorpus)) return files;
  for (auto it =
           fs::recursive_directory_iterator(kCorpus, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file() && it->path().extension() == ".php") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool HavePhp() { return std::system("php -v >/dev/null 2>&1") == 0; }

// Whether `php -l` finds an error in the file.
bool PhpRejects(const fs::path& file) {
  std::string quoted = "'";
  for (char c : file.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return std::system(("XDEBUG_MODE=off php -l " + quoted + " >/dev/null 2>&1").c_str()) != 0;
}

TEST(CorpusTest, EveryFileParsesWithoutSyntaxErrors) {
  const std::vector<fs::path> files = CorpusFiles();
  if (files.size() < 100) GTEST_SKIP() << "no PHP corpus under " << kCorpus;
  const bool have_php = HavePhp();
  testing::TestParser t;
  size_t parsed = 0;
  std::vector<std::string> failures, excluded;
  for (const fs::path& file : files) {
    const std::string text = testing::ReadFile(file.string());
    for (int version : {82, 85}) {
      t.Parse(text, version);
      ++parsed;
      if (t.errors.empty() && t.result == 0) continue;
      // A file PHP itself rejects is not held against the parser.
      if (have_php && PhpRejects(file)) {
        excluded.push_back(file.string());
        break;
      }
      failures.push_back(file.string() + " at " + std::to_string(version) + ": " +
                         (t.errors.empty() ? std::string("gave up") : t.errors[0].String()));
    }
  }
  EXPECT_GT(parsed, 2000u);
  std::printf("%zu files, %zu parses, %zu left out (php -l rejects them too)\n", files.size(),
              parsed, excluded.size());
  for (const std::string& f : excluded) std::printf("  left out: %s\n", f.c_str());
  std::string report;
  for (size_t i = 0; i < failures.size() && i < 30; ++i) report += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

// Broken copies: the last '}' dropped, or a stray ") ;" after the first ';'.
// Unchanged copies are in the set too, so agreement is tested both ways.
TEST(CorpusTest, LinterAgreesOnBrokenCopies) {
  if (!HavePhp()) GTEST_SKIP() << "php not installed";
  std::vector<fs::path> files = CorpusFiles();
  if (files.size() < 100) GTEST_SKIP() << "no PHP corpus under " << kCorpus;
  const fs::path dir = fs::temp_directory_path() / ("phpq-broken-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  testing::TestParser t;
  int checked = 0;
  const size_t step = files.size() / 25;
  for (size_t i = 0; i < files.size(); i += step) {
    const std::string text = testing::ReadFile(files[i].string());
    std::vector<std::string> copies = {text};
    if (size_t brace = text.rfind('}'); brace != std::string::npos)
      copies.push_back(text.substr(0, brace) + text.substr(brace + 1));
    if (size_t semi = text.find(';'); semi != std::string::npos)
      copies.push_back(text.substr(0, semi + 1) + ") ;" + text.substr(semi + 1));
    for (size_t k = 0; k < copies.size(); ++k) {
      const fs::path copy = dir / ("f" + std::to_string(i) + "_" + std::to_string(k) + ".php");
      std::ofstream(copy, std::ios::binary) << copies[k];
      t.Parse(copies[k], 82);
      const bool ours = !t.errors.empty();
      EXPECT_EQ(ours, PhpRejects(copy)) << files[i] << " copy " << k << "\n" << t.ErrorText();
      ++checked;
    }
  }
  fs::remove_all(dir);
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace phpq::parser
