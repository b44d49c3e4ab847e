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

#include "format/js/js_printer.h"
#include "format/js/js_tokenizer.h"

namespace phpq::format::js {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRoot = "/usr/share/wordpress";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesEndingWith(const char* suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(kRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string p = it->path().string();
    if (it->is_regular_file(ec) && p.ends_with(suffix) && !p.ends_with(".min.js")) {
      out.push_back(p);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Script element contents of a PHP file that declare JavaScript and hold no
// PHP island (islands are the next stage's).
std::vector<std::string> InlineScripts(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = text.find("<script", pos)) != std::string::npos) {
    const size_t tag_end = text.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::string tag = text.substr(pos, tag_end - pos);
    const size_t close = text.find("</script>", tag_end);
    if (close == std::string::npos) break;
    const bool js = tag.find("type=") == std::string::npos ||
                    tag.find("javascript") != std::string::npos ||
                    tag.find("module") != std::string::npos;
    const std::string content = text.substr(tag_end + 1, close - tag_end - 1);
    if (js && content.find("<?") == std::string::npos &&
        content.find_first_not_of(" \t\r\n") != std::string::npos) {
      out.push_back(content);
    }
    pos = close;
  }
  return out;
}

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

std::string Print(std::string_view text, const FormatSettings& settings) {
  std::vector<JsToken> tokens;
  TokenizeJavaScript(text, {}, {}, tokens);
  return PrintJsTokens(tokens, 0, "    ", settings);
}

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
#define PHPQ_X(key, field) unset.field.reset();
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  Tally files, inline_scripts;
  std::vector<std::pair<std::string, std::string>> scripts, inline_texts;
  for (const std::string& path : FilesEndingWith(".js")) scripts.emplace_back(path, ReadFile(path));
  for (const std::string& path : FilesEndingWith(".php")) {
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
  EXPECT_GT(files.scripts, 100);
  EXPECT_EQ(files.token_faults, 0);
  EXPECT_EQ(inline_scripts.token_faults, 0);
  EXPECT_EQ(files.unstable, 0);
  EXPECT_EQ(inline_scripts.unstable, 0);
}

}  // namespace
}  // namespace phpq::format::js
