/*
 * Checks how the settings for one document are put together from the editor's request, the stored
 * configuration, `.editorconfig` files and the project. The fixture writes a small project into a
 * temporary directory, and the tests change one source at a time, then call `Build` and read the
 * merged result. Configuration and project answers live in the fixture, so they carry over from
 * one `Build` to the next within a test, while the `.editorconfig` cache does not. Much of what is
 * checked is precedence: which source wins when two of them speak.
 */
#include "format/formatconfig/document_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "format/formatconfig/format_blocks.h"

namespace phpq::format {
namespace {

namespace fs = std::filesystem;

// Gives the same answers for any path. An unset `short_tags` means the project has no opinion, so
// the store's flag decides.
class FakeProjects : public FormatProjects {
 public:
  std::optional<bool> short_tags;
  std::string root;
  std::optional<bool> ProjectShortOpenTags(std::string_view) override { return short_tags; }
  std::string ProjectRootFor(std::string_view) override { return root; }
};

class DocumentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's files.
    // Leftovers of an aborted run are removed before the directory is made.
    dir_ = fs::temp_directory_path() /
           ("phpq-ds-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "w");
    // A root file with no sections keeps files above the test tree out.
    EditorConfig("root = true\n");
    doc_ = (dir_ / "w" / "a.php").string();
    std::ofstream(doc_) << "<?php\n";
    // Must equal the folder key in the JSON of the tests below, since folder blocks are found by
    // this root.
    projects_.root = (dir_ / "w").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void EditorConfig(const std::string& text) {
    // Opening the stream empties the file, so a call replaces the earlier content rather than
    // adding to it.
    std::ofstream(dir_ / "w" / ".editorconfig", std::ios::binary) << text;
  }
  void Configure(const std::string& json) {
    auto config = ParseFormattingConfig(json);
    // A failed parse ends only this helper, not the calling test, and leaves the store as it was.
    ASSERT_TRUE(config) << config.error().message;
    store_.StoreFormattingConfig(*config);
  }
  DocumentFormatSettings Build(int64_t tab_size, bool spaces) {
    EditorConfigCache cache;  // fresh: files are rewritten within one second
    FormatContext context{&store_, &cache, &projects_};
    return BuildFormatSettings(context, doc_, tab_size, spaces);
  }
  // The root is read when this is called and goes into the JSON without escaping, so it must hold
  // no quotes or backslashes.
  std::string Folder(const std::string& body) {
    return R"({"formattingByWorkspaceFolder":{")" + projects_.root + R"(":)" + body + "}}";
  }

  fs::path dir_;
  std::string doc_;
  FormattingStore store_;
  FakeProjects projects_;
};

TEST_F(DocumentSettingsTest, RequestIndentationThenEditorConfig) {
  auto r = Build(2, false);
  EXPECT_EQ(r.settings->IndentSize, 2);
  EXPECT_EQ(r.settings->TabWidth, 2);
  EXPECT_FALSE(r.settings->InsertSpaces);
  EXPECT_EQ(*r.layout, ServerDefaultFormatOptions());
  EXPECT_EQ(r.layout->shortArraySyntax, "preserve");
  EXPECT_TRUE(r.layout->functionKeepBraceWithClosingParen);

  // The request still asks for tabs of width 2, but the file's values win, and its indent size
  // sets the tab width as well.
  EditorConfig("root = true\n[*.php]\nindent_style = space\nindent_size = 4\n");
  auto e = Build(2, false);
  EXPECT_TRUE(e.settings->InsertSpaces);
  EXPECT_EQ(e.settings->IndentSize, 4);
  EXPECT_EQ(e.settings->TabWidth, 4);

  auto zero = Build(0, true);
  EXPECT_EQ(zero.settings->IndentSize, 4);
}

TEST_F(DocumentSettingsTest, EditorConfigBeatsTheFilesBlock) {
  Configure(R"({"files":{"eol":"crlf","trimTrailingWhitespace":true}})");
  EXPECT_EQ(Build(4, true).settings->LineEnding, "\r\n");
  // The crlf block is still stored at this point, so the second result proves precedence and not a
  // missing setting.
  EditorConfig("root = true\n[*]\nend_of_line = lf\ntrim_trailing_whitespace = false\n");
  auto r = Build(4, true);
  EXPECT_EQ(r.settings->LineEnding, "\n");
  EXPECT_FALSE(r.settings->TrimTrailingWhitespace);
}

TEST_F(DocumentSettingsTest, AlignSwitchesAreOffUnlessConfigured) {
  auto r = Build(4, true);
  // AlignSwitches hands out pointers into the settings, so `r` has to stay alive during the loop.
  for (bool* b : AlignSwitches(*r.settings)) EXPECT_FALSE(*b);
  Configure(R"({"alignMatchArrows":true,"alignCSSDeclarations":true})");
  auto c = Build(4, true);
  EXPECT_TRUE(c.settings->alignMatchArrows);
  EXPECT_TRUE(c.settings->alignCSSDeclarations);
  EXPECT_FALSE(c.settings->alignArrayArrows);
  // A folder block takes all eight switches from itself.
  Configure(R"({"alignMatchArrows":true,"formattingByWorkspaceFolder":{")" + projects_.root +
            R"(":{"alignArrayArrows":true}}})");
  auto f = Build(4, true);
  // The switch set at the top level is not inherited, although the folder block says nothing about
  // it.
  EXPECT_FALSE(f.settings->alignMatchArrows);
  EXPECT_TRUE(f.settings->alignArrayArrows);
}

TEST_F(DocumentSettingsTest, LayoutBlocksAndFolderReset) {
  Configure(R"({"layout":{"arrays":"force-single-line","maxInlineWidth":0,)"
            R"("functionKeepBraceWithClosingParen":false,"elseOnNewLine":true}})");
  auto g = Build(4, true);
  EXPECT_EQ(g.layout->arrays, "force-single-line");
  // A width of 0 yields the default of 80, and functionKeepBraceWithClosingParen stays true
  // whatever the configuration says, while elseOnNewLine is taken over.
  EXPECT_EQ(g.layout->maxInlineWidth, 80);
  EXPECT_TRUE(g.layout->functionKeepBraceWithClosingParen);
  EXPECT_TRUE(g.layout->elseOnNewLine);
  Configure(R"({"layout":{"arrays":"force-single-line"},"formattingByWorkspaceFolder":{")" +
            projects_.root + R"(":{"html":{"enable":false}}}})");
  auto f = Build(4, true);
  EXPECT_EQ(f.layout->arrays, "preserve");  // the folder brings its own default layout
  EXPECT_FALSE(f.settings->HtmlEnabled);
  // Another root does not see the folder block.
  projects_.root = dir_.string();
  EXPECT_EQ(Build(4, true).layout->arrays, "force-single-line");
}

TEST_F(DocumentSettingsTest, BlocksListsAndCounts) {
  Configure(
      Folder(R"({"html":{"unformatted":["PRE"," code "],"wrapAttributes":" Force-Aligned ",)"
             R"("maxPreserveNewLines":-3},"css":{"braceStyle":"Expand","maxPreserveNewLines":-1},)"
             R"("js":{"enable":false,"insertSpaceAfterConstructor":true}})"));
  auto r = Build(4, true);
  FormatSettings& s = *r.settings;
  // Names and words are trimmed and lower-cased, so "PRE" is found as "pre", and negative counts
  // become 0.
  EXPECT_EQ(s.HtmlUnformatted->Len(), 2);
  EXPECT_TRUE(s.HtmlUnformatted->Contains("pre"));
  EXPECT_EQ(s.HtmlWrapAttributes, "force-aligned");
  EXPECT_EQ(s.HtmlMaxPreserveNewLines, 0);
  EXPECT_EQ(s.CssBraceStyle, "expand");
  EXPECT_EQ(s.CssMaxPreserveNewLines, 0);
  EXPECT_FALSE(s.JsEnabled);
  EXPECT_EQ(s.JsInsertSpaceAfterConstructor, true);
  // A request's block accumulates on top of the configured names.
  HtmlFormatOptions request;
  // "pre" is already in the set, so only "textarea" is new and the count goes from 2 to 3.
  request.unformatted = {"textarea", "pre"};
  request.wrapAttributes = "wrap";
  ApplyHtmlFormatOptions(s, request);
  EXPECT_EQ(s.HtmlUnformatted->Len(), 3);
  EXPECT_EQ(s.HtmlWrapAttributes, "force-aligned");
}

TEST_F(DocumentSettingsTest, EolWordsAndShortOpenTags) {
  Configure(R"({"files":{"eol":"CRLF "}})");
  EXPECT_EQ(Build(4, true).settings->LineEnding, "\r\n");
  // The store lives on between the two Configure calls, which is why the earlier line ending can
  // survive an unknown word.
  Configure(R"({"files":{"eol":"weird"}})");  // keeps the previous setting
  EXPECT_EQ(Build(4, true).settings->LineEnding, "\r\n");
  Configure(R"({"files":{"eol":"auto"}})");
  EXPECT_EQ(Build(4, true).settings->LineEnding, "");

  // Goes up through the order of precedence: off by default, then the store's flag, then the
  // project's flag over both.
  EXPECT_FALSE(Build(4, true).settings->ShortOpenTags);
  store_.SetShortOpenTag(true);
  EXPECT_TRUE(Build(4, true).settings->ShortOpenTags);
  projects_.short_tags = false;  // the project's own flag wins
  EXPECT_FALSE(Build(4, true).settings->ShortOpenTags);
}

}  // namespace
}  // namespace phpq::format
