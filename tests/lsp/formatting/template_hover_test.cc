#include "lsp/formatting/template_hover.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lsp/formatting/front_texts.h"
#include "templates/signatures.h"
#include "tests/support/annotations.h"

namespace phpq::lsp::formatting {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> HoverAt(std::string_view marked,
                                   const workspace::Workspace* ws = nullptr,
                                   const std::string& path = "/x/page.tpl") {
  const test::Annotations a(marked);
  return TemplateHover(ws, path, a.text(), a.point().offset);
}

std::string Code(std::string_view inner) {
  return std::string(kTemplateHoverCodeOpen) + std::string(inner) +
         std::string(kTemplateHoverCodeClose);
}

TEST(TemplateHoverTest, WhatStandsUnderTheCursor) {
  const struct {
    const char* marked;
    const char* starts;  // null: no answer
  } cases[] = {
      // Filters after "| " or "|>", also with the cursor inside the word.
      {"{{ name | upp^er }}", "```tessary\nupper\n```\n\nConverts the text to upper case."},
      {"{{ name |> trunc^ate(3) }}", "```tessary\ntruncate(length, ellipsis = "},
      {"{{ name |upper^ }}", "```tessary\nupper\n"},
      // After "||" a filter name is no filter, and nothing else knows it.
      {"{{ a || upp^er }}", nullptr},
      // A function; "include" is also a tag: the function wins.
      {"{{ dum^p(x) }}", "```tessary\ndump("},
      {"{% inc^lude 'x' %}", "```tessary\ninclude(view, context = [])\n```\n\n"},
      // Tags with their closer and branches.
      {"{% i^f a %}{% endif %}", "```tessary\n{% if condition %}\n```\n\n"},
      {"{% se^t a = 1 %}", "```tessary\n{% set var = expr %}\n```\n\nAssigns a value"},
      // Variables: typed by a comment, declared without a type.
      {"{# @var user: User #}{{ us^er }}", "```tessary\nuser: User\n```\n\n"},
      {"{% set Title = 'a' %}{{ tit^le }}", "```tessary\nTitle\n```\n\n"},
      // The end of a member chain is no known name; its receiver is.
      {"{# @var user: User #}{{ user.na^me }}", nullptr},
      {"{# @var user: User #}{{ us^er.name }}", "```tessary\nuser: User\n```\n\n"},
      // Nothing under the cursor, or a name nobody knows.
      {"{{ a }}^ ", nullptr},
      {"^", nullptr},
      {"{{ nob^ody }}", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> md = HoverAt(c.marked);
    if (c.starts == nullptr) {
      EXPECT_FALSE(md) << c.marked << ": " << md.value_or("");
      continue;
    }
    ASSERT_TRUE(md) << c.marked;
    EXPECT_TRUE(md->starts_with(c.starts)) << c.marked << ": " << *md;
  }
}

TEST(TemplateHoverTest, MarkdownOfEachKind) {
  templates::FunctionRule f{"f", {{"a", ""}, {"b", "1"}}, true, "Does f.", "{{ f(1) }}"};
  EXPECT_EQ(TemplateCallableMarkdown(f), Code(templates::SignatureText(f)) + "Does f." +
                                             std::string(kTemplateHoverExampleOpen) + "{{ f(1) }}" +
                                             std::string(kTemplateHoverExampleClose));
  f.Example.clear();
  EXPECT_EQ(TemplateCallableMarkdown(f), Code(templates::SignatureText(f)) + "Does f.");

  const templates::BlockRule b{"if", "{% if c %}", "endif", true, "{% else %}", "Branches.", ""};
  EXPECT_EQ(TemplateBlockMarkdown(b), Code("{% if c %}") + "Branches." +
                                          std::string(kTemplateHoverCloserLead) + "endif" +
                                          std::string(kTemplateHoverCloserEnd) +
                                          std::string(kTemplateHoverBranchLead) + "{% else %}`");

  EXPECT_EQ(TemplateVariableMarkdown({"v", "", ""}),
            Code("v") + std::string(kTemplateHoverUnknownOrigin));
  EXPECT_EQ(TemplateVariableMarkdown({"v", "Passed from render()", "int"}),
            Code("v: int") + "Passed from render()");
}

TEST(TemplateHoverTest, FilterPositionAfterThePipe) {
  EXPECT_TRUE(IsAfterFilterPipe("{{ a |upper", 9));
  EXPECT_TRUE(IsAfterFilterPipe("{{ a |> \tupper", 11));
  EXPECT_FALSE(IsAfterFilterPipe("{{ a || upper", 10));
  EXPECT_FALSE(IsAfterFilterPipe("{{ upper", 5));
  EXPECT_FALSE(IsAfterFilterPipe("{{ a | ", 7));
}

class TemplateHoverWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("tmplhover-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_ + "/templates");
    auto created = workspace::Workspace::CreateWithoutCache(root_, "8.3");
    ASSERT_TRUE(created.has_value());
    ws_ = *created;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& rel, const std::string& text) {
    const std::string path = root_ + "/templates/" + rel;
    std::ofstream(path) << text;
    return path;
  }
  std::string root_;
  std::shared_ptr<workspace::Workspace> ws_;
};

TEST_F(TemplateHoverWorkspaceTest, CaseOfFiltersAndOriginsFromTheIndex) {
  // Built-in names match exactly without a workspace, in any case with one.
  EXPECT_FALSE(FindTemplateFilter(nullptr, "UPPER"));
  ASSERT_TRUE(FindTemplateFilter(nullptr, "upper"));
  const auto found = FindTemplateFilter(ws_.get(), "UPPER");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Name, "upper");
  EXPECT_FALSE(FindTemplateFunction(ws_.get(), "nothing_here"));
  ASSERT_TRUE(FindTemplateBlock(ws_.get(), "IF"));

  // A variable known only from the index shows the origin the index gives
  // (the template's own use comes first), under the name as written; the
  // text alone knows nothing of it.
  Write("base.tpl", "{% set title = 'a' %}{{ title }}\n");
  const test::Annotations child("{% extends 'base' %}{% block main %}{{ TI^TLE }}{% endblock %}\n");
  const std::string child_path = Write("child.tpl", child.text());
  const auto md = TemplateHover(ws_.get(), child_path, child.text(), child.point().offset);
  ASSERT_TRUE(md);
  EXPECT_EQ(*md, Code("TITLE") + "Template variable") << *md;
  EXPECT_FALSE(TemplateHover(nullptr, child_path, child.text(), child.point().offset));
  const auto v = FindTemplateVariable(ws_.get(), child_path, child.text(), "");
  EXPECT_FALSE(v);
}

}  // namespace
}  // namespace phpq::lsp::formatting
