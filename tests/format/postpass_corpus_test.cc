// The post-pass over real code bases, with the literal regions the lexer
// gives: everything off changes nothing, and each switch alone changes only
// white space (and, for the "//" rule, blanks after a leading "//").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/postpass/lexer_regions.h"
#include "format/postpass/post_pass.h"
#include "lexer/lexer.h"

namespace phpq::format {
namespace {

namespace fs = std::filesystem;

// Token kinds and bytes; comments without their white space.
std::vector<std::pair<lexer::ID, std::string>> TokenStream(std::string_view text) {
  std::vector<std::pair<lexer::ID, std::string>> out;
  // Blanks, tabs and line breaks are dropped so that "//x" and "// x" compare equal, as do block
  // comments whose inner lines moved.
  auto squeeze = [](std::string_view v) {
    std::string s;
    for (char c : v) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    }
    return s;
  };
  lexer::Lexer lx;
  // Lexer errors are ignored here; a file with errors is still compared, since its text before and
  // after the pass is read the same way.
  lx.Reset(text, 0, false, false, [](const lexer::ParseError&) {});
  for (;;) {
    const lexer::Token* t = lx.Lex();
    // Free-floating tokens hang on the token that follows them, so they go out before it.
    for (const lexer::Token* ff : t->FreeFloating) {
      const bool comment = ff->ID == lexer::T_COMMENT || ff->ID == lexer::T_DOC_COMMENT;
      out.emplace_back(ff->ID, comment ? squeeze(ff->Value) : std::string(ff->Value));
    }
    out.emplace_back(t->ID, std::string(t->Value));
    // ID 0 ends the text. It is tested only after the push, so comments that hang on the end token
    // are compared too.
    if (t->ID == 0) break;
  }
  return out;
}

bool PhpLintClean(const std::string& text) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const fs::path tmp =
      fs::temp_directory_path() / ("phpq-postpass-lint-" + std::to_string(::getpid()) + ".php");
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before php
  // reads them.
  std::ofstream(tmp, std::ios::binary) << text;
  // "-n" ignores php.ini and "-l" only checks the syntax; the code is never run.
  const std::string cmd = "php -n -l '" + tmp.string() + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  fs::remove(tmp);
  return rc == 0;
}

// One run of the pass: at most one align switch on, plus the two layout values.
struct Config {
  const char* name;
  int align;  // index into the align switches, -1 for none
  const char* slash;
  const char* blank;
};

TEST(PostPassCorpusTest, OnlyWhiteSpaceChanges) {
  const char* bases[] = {"/usr/share/wordpress", "/usr/share/php/Symfony"};
  const Config configs[] = {
      {"alignConsecutiveInlineComments", 0, "preserve", "preserve"},
      {"alignVariableAssignments", 1, "preserve", "preserve"},
      {"alignArrayArrows", 2, "preserve", "preserve"},
      {"alignMatchArrows", 3, "preserve", "preserve"},
      {"alignPropertyHooks", 4, "preserve", "preserve"},
      {"alignCSSDeclarations", 5, "preserve", "preserve"},
      {"alignJSObjectProperties", 6, "preserve", "preserve"},
      {"alignJSVariableAssignments", 7, "preserve", "preserve"},
      {"spaceAfterDoubleSlash always", -1, "always", "preserve"},
      {"spaceAfterDoubleSlash never", -1, "never", "preserve"},
      {"maxConsecutiveBlankLines 1", -1, "preserve", "1"},
      // At 0 the step still keeps inline HTML and a closing tag's line end.
      {"maxConsecutiveBlankLines 0", -1, "preserve", "0"},
  };
  const bool have_php = std::system("php -v >/dev/null 2>&1") == 0;
  std::vector<int> changed(std::size(configs)), linted(std::size(configs));
  int files = 0;
  for (const char* base : bases) {
    if (!fs::is_directory(base)) continue;
    std::error_code ec;
    // With increment(ec) an unreadable directory does not throw; it ends the walk of this base,
    // and the files seen so far still count.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      ++files;
      const FormatRegionList regions = LexerLiteralRegions(text, 0);
      FormatSettingsValues off;
      // AlignSwitches gives pointers into the settings passed to it, so this loop clears `off`
      // itself, whatever the defaults are.
      for (bool* b : AlignSwitches(off)) *b = false;
      FormatOptions keep;
      keep.spaceAfterDoubleSlash = keep.maxConsecutiveBlankLines = "preserve";
      // This baseline must hold first: only then does a difference below come from the one switch
      // under test.
      ASSERT_EQ(ApplyPostPass(text, off, keep, regions), text) << it->path();
      const auto tokens = TokenStream(text);
      for (size_t c = 0; c < std::size(configs); ++c) {
        FormatSettingsValues s = off;
        // The pointers must come from the copy `s`; taken from `off` they would leave the switch
        // on for later rows.
        if (configs[c].align >= 0) *AlignSwitches(s)[configs[c].align] = true;
        FormatOptions layout;
        layout.spaceAfterDoubleSlash = configs[c].slash;
        layout.maxConsecutiveBlankLines = configs[c].blank;
        const std::string out = ApplyPostPass(text, s, layout, regions);
        if (out == text) continue;
        ++changed[c];
        ASSERT_EQ(TokenStream(out), tokens) << configs[c].name << ": " << it->path();
        // A few changed files per switch through PHP itself.
        if (have_php && linted[c] < 3 && PhpLintClean(text)) {
          // Counted only when the source itself passes, so a file this PHP rejects neither uses up
          // one of the three places nor fails the test. Twelve rows check at most 36 outputs.
          ++linted[c];
          EXPECT_TRUE(PhpLintClean(out)) << configs[c].name << ": " << it->path();
        }
      }
    }
  }
  // Without a corpus nothing was compared, so the test reports a skip and not a pass.
  if (files == 0) GTEST_SKIP() << "no corpus installed";
  for (size_t c = 0; c < std::size(configs); ++c) {
    std::printf("%s: %d of %d files changed\n", configs[c].name, changed[c], files);
  }
}

}  // namespace
}  // namespace phpq::format
