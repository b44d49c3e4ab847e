// The tokenizer and printer over WordPress's scripts (its .js files that are
// not minified, and the inline scripts of its PHP files): the printed script
// holds the input's tokens, and printing it again gives it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/js/js_format.h"
#include "format/js/js_islands.h"
#include "format/js/js_printer.h"
#include "format/js/js_tokenizer.h"
#include "format/php/source_text.h"

namespace phpq::format::js {
namespace {

namespace fs = std::filesystem;

// Root of the installed WordPress tree that both tests walk. Where it does not exist they skip
// instead of failing.
constexpr const char* kRoot = "/usr/share/wordpress";

// Binary mode keeps the bytes as stored, line ends included. The stream is not tested after
// opening, so a file that cannot be read comes back as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error_code overloads keep the walk from throwing. A failing is_regular_file only passes over
// its entry, because increment sets ec anew. An error of the walk itself ends the loop, and the
// paths found so far are returned.
std::vector<std::string> FilesEndingWith(const char* suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(kRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string p = it->path().string();
    // "a.min.js" ends with ".js" too, so it needs its own exclusion. For the ".php" suffix that
    // last test changes nothing.
    if (it->is_regular_file(ec) && p.ends_with(suffix) && !p.ends_with(".min.js")) {
      out.push_back(p);
    }
  }
  // Directory order is unspecified. Sorting makes each run visit the files in the same order and
  // so report the same first examples.
  std::sort(out.begin(), out.end());
  return out;
}

// Script element contents of a PHP file that declare JavaScript, with or
// without PHP islands.
std::vector<std::string> InlineScripts(const std::string& text, bool with_islands = false) {
  std::vector<std::string> out;
  // A script element written inside PHP code (in a string) is none.
  const std::vector<php::PhpIsland> islands = php::WalkPhpIslands(text);
  // Tells whether an offset lies inside a PHP island. A negative close means the island has no end
  // and reaches to the end of the text.
  auto in_php = [&](size_t at) {
    for (const php::PhpIsland& i : islands) {
      if (static_cast<int64_t>(at) > i.open &&
          (i.close < 0 || static_cast<int64_t>(at) < i.close)) {
        return true;
      }
    }
    return false;
  };
  size_t pos = 0;
  while ((pos = text.find("<script", pos)) != std::string::npos) {
    const size_t tag_end = text.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::string tag = text.substr(pos, tag_end - pos);
    const size_t close = text.find("</script>", tag_end);
    if (close == std::string::npos) break;
    // A tag without a type attribute counts as JavaScript. One with type="text/template" holds
    // neither "javascript" nor "module" and is left out.
    const bool js = tag.find("type=") == std::string::npos ||
                    tag.find("javascript") != std::string::npos ||
                    tag.find("module") != std::string::npos;
    const std::string content = text.substr(tag_end + 1, close - tag_end - 1);
    // The two modes filter differently. With islands, an element that starts inside PHP code is
    // dropped and content holding "<?" is kept. Without them, any content holding "<?" is dropped
    // and in_php is never asked. Blank content, as in an element that only has a src, is dropped
    // in both.
    if (js && !(with_islands && in_php(pos)) &&
        (with_islands || content.find("<?") == std::string::npos) &&
        content.find_first_not_of(" \t\r\n") != std::string::npos) {
      out.push_back(content);
    }
    // The search goes on from the closing tag. "</script>" does not contain "<script", so the next
    // find moves past it and the loop ends.
    pos = close;
  }
  return out;
}

// Reduces a script to what printing must not change: the kind and text of each token other than
// blanks and line feeds. Two scripts that differ only in layout give equal lists.
std::vector<std::pair<JsTokenKind, std::string>> Significant(std::string_view text) {
  std::vector<JsToken> tokens;
  TokenizeJavaScript(text, {}, {}, tokens);
  std::vector<std::pair<JsTokenKind, std::string>> out;
  for (const JsToken& t : tokens) {
    if (t.Kind == KindWhitespace || t.Kind == KindNewline) continue;
    std::string s(t.Text);
    if (t.Kind == KindBlockComment || t.Kind == KindTemplate) {
      std::erase_if(s, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    }
    out.emplace_back(t.Kind, std::move(s));
  }
  return out;
}

// Runs only the tokenizer and the printer, without islands, at level 0 with a unit of four blanks.
std::string Print(std::string_view text, const FormatSettings& settings) {
  std::vector<JsToken> tokens;
  TokenizeJavaScript(text, {}, {}, tokens);
  return PrintJsTokens(tokens, 0, "    ", settings);
}

// Counts for one group of scripts. The examples hold at most five names, shared between both kinds
// of fault, so the counts can be higher than the names listed.
struct Tally {
  int scripts = 0, token_faults = 0, unstable = 0;
  std::vector<std::string> examples;
};

void Check(const std::string& name, const std::string& text, const FormatSettings& settings,
           Tally* tally) {
  ++tally->scripts;
  const std::string once = Print(text, settings);
  if (Significant(once) != Significant(text)) {
    ++tally->token_faults;
    if (tally->examples.size() < 5) tally->examples.push_back("tokens: " + name);
  }
  // The second printing is compared with the first, not with the input: the first may change the
  // layout, the second must not. This check does not depend on the token check, so one script can
  // count in both.
  if (Print(once, settings) != once) {
    ++tally->unstable;
    if (tally->examples.size() < 5) tally->examples.push_back("unstable: " + name);
  }
}

TEST(JsCorpusTest, WordPressScriptsKeepTheirTokensAndAreStable) {
  if (!fs::exists(kRoot)) GTEST_SKIP() << "no WordPress at " << kRoot;
  // The settings template, as requests get it, and a record with every
  // JavaScript switch unset.
  FormatSettings settings, unset;
// The field list applies PHPQ_X to each of its entries, so a switch added to that list is reset
// here without a change to this test.
#define PHPQ_X(key, field) unset.field.reset();
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  Tally files, inline_scripts;
  // All texts are read before the first check, so both settings records run over the same input.
  std::vector<std::pair<std::string, std::string>> scripts, inline_texts;
  for (const std::string& path : FilesEndingWith(".js")) scripts.emplace_back(path, ReadFile(path));
  for (const std::string& path : FilesEndingWith(".php")) {
    // Numbers the scripts InlineScripts returned for this file, not all its script elements:
    // "page.php#0" is the first one kept.
    int k = 0;
    for (std::string& s : InlineScripts(ReadFile(path))) {
      inline_texts.emplace_back(path + "#" + std::to_string(k++), std::move(s));
    }
  }
  for (const FormatSettings* s : {&settings, &unset}) {
    for (const auto& [name, text] : scripts) Check(name, text, *s, &files);
    for (const auto& [name, text] : inline_texts) Check(name, text, *s, &inline_scripts);
  }
  // Each script counts once per settings record.
  std::printf("js files: %d, token faults %d, unstable %d\n", files.scripts, files.token_faults,
              files.unstable);
  std::printf("inline scripts: %d, token faults %d, unstable %d\n", inline_scripts.scripts,
              inline_scripts.token_faults, inline_scripts.unstable);
  for (const auto& e : files.examples) std::printf("  %s\n", e.c_str());
  for (const auto& e : inline_scripts.examples) std::printf("  %s\n", e.c_str());
  // Without this floor a nearly empty tree would pass, since all fault counts would be zero. The
  // tally spans both settings records, so 51 files are enough: they count as 102.
  EXPECT_GT(files.scripts, 100);
  EXPECT_EQ(files.token_faults, 0);
  EXPECT_EQ(inline_scripts.token_faults, 0);
  EXPECT_EQ(files.unstable, 0);
  EXPECT_EQ(inline_scripts.unstable, 0);
}

// The formatter end to end, islands included: the script's tokens and the
// islands' lines (leading blanks aside) stay, and formatting again changes
// nothing; with the brace switches off and on.
struct Shape {
  std::vector<std::pair<JsTokenKind, std::string>> tokens;
  std::vector<std::string> island_lines;
};

// Cuts the islands out first, then describes script and islands apart, so a formatter that moves
// an island's lines sideways still gives an equal shape.
Shape ShapeOf(std::string_view text) {
  const CutScript cut = CutPhpIslands(text);
  Shape s{Significant(cut.script), {}};
  for (const php::CodeRegion& r : cut.regions) {
    size_t start = 0;
    for (;;) {
      // When no line feed is left, find gives npos and min turns it into the end of the text.
      // "a\n" thus gives the lines "a" and "", and an empty region gives one empty line.
      const size_t e = std::min(r.Text.find('\n', start), r.Text.size());
      std::string line = r.Text.substr(start, e - start);
      const size_t b = line.find_first_not_of(" \t");
      line = b == std::string::npos ? std::string() : line.substr(b);
      // A line of nothing but blanks and a carriage return counts as empty, so trimming it is no
      // difference.
      if (line.find_first_not_of(" \t\r") == std::string::npos) line.clear();
      s.island_lines.push_back(std::move(line));
      if (e >= r.Text.size()) break;
      start = e + 1;
    }
  }
  return s;
}

// Cuts and formats in one step, so that formatting a result again also finds its islands anew. The
// flag returned beside the text is dropped.
std::string FormatWhole(std::string_view text, const FormatSettings& settings) {
  const CutScript cut = CutPhpIslands(text);
  return FormatJavaScript(cut.script, 0, "    ", settings, cut.regions, cut.offsets).first;
}

void CheckWhole(const std::string& name, const std::string& text, const FormatSettings& settings,
                Tally* tally) {
  ++tally->scripts;
  const std::string once = FormatWhole(text, settings);
  const Shape a = ShapeOf(text), b = ShapeOf(once);
  if (a.tokens != b.tokens || a.island_lines != b.island_lines) {
    ++tally->token_faults;
    if (tally->examples.size() < 5) tally->examples.push_back("tokens: " + name);
  }
  if (FormatWhole(once, settings) != once) {
    ++tally->unstable;
    if (tally->examples.size() < 5) tally->examples.push_back("unstable: " + name);
  }
}

TEST(JsCorpusTest, WordPressScriptsThroughTheFormatterWithBothBraceSwitches) {
  if (!fs::exists(kRoot)) GTEST_SKIP() << "no WordPress at " << kRoot;
  FormatSettings off, on;
  on.JsPlaceOpenBraceOnNewLineForFunctions = true;
  on.JsPlaceOpenBraceOnNewLineForControlBlocks = true;
  std::vector<std::pair<std::string, std::string>> scripts, inline_texts;
  for (const std::string& path : FilesEndingWith(".js")) scripts.emplace_back(path, ReadFile(path));
  // Proves below that scripts with islands were really among the input. It is counted once while
  // reading, so both rounds print the same number.
  int with_islands = 0;
  for (const std::string& path : FilesEndingWith(".php")) {
    int k = 0;
    for (std::string& s : InlineScripts(ReadFile(path), true)) {
      if (s.find("<?") != std::string::npos) ++with_islands;
      inline_texts.emplace_back(path + "#" + std::to_string(k++), std::move(s));
    }
  }
  for (const FormatSettings* s : {&off, &on}) {
    // The tallies start anew for each settings record, so here the floor of 100 asks for at least
    // 101 files, unlike in the test above.
    Tally files, inline_scripts;
    for (const auto& [name, text] : scripts) CheckWhole(name, text, *s, &files);
    for (const auto& [name, text] : inline_texts) CheckWhole(name, text, *s, &inline_scripts);
    const char* which = s == &on ? "braces on" : "braces off";
    std::printf(
        "%s: js files %d (token faults %d, unstable %d); inline scripts %d, %d with "
        "islands (token faults %d, unstable %d)\n",
        which, files.scripts, files.token_faults, files.unstable, inline_scripts.scripts,
        with_islands, inline_scripts.token_faults, inline_scripts.unstable);
    for (const auto& e : files.examples) std::printf("  %s\n", e.c_str());
    for (const auto& e : inline_scripts.examples) std::printf("  %s\n", e.c_str());
    EXPECT_GT(files.scripts, 100);
    EXPECT_GT(with_islands, 0);
    EXPECT_EQ(files.token_faults, 0) << which;
    EXPECT_EQ(inline_scripts.token_faults, 0) << which;
    EXPECT_EQ(files.unstable, 0) << which;
    EXPECT_EQ(inline_scripts.unstable, 0) << which;
  }
}

}  // namespace
}  // namespace phpq::format::js
