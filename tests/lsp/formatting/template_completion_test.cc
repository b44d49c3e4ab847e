/*
 * Checks completion, rename and reference search by running them on short templates whose cursor
 * is marked "^" or, with a name, "$name^". Annotations strips the marks and returns the plain text
 * and the cursor's offset, which go into the functions under test. The completion tests work on
 * text in memory alone, while the rename tests write files below a temporary workspace, so that a
 * name can be followed through "extends" into another file.
 */
#include "lsp/formatting/template_completion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lsp/document_paths.h"
#include "lsp/formatting/template_rename.h"
#include "tests/support/annotations.h"

namespace phpq::lsp::formatting {
namespace {

namespace fs = std::filesystem;
using Kind = TemplateCompletionKind;

// A pipe opens a filter only once a blank or ">" follows it, "||" is an operator, and a dot after
// a number is no member access. Inside a comment, or in plain text after a closed "{{ a }}", the
// answer is kNone even with a name before the cursor.
TEST(TemplateCompletionContextTest, WhatTheCursorTypes) {
  const struct {
    const char* marked;
    Kind kind;
    const char* word;
    // What stands before the last separator, kept as written: "user -> profile->" gives "user ->
    // profile", blanks included.
    const char* receiver;
  } cases[] = {
      {"{{ name | ^", Kind::kFilter, "", ""},
      {"{{ name | up^", Kind::kFilter, "up", ""},
      {"{{ name |^", Kind::kNone, "", ""},
      {"{{ name |>^", Kind::kFilter, "", ""},
      {"{{ a || ^", Kind::kNone, "", ""},
      {"{{ user.^", Kind::kMember, "", "user"},
      {"{{ user.profile.na^", Kind::kMember, "na", "user.profile"},
      {"{{ user -> profile->^", Kind::kMember, "", "user -> profile"},
      {"{{ 1.^", Kind::kNone, "", ""},
      {"{{ 1..^", Kind::kNone, "", ""},
      {"{# user.^", Kind::kNone, "", ""},
      {"{{ a }} user^", Kind::kNone, "", ""},
      {"{{ a }} text {{ us^", Kind::kVariable, "us", ""},
      {"{%^", Kind::kTag, "", ""},
      {"{%- if^", Kind::kTag, "if", ""},
      {"{% if us^", Kind::kVariable, "us", ""},
      {"{{ ^", Kind::kNone, "", ""},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    const TemplateCompletionAt at = TemplateCompletionContext(a.text(), a.point().offset);
    EXPECT_EQ(at.kind, c.kind) << c.marked;
    EXPECT_EQ(at.word, c.word) << c.marked;
    EXPECT_EQ(at.receiver, c.receiver) << c.marked;
  }
  // Both separators may be mixed, and the one at the end adds no empty fourth name.
  EXPECT_EQ(SplitMemberChain("a.b->c."), (std::vector<std::string>{"a", "b", "c"}));
}

// Completes at the mark of a text held in memory; the path is just a name and need not exist on
// disk.
std::vector<CompletionItem> At(std::string_view marked, bool label_details = false) {
  const test::Annotations a(marked);
  TemplateCompletionRequest r;
  r.path = "/x/page.tpl";
  r.text = a.text();
  r.offset = a.point().offset;
  r.position = {a.point().line - 1, a.point().utf16_column};
  r.label_details = label_details;
  return TemplateCompletion(r);
}

TEST(TemplateCompletionTest, FiltersWithTheBlankInsertingEdit) {
  const auto spaced = At("{{ name | ^");
  ASSERT_FALSE(spaced.empty());
  // In the protocol, kind 3 is a function, and insert format 1 is plain text rather than a
  // snippet.
  EXPECT_EQ(spaced[0].kind, 3);
  EXPECT_FALSE(spaced[0].text_edit);
  EXPECT_EQ(spaced[0].insert_text_format, 1);
  const auto piped = At("{{ name |>^");
  // The sizes must match before piped[0] is read: spaced is known not to be empty, so neither is
  // piped.
  ASSERT_EQ(piped.size(), spaced.size());
  ASSERT_TRUE(piped[0].text_edit);
  EXPECT_EQ(piped[0].text_edit->new_text, " " + piped[0].insert_text);
  // Start and end are equal, so nothing is replaced: the ten characters of "{{ name |>" stay, and
  // the blank and the name go in after them.
  EXPECT_EQ(piped[0].text_edit->range.start, (Position{0, 10}));
  EXPECT_EQ(piped[0].text_edit->range.end, (Position{0, 10}));
  EXPECT_TRUE(At("{{ name |^").empty());
  // With label details the label is the bare name, else the signature.
  for (const CompletionItem& i : At("{{ x | trunc^", true)) EXPECT_EQ(i.label, i.insert_text);
  // One label with a parenthesis is enough, since a filter without parameters has none to show.
  bool signature = false;
  for (const CompletionItem& i : At("{{ x | ^"))
    signature |= i.label.find('(') != std::string::npos;
  EXPECT_TRUE(signature);
}

TEST(TemplateCompletionTest, TagsAndTheirClosingTags) {
  const auto all = At("{%^");
  // Filled in the order of the items, so an index found here also fits the item list.
  std::vector<std::string> labels;
  for (const CompletionItem& i : all) labels.push_back(i.label);
  const auto at_if = std::find(labels.begin(), labels.end(), "if");
  ASSERT_NE(at_if, labels.end());
  ASSERT_NE(at_if + 1, labels.end());
  EXPECT_EQ(*(at_if + 1), "endif");
  const CompletionItem& end_if = all[at_if + 1 - labels.begin()];
  EXPECT_EQ(end_if.detail, "Closing tag for {%if %}");
  EXPECT_EQ(end_if.documentation->value, "{% endif %}");
  EXPECT_EQ(end_if.kind, 14);
  const CompletionItem& open_if = all[at_if - labels.begin()];
  // The "{%" is already in the text, so a second one in the inserted part would leave "{%{%".
  EXPECT_EQ(open_if.insert_text.find("{%"), std::string::npos);
  EXPECT_EQ(open_if.insert_text.find("%}"), std::string::npos);
  // A closing tag alone when only it matches.
  const auto ends = At("{% endi^");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].label, "endif");
}

// Title and title differ in case alone and give one item, spelled like the first. Title also
// matches the typed "t", so the prefix test ignores case too.
TEST(TemplateCompletionTest, VariablesOnceWhateverTheirCaseThenFunctions) {
  const auto items = At("{% set Title = 'a' %}{% set title = 'b' %}{% set tally = 1 %}{{ t^");
  std::vector<std::string> labels;
  for (const CompletionItem& i : items) labels.push_back(i.label);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "Title");
  EXPECT_EQ(labels[1], "tally");
  // Kind 6 is a variable and 3 a function, so the loop shows that no variable comes after the
  // first two items.
  EXPECT_EQ(items[0].kind, 6);
  for (size_t i = 2; i < items.size(); ++i) EXPECT_EQ(items[i].kind, 3) << labels[i];
}

TEST(TemplateCompletionTest, MembersOfADeclaredType) {
  const char* declared = "{# @var user: {name: string, age: int} #}\n";
  const auto members = At(std::string(declared) + "{{ user.^");
  std::vector<std::string> labels;
  for (const CompletionItem& i : members) labels.push_back(i.label);
  // The order of the declaration is kept; sorted by name, age would come first.
  EXPECT_EQ(labels, (std::vector<std::string>{"name", "age"}));
  ASSERT_FALSE(members.empty());
  EXPECT_EQ(members[0].kind, 5);
  EXPECT_NE(members[0].detail.find("string"), std::string::npos);
  EXPECT_TRUE(At(std::string(declared) + "{{ nobody.^").empty());
}

class TemplateRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once apart, and remove_all clears what an
    // earlier run with the same id may have left.
    root_ = (fs::temp_directory_path() / ("tmplrename-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_ + "/templates");
    auto created = workspace::Workspace::CreateWithoutCache(root_, "8.3");
    // After a fatal failure in SetUp the framework skips the test body, so an unset ws_ is not
    // used there.
    ASSERT_TRUE(created.has_value());
    ws_ = *created;
  }
  void TearDown() override { fs::remove_all(root_); }
  // The file goes directly below templates; no subdirectory is created. The stream is a temporary,
  // closed at the end of its statement, so the text is written out before the path is returned.
  std::string Write(const std::string& rel, const std::string& text) {
    const std::string path = root_ + "/templates/" + rel;
    std::ofstream(path) << text;
    return path;
  }
  std::string root_;
  std::shared_ptr<workspace::Workspace> ws_;
};

TEST_F(TemplateRenameTest, MacroNamesVariablesAndOtherFiles) {
  const test::Annotations page(
      "{% macro $def^@card(title) %}{{ title }}{% endmacro %}"
      "{% set user = 'x' %}{{ $call^@card(user) }}{{ u$use^ser }}\n");
  const std::string page_path = Write("page.tpl", page.text());
  const std::string base_path = Write("base.tpl", "{% set title = 'a' %}{{ title }}\n");
  const test::Annotations child(
      "{% extends 'base' %}{% block main %}{{ ti$t^tle }}{% endblock %}\n");
  const std::string child_path = Write("child.tpl", child.text());

  const auto prepared =
      PrepareTemplateRename(ws_.get(), page_path, page.text(), page.point("call").offset);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->placeholder, "@card");

  // The new name may come with or without its sign. Both must write "tile", because the edits
  // begin after the "@" and would otherwise produce "@@tile".
  for (const char* name : {"@tile", "tile"}) {
    const auto edit =
        TemplateRename(ws_.get(), page_path, page.text(), page.point("call").offset, name, nullptr);
    ASSERT_TRUE(edit) << name;
    const auto& edits = *edit->changes.at(PathToUri(page_path));
    ASSERT_EQ(edits.size(), 2u);
    // The page is a single line of ASCII, so a column is also an index into its text.
    for (const TextEdit& e : edits) {
      EXPECT_EQ(e.new_text, "tile");
      // The "@" of each use stays before the edit.
      EXPECT_EQ(page.text()[e.range.start.character - 1], '@') << e.range.start.character;
    }
  }
  // Refused names.
  for (const char* name : {"1card", "my-card", "my card", ""}) {
    EXPECT_FALSE(
        TemplateRename(ws_.get(), page_path, page.text(), page.point("call").offset, name, nullptr))
        << name;
  }
  // The result holds an error or nothing; a leading underscore and bytes beyond ASCII are
  // accepted.
  EXPECT_FALSE(ValidateTemplateName("_ok\xc3\xa9").has_value());

  // Another file's occurrence is edited in its own text, read by the caller.
  std::vector<std::string> reads;
  const auto edit =
      TemplateRename(ws_.get(), child_path, child.text(), child.point("t").offset, "heading",
                     [&](const std::string& path) -> std::optional<std::string> {
                       reads.push_back(path);
                       std::ifstream in(path);
                       return std::string(std::istreambuf_iterator<char>(in), {});
                     });
  ASSERT_TRUE(edit);
  // The child's text came in as an argument, so the reader is asked for base.tpl alone, and once.
  EXPECT_EQ(reads, std::vector<std::string>{base_path});
  ASSERT_TRUE(edit->changes.contains(PathToUri(base_path)));
  EXPECT_EQ(edit->changes.at(PathToUri(base_path))->size(), 2u);
  EXPECT_EQ(edit->changes.at(PathToUri(child_path))->size(), 1u);
}

TEST_F(TemplateRenameTest, ReferencesOfTheNameUnderTheCursor) {
  const std::string base_path = Write("base.tpl", "{% set title = 'a' %}{{ title }}\n");
  const test::Annotations child(
      "{% extends 'base' %}{% block main %}{{ ti$t^tle }}{{ @$at^card() }}{% endblock %}\n");
  const std::string child_path = Write("child.tpl", child.text());
  const ReadTextFn read = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto all =
      TemplateReferences(ws_.get(), child_path, child.text(), child.point("t").offset, true, read);
  ASSERT_TRUE(all);
  // The declaration and the use in base.tpl, plus the use in the child.
  EXPECT_EQ(all->size(), 3u);
  const auto uses =
      TemplateReferences(ws_.get(), child_path, child.text(), child.point("t").offset, false, read);
  ASSERT_TRUE(uses);
  // The declaration in base.tpl is left out.
  EXPECT_EQ(uses->size(), 2u);
  for (const Location& l : *uses) {
    // The use starts at column 24, as "{% set title = 'a' %}" takes 21 characters and "{{ " three
    // more; the declaration would be at column 7.
    if (l.uri == PathToUri(base_path)) EXPECT_EQ(l.range.start.character, 24);
  }
  // Just after the "@" of a macro call: the call is found.
  const auto macro =
      TemplateReferences(ws_.get(), child_path, child.text(), child.point("at").offset, true, read);
  ASSERT_TRUE(macro);
  EXPECT_EQ(macro->size(), 1u);
  EXPECT_FALSE(TemplateReferences(nullptr, child_path, child.text(), 0, true, read));
}

TEST(OccurrenceRangeTest, AtLeastOneCharacterWide) {
  templates::TemplateIndexEntry e;
  e.Line = 2;
  e.Start = 4;
  e.End = 4;
  const Range empty = OccurrenceRange("ab\ncd ef\n", e);
  EXPECT_EQ(empty.start, (Position{1, 1}));
  EXPECT_EQ(empty.end, (Position{1, 2}));
  e.End = 5;
  EXPECT_EQ(OccurrenceRange("ab\ncd ef\n", e).end, (Position{1, 2}));
  // The end is located by its own offset and not by Line: offset 7 is column 4 of the second line,
  // although the entry starts on the first.
  e.Start = 1;
  e.Line = 1;
  e.End = 7;
  EXPECT_EQ(OccurrenceRange("ab\ncd ef\n", e).end, (Position{1, 4}));
}

}  // namespace
}  // namespace phpq::lsp::formatting
