/*
 * Checks how EditorConfig files become format settings, one step at a time: glob patterns against
 * relative paths, file text into sections, key strings into a settings record, and lookup across a
 * directory tree. The tree tests share a fixture that writes real files below a temporary
 * directory and asks a cache to find, parse and merge them. ApplyEditorConfig then maps the merged
 * keys onto a pooled settings record. Order matters throughout: a file must be on disk before the
 * lookup that should see it, and a cache remembers files it has parsed.
 */
#include "format/formatconfig/editorconfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "format/formatconfig/glob.h"

namespace phpq::format {
namespace {

namespace fs = std::filesystem;

// A pattern without a slash matches the base name at any depth, while a slash ties it to the
// directory of the config file. So "*.php" takes "src/a/index.php", but "/index.php" refuses
// "src/index.php". One star stays within a directory and two stars cross them.
TEST(GlobTest, PatternTable) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  // Odd syntax falls back to literal text: an empty "[]", an unclosed "{a,b" and the inside of
  // "{1..3}" stand for themselves, so "file2.php" is no match for the last. A backslash in a
  // pattern works as a path separator.
  const Case cases[] = {
      {"*.php", "index.php", true},
      {"*.php", "src/a/index.php", true},
      {"*.php", "index.phpx", false},
      {"/index.php", "index.php", true},
      {"/index.php", "src/index.php", false},
      {"src/*.php", "src/a.php", true},
      {"src/*.php", "src/sub/a.php", false},
      {"src/**.php", "src/sub/a.php", true},
      {"*.{php,phtml}", "a.phtml", true},
      {"*.{php,phtml}", "a.phpt", false},
      {"*.{php,{inc,tpl}}", "a.tpl", true},
      {"*.{php,{inc,tpl}}", "a.inc", true},
      {"{}a.php", "a.php", true},
      {"{single}.php", "single.php", true},
      {"[!a]*.php", "a.php", false},
      {"[!a]*.php", "b.php", true},
      {"[].php", "[].php", true},
      {"[].php", "a.php", false},
      {"file{1..3}.php", "file1..3.php", true},
      {"file{1..3}.php", "file2.php", false},
      {"a?.php", "ab.php", true},
      {"a?.php", "a/.php", false},
      {"a+b.php", "a+b.php", true},
      {"a+b.php", "aab.php", false},
      {"{a,b", "{a,b", true},
      {"[z-a].php", "b.php", false},  // does not compile: never matches
      {"", "a.php", false},
      {"*.php", "", false},
      {"src\\*.php", "src/a.php", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobMatches(c.pattern, c.path), c.match) << c.pattern << " vs " << c.path;
  }
  // The regular expression carries no anchors, so matching has to cover the whole path; a mere
  // search would let "*.php" accept "index.phpx".
  EXPECT_EQ(GlobToRegexp("*.{php,phtml}"), "[^/]*\\.(?:php|phtml)");
  EXPECT_EQ(GlobToRegexp("**/[!a]?"), ".*/[^a][^/]");
  EXPECT_EQ(GlobToRegexp("{1..3}"), "(?:1\\.\\.3)");
}

TEST(ParseEditorConfigTest, SectionsPairsAndRoot) {
  // The input mixes CRLF and LF line ends, both comment signs, blanks around names and upper-case
  // keys. Keys and values are folded to lower case, but a pattern keeps its case because paths are
  // compared with it.
  EditorConfigFile f = ParseEditorConfig(
      "; comment\r\n ROOT = True \r\n[*.PHP]\r\nINDENT_STYLE = Tab\r\nindent_size=tab\n"
      "tab_width = 0\nend_of_line = cr\ninsert_final_newline = yes\n# x\n"
      "[ lib/** ]\nindent_size = 3\nindent_size = 5\nend_of_line = CRLF\nnovalue =\n=x\n");
  EXPECT_TRUE(f.Root);
  ASSERT_EQ(f.Sections.size(), 2u);
  const EditorConfigSettings& a = f.Sections[0].Settings;
  EXPECT_EQ(f.Sections[0].Pattern, "*.PHP");
  EXPECT_TRUE(a.IndentStyleSet);
  EXPECT_EQ(a.IndentStyle, "tab");
  EXPECT_TRUE(a.IndentSizeSet && a.IndentSizeIsTab);
  // A width of 0 and the line end "cr" are dropped as if the line were absent, so an outer value
  // could still apply.
  EXPECT_FALSE(a.TabWidthSet);
  EXPECT_FALSE(a.EndOfLineSet);
  // A boolean is handled differently from a bad width: "yes" marks the key as set, with the value
  // false.
  EXPECT_TRUE(a.InsertFinalNewlineSet);
  EXPECT_FALSE(a.InsertFinalNewlineValue);
  const EditorConfigSettings& b = f.Sections[1].Settings;
  EXPECT_EQ(f.Sections[1].Pattern, "lib/**");
  // The key stands twice in this section, and the later 5 replaces the 3.
  EXPECT_EQ(b.IndentSizeValue, 5);
  EXPECT_EQ(b.EndOfLine, "crlf");
  EXPECT_FALSE(ParseEditorConfig("[*]\nroot = true\n").Root);  // only in the preamble
}

TEST(ParseEditorConfigTest, UnsetClearsTheKey) {
  EditorConfigSettings s;
  SetEditorConfigKey(s, "insert_final_newline", "true");
  SetEditorConfigKey(s, "insert_final_newline", "unset");
  EXPECT_FALSE(s.InsertFinalNewlineSet);
  SetEditorConfigKey(s, "indent_style", "unset");
  EXPECT_FALSE(s.IndentStyleSet);
  SetEditorConfigKey(s, "indent_style", "space");  // a later value wins again
  EXPECT_TRUE(s.IndentStyleSet);
  // Two keys were unset and one of them got a value again, so a single bit remains in the mask.
  EXPECT_EQ(s.unset_mask, 16);
}

// Gives each test its own directory tree and an empty cache. The process id and test name in the
// path keep parallel runs apart.
class EditorConfigTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("phpq-ec-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an aborted run could carry the same name and
    // bring stale config files.
    fs::remove_all(root_);
    fs::create_directories(root_ / "p" / "src" / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces the file's whole content; its directory must already exist. Binary mode keeps line
  // ends and sizes as given, and the temporary stream closes at the end of the statement, so a
  // following lookup reads complete text.
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  std::string Doc(const std::string& rel) {
    const std::string p = (root_ / rel).string();
    std::ofstream(p) << "<?php\n";
    return p;
  }
  // Returns a copy of the plain values, since the leased record is given up when the function
  // ends.
  FormatSettingsValues Apply(const std::string& doc) {
    FormatSettingsLease s = AcquireFormatOptions();
    ApplyEditorConfig(cache_, doc, *s);
    return *s;
  }

  fs::path root_;
  EditorConfigCache cache_;
};

// Three nested files compete. For src/sub/a.php the middle one gives indent 8 and crlf, the inner
// one then sets indent 2 and tab, and its later section turns tab into space.
TEST_F(EditorConfigTreeTest, RootStopsInnerBeatsOuterLaterSectionWins) {
  Write(".editorconfig", "[*]\nindent_size = 7\ntrim_trailing_whitespace = true\n");
  Write("p/.editorconfig", "root = true\n[*.php]\nindent_size = 8\nend_of_line = crlf\n");
  Write("p/src/.editorconfig",
        "[*.php]\nindent_size = 2\nindent_style = tab\n[sub/*.php]\nindent_style = space\n");
  const std::string doc = Doc("p/src/sub/a.php");
  auto files = cache_.FindEditorConfigFiles(doc);
  // The list runs from the outermost file to the innermost, which is the order of merging: later
  // entries override earlier ones.
  ASSERT_EQ(files.size(), 2u);  // the file above the root one is not read
  EXPECT_EQ(files[0], (root_ / "p/.editorconfig").string());
  EXPECT_EQ(files[1], (root_ / "p/src/.editorconfig").string());
  std::vector<EditorConfigMatch> matched;
  EditorConfigSettings ec = cache_.EditorConfigFor(doc, &matched);
  ASSERT_EQ(matched.size(), 3u);
  // The inner pattern is tested against "sub/a.php", the path relative to p/src, not relative to
  // the root file.
  EXPECT_EQ(matched[2].pattern, "sub/*.php");
  EXPECT_EQ(ec.IndentSizeValue, 2);
  EXPECT_EQ(ec.IndentStyle, "space");
  EXPECT_EQ(ec.EndOfLine, "crlf");  // only the outer file sets it: it survives
  EXPECT_FALSE(ec.TrimTrailingWhitespaceSet);
  FormatSettingsValues s = Apply(doc);
  EXPECT_EQ(s.IndentSize, 2);
  // No tab_width is given, so the tab width follows the indent size of 2.
  EXPECT_EQ(s.TabWidth, 2);
  EXPECT_TRUE(s.InsertSpaces);
  EXPECT_EQ(s.LineEnding, "\r\n");
}

// An inner "unset" has to erase the outer value during the merge, which differs from an inner file
// that doesn't mention the key.
TEST_F(EditorConfigTreeTest, InnerUnsetClearsOuterValue) {
  Write("p/.editorconfig",
        "root = true\n[*]\nindent_size = 8\ninsert_final_newline = false\ntab_width = 3\n");
  Write("p/src/.editorconfig", "[*]\nindent_size = unset\ninsert_final_newline = UNSET\n");
  const std::string doc = Doc("p/src/a.php");
  EditorConfigSettings ec = cache_.EditorConfigFor(doc);
  EXPECT_FALSE(ec.IndentSizeSet);
  EXPECT_FALSE(ec.InsertFinalNewlineSet);
  EXPECT_EQ(ec.TabWidthValue, 3);
  FormatSettingsValues s = Apply(doc);
  EXPECT_TRUE(s.InsertFinalNewline);  // "not set", not false
  EXPECT_EQ(s.TabWidth, 3);
  EXPECT_EQ(s.IndentSize, 3);  // tab_width stands in for the missing indent_size
}

TEST_F(EditorConfigTreeTest, ApplyRules) {
  struct Case {
    const char* config;
    int64_t indent, tab;
    bool spaces;
    const char* eol;
  };
  // The defaults are 4 and 4. "indent_size = tab" takes the tab width, giving 8 and 8, or stays at
  // 4 when none is set. With tab style a width of 6 leaves the indent at 4. Rejected values such
  // as "cr" or -2 leave their field untouched.
  const Case cases[] = {
      {"", 4, 4, true, ""},
      {"indent_size = tab\ntab_width = 8\n", 8, 8, true, ""},
      {"indent_size = tab\n", 4, 4, true, ""},
      {"INDENT_STYLE = Tab\n", 4, 4, false, ""},
      {"indent_style = tab\ntab_width = 6\n", 4, 6, false, ""},
      {"indent_size = 2\ntab_width = 8\n", 2, 8, true, ""},
      {"end_of_line = cr\n", 4, 4, true, ""},
      {"end_of_line = CRLF\n", 4, 4, true, "\r\n"},
      {"end_of_line = lf\nindent_size = -2\n", 4, 4, true, "\n"},
  };
  for (const Case& c : cases) {
    Write("p/.editorconfig", std::string("root = true\n[*.php]\n") + c.config);
    // A new cache each time: the rewrites may keep size and time.
    EditorConfigCache cache;
    // A newly acquired record starts from the template, so values of the previous row can't leak
    // into this one.
    FormatSettingsLease s = AcquireFormatOptions();
    ApplyEditorConfig(cache, Doc("p/a.php"), *s);
    EXPECT_EQ(s->IndentSize, c.indent) << c.config;
    EXPECT_EQ(s->TabWidth, c.tab) << c.config;
    EXPECT_EQ(s->InsertSpaces, c.spaces) << c.config;
    EXPECT_EQ(s->LineEnding, c.eol) << c.config;
  }
  Write("p/.editorconfig", "root = true\n[*.php]\ninsert_final_newline = yes\n");
  EditorConfigCache cache;
  FormatSettingsLease s = AcquireFormatOptions();
  ApplyEditorConfig(cache, Doc("p/a.php"), *s);
  // The template has this switch on, so false proves that "yes" was applied as a set value and not
  // ignored.
  EXPECT_FALSE(s->InsertFinalNewline);
}

TEST_F(EditorConfigTreeTest, NoFileLeavesTheRecordNormalised) {
  FormatSettingsLease s = AcquireFormatOptions();
  // These three values are out of range or unsupported. They must be repaired even though no
  // section applies to the document.
  s->IndentSize = 0;
  s->TabWidth = -1;
  s->LineEnding = "\r";
  // No EditorConfig file up the temporary tree is assumed only below root_;
  // keep what is above out of it by a root file of no sections.
  Write("p/.editorconfig", "root = true\n");
  ApplyEditorConfig(cache_, Doc("p/a.php"), *s);
  EXPECT_EQ(s->IndentSize, 4);
  EXPECT_EQ(s->TabWidth, 4);
  EXPECT_EQ(s->LineEnding, "\n");
}

TEST_F(EditorConfigTreeTest, ReparsedOnlyAfterSizeOrTimeChange) {
  const std::string config = (root_ / "p/.editorconfig").string();
  Write("p/.editorconfig", "root = true\n[*]\nindent_size = 2\n");
  const std::string doc = Doc("p/a.php");
  EXPECT_EQ(cache_.EditorConfigFor(doc).IndentSizeValue, 2);
  // Counts are compared with an earlier reading, not with fixed numbers, so the test doesn't
  // depend on how many parses the first lookup took.
  const int64_t parses = cache_.ParseCount();
  EXPECT_EQ(cache_.EditorConfigFor(doc).IndentSizeValue, 2);
  EXPECT_EQ(cache_.ParseCount(), parses);  // unchanged: served from the cache
  Write("p/.editorconfig", "root = true\n[*]\nindent_size = 3\n");  // same size
  // File times can be coarse, and two quick writes may share one. Moving the time by five seconds
  // makes the change visible although the size is equal.
  fs::last_write_time(config, fs::last_write_time(config) + std::chrono::seconds(5));
  EXPECT_EQ(cache_.EditorConfigFor(doc).IndentSizeValue, 3);
  EXPECT_GT(cache_.ParseCount(), parses);
  const int64_t after_time = cache_.ParseCount();
  const auto stamp = fs::last_write_time(config);
  Write("p/.editorconfig", "root = true\n[*]\nindent_size = 12\n");  // new size, same time
  // Restoring the old time leaves the extra digit of "12" as the one sign of change.
  fs::last_write_time(config, stamp);
  EXPECT_EQ(cache_.EditorConfigFor(doc).IndentSizeValue, 12);
  EXPECT_GT(cache_.ParseCount(), after_time);
}

TEST_F(EditorConfigTreeTest, DirectoryNamedLikeTheFileIsSkipped) {
  // The name exists in p/src but is no regular file. The search must pass over it and still reach
  // the file in p, whose indent of 6 applies.
  fs::create_directories(root_ / "p/src/.editorconfig");
  Write("p/.editorconfig", "root = true\n[*]\nindent_size = 6\n");
  const std::string doc = Doc("p/src/a.php");
  EXPECT_EQ(cache_.FindEditorConfigFiles(doc).size(), 1u);
  EXPECT_EQ(Apply(doc).IndentSize, 6);
}

}  // namespace
}  // namespace phpq::format
