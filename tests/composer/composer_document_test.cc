/*
 * Feeds composer.json text to ParseComposerDocument and checks the result twice: the decoded Text
 * of a value, and the byte range it came from. Slice turns a range back into source text, so a
 * wrong offset shows up as a wrong string. The first test reads a well-formed document, the second
 * a table of malformed ones, and the third the same document cut at each possible length. Together
 * they pin a lenient scanner that returns what it has read so far instead of failing.
 */
#include "composer/composer_document.h"

#include <gtest/gtest.h>

#include <string>

namespace phpq::composer {
namespace {

// The end is exclusive, as in the spans under test. In the first test the name value starts at 12
// and ends at 22, which gives the ten bytes of "acme/app" with both quotes.
std::string Slice(const std::string& text, int start, int end) {
  return text.substr(start, end - start);
}

TEST(ComposerDocumentTest, ReadsSectionsWithExactSpans) {
  const std::string text = R"({
  "name": "acme/app",
  "description": "An \"app\" \u00e9\/x\n",
  "type": "project",
  "license": ["MIT", "GPL-2.0"],
  "extra": {"x": [1, "}"]},
  "require": {
    "php": ">=8.1",
    "acme/lib" : "^1.0 || ^2.0",
    "acme/odd": {"a": 1}
  },
  "require-dev": {"phpunit/phpunit": "^10"},
  "autoload": {
    "psr-4": {"Acme\\": "src/"},
    "psr-0": {"Old_": "lib/"},
    "classmap": ["db/", "misc/"],
    "files": ["boot.php"],
    "exclude-from-classmap": ["x"]
  },
  "autoload-dev": {"psr-4": {"Acme\\Tests\\": "tests/"}},
  "scripts": {"test": "phpunit", "all": ["@test", "@lint"]}
})";
  auto doc = ParseComposerDocument(text);
  EXPECT_EQ(doc->Raw, text);
  EXPECT_EQ(doc->Name.Text, "acme/app");
  EXPECT_EQ(Slice(text, doc->Name.Start, doc->Name.End), "\"acme/app\"");
  EXPECT_EQ(doc->Description.Text, "An \"app\" \\u00e9/x\n");
  EXPECT_EQ(doc->Type.Text, "project");
  // A value that is not a string keeps its source text, so Text and the sliced span are the same
  // here. For strings they differ by the quotes and the escapes.
  EXPECT_EQ(doc->License.Text, R"(["MIT", "GPL-2.0"])");
  EXPECT_EQ(Slice(text, doc->License.Start, doc->License.End), doc->License.Text);

  // php, acme/lib and acme/odd. The object given as the value of acme/odd is kept whole as one
  // constraint and its inner key adds no entry.
  ASSERT_EQ(doc->Require.size(), 3u);
  const RequireEntry& lib = doc->Require.at("acme/lib");
  EXPECT_EQ(lib.Constraint.Text, "^1.0 || ^2.0");
  EXPECT_EQ(Slice(text, lib.KeyStart, lib.KeyEnd), "\"acme/lib\"");
  EXPECT_EQ(lib.Name.Start, lib.KeyStart);
  EXPECT_EQ(Slice(text, lib.ValueStart, lib.ValueEnd), "\"^1.0 || ^2.0\"");
  EXPECT_EQ(doc->Require.at("acme/odd").Constraint.Text, "{\"a\": 1}");
  EXPECT_EQ(doc->RequireDev.at("phpunit/phpunit").Constraint.Text, "^10");

  EXPECT_EQ(doc->Autoload.Namespaces.at("Acme\\").Text, "src/");
  EXPECT_EQ(doc->Autoload.Namespaces.at("Old_").Text, "lib/");
  ASSERT_EQ(doc->Autoload.Classmap.size(), 2u);
  EXPECT_EQ(doc->Autoload.Classmap[1].Text, "misc/");
  EXPECT_EQ(Slice(text, doc->Autoload.Files[0].Start, doc->Autoload.Files[0].End), "\"boot.php\"");
  EXPECT_EQ(doc->AutoloadDev.Namespaces.at("Acme\\Tests\\").Text, "tests/");
  EXPECT_EQ(doc->Scripts.at("test").Text, "phpunit");
  EXPECT_EQ(doc->Scripts.at("all").Text, R"(["@test", "@lint"])");
}

TEST(ComposerDocumentTest, LenientCases) {
  struct Case {
    const char* text;
    const char* name;
    size_t require;
    const char* last_constraint;  // of "a/b" when present
  };
  // The rows fix how far reading goes after an error. An entry counts once its colon is read, even
  // with its value cut or absent, but a cut key does not count. A missing comma is tolerated,
  // while a missing colon or a mismatched bracket ends the whole scan, so a later name stays
  // empty. Of two equal keys the last wins.
  const Case cases[] = {
      {"", "", 0, nullptr},
      {"[1]", "", 0, nullptr},
      {R"({"name": 5, "require": {"a/b": "^1"}})", "5", 1, "^1"},
      {R"({"require": {"a/b": "1", "a/b": "2"}})", "", 1, "2"},
      {R"({"require": {"a/b": "^1.0", "c/d": "^2)", "", 2, "^1.0"},
      {R"({"require": {"a/b": "^1.0", "c/d)", "", 1, "^1.0"},
      {R"({"require": {"a/b": "^1.0", "c/d": )", "", 2, "^1.0"},
      {R"({"require": "oops", "name": "x"})", "x", 0, nullptr},
      {R"({"require": {"a/b" "1"}, "name": "x"})", "", 0, nullptr},
      {R"({"name": "x" "require": {"a/b": 3}})", "x", 1, "3"},
      {R"({"extra": {"k": "\"}"}, "name": "x"})", "x", 0, nullptr},
      {R"({"autoload": {"classmap": [}]}, "name": "x"})", "", 0, nullptr},
      {R"({"name": "unterminated\)", "unterminated\\", 0, nullptr},
      {R"({"name": :})", ":", 0, nullptr},
  };
  for (const Case& c : cases) {
    auto doc = ParseComposerDocument(c.text);
    EXPECT_EQ(doc->Name.Text, c.name) << c.text;
    EXPECT_EQ(doc->Require.size(), c.require) << c.text;
    if (c.last_constraint) {
      ASSERT_TRUE(doc->Require.contains("a/b")) << c.text;
      EXPECT_EQ(doc->Require.at("a/b").Constraint.Text, c.last_constraint) << c.text;
    }
  }
}

TEST(ComposerDocumentTest, CutDocumentKeepsEntriesBeforeTheCut) {
  const std::string text = R"({"require": {"a/b": "^1", "c/d": "~2.0", "e/f": "*"}})";
  auto full = ParseComposerDocument(text);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    auto doc = ParseComposerDocument(text.substr(0, cut));
    for (const auto& [name, entry] : full->Require) {
      // ValueEnd is exclusive, so a cut exactly there still holds the closing quote. The value of
      // a/b spans 20 to 24: from cut 24 on the entry must be present, and below that nothing is
      // asked of it.
      if (static_cast<size_t>(entry.ValueEnd) > cut) continue;
      ASSERT_TRUE(doc->Require.contains(name)) << cut;
      EXPECT_EQ(doc->Require.at(name).ValueEnd, entry.ValueEnd);
      EXPECT_EQ(doc->Require.at(name).Constraint.Text, entry.Constraint.Text);
    }
  }
}

}  // namespace
}  // namespace phpq::composer
