// The formatter's tag scanner against PHP's own tokenizer: on every PHP file
// of WordPress, Symfony and Composer whose tags the scanner follows, the
// islands it finds are PHP's opening and closing tags.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "format/php/source_text.h"
#include "php_corpus.h"

#ifndef PHPQ_ISLANDS_ORACLE
#error "PHPQ_ISLANDS_ORACLE names the PHP script"
#endif

namespace phpq::format::php {
namespace {

// Binary mode keeps the bytes as they are, so offsets agree with what PHP reads. A file that
// cannot be opened gives an empty string and no error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(IslandsCorpusTest, TagsAreThoseOfPhpsTokenizer) {
  if (std::system("XDEBUG_MODE=off php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no php";
  const std::vector<std::string> paths = test::SortedPhpFiles(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";

  // The process id keeps runs that go on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("phpq-islands-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string list = (dir / "list").string(), out = (dir / "out").string();
  {
    // The block closes the stream, so the whole list is on disk before PHP is started to read it.
    std::ofstream l(list);
    for (const std::string& p : paths) l << p << '\n';
  }
  // Short tags are switched off so that PHP does not take a bare "<?" for an opening tag, whatever
  // its configuration says.
  const std::string command =
      std::string("XDEBUG_MODE=off php -d short_open_tag=0 -d memory_limit=1G '") +
      PHPQ_ISLANDS_ORACLE + "' '" + list + "' > '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // PHP's islands of each file, by its index in the list.
  std::map<size_t, std::string> want;
  std::map<size_t, bool> skipped;
  {
    std::istringstream in(ReadFile(out));
    size_t current = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("== ", 0) == 0) {
        current = std::stoul(line.substr(3));
        // The bare lookup creates the entry, so a file without any islands is still counted when
        // the number of entries is compared with the number of paths.
        want[current];
      } else if (line == "skip") {
        skipped[current] = true;
      } else {
        want[current] += line + "\n";
      }
    }
  }
  std::filesystem::remove_all(dir);
  // Files are matched by index alone, so there has to be one entry for each path. A script that
  // stopped early or printed nothing fails here and not as a long run of differences.
  ASSERT_EQ(want.size(), paths.size());

  size_t compared = 0, differing = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (skipped[i]) continue;
    const std::string text = ReadFile(paths[i]);
    std::string got;
    for (const PhpIsland& island : WalkPhpIslands(text)) got += PhpIslandJson(island) + "\n";
    ++compared;
    if (got != want[i]) {
      ++differing;
      // Only the first ten differences are printed in full, but all of them are counted for the
      // check at the end.
      if (differing <= 10)
        ADD_FAILURE() << paths[i] << "\nPHP:\n" << want[i] << "scanner:\n" << got;
    }
  }
  EXPECT_EQ(differing, 0u);
  std::printf(
      "php-islands: %zu files equal to PHP's tags, %zu skipped (heredoc, nowdoc, "
      "backticks or __halt_compiler)\n",
      compared - differing, paths.size() - compared);
}

}  // namespace
}  // namespace phpq::format::php
