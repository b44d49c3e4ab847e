/*
 * Runs the template checker on marked fixtures and compares each diagnostic's code, message,
 * severity and range with the expected ones. A fixture marks a span as "$a[[...]]", and the
 * expected entry refers to it by that letter. One table covers tag structure, such as closers,
 * unknown directives and content outside blocks; the other covers names used in expressions,
 * judged against the names in scope and those registered by the case. The remaining tests cover
 * the switches, the order of results, two helper functions and a very long line.
 */
#include "templates/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"

namespace phpq::templates {
namespace {

using test::Annotations;

// One expected diagnostic: the named range of the fixture it covers, its
// code and its message.
struct Want {
  // The letter of a mark in the fixture, looked up when the positions are compared.
  std::string range;
  std::string code;
  // Compared in full, so a trailing blank in the expected text counts.
  std::string message;
};

struct Case {
  std::string name;
  std::string marked;
  // In the order the checker returns them, which need not be the order in the text.
  std::vector<Want> want;
  // Left empty, no names are registered, so a plain variable that the template does not declare
  // itself gives W003.
  KnownNames names = {};
};

// Runs one table row. The case name and the index are added to the failure output, since the rows
// share these assertions.
void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Annotations a(c.marked);
  const std::vector<TemplateDiagnostic> got = DiagnoseTemplate(a.text(), c.names);
  // Must stop the function on a mismatch, because the loop indexes the expected list by the
  // position of each actual diagnostic.
  ASSERT_EQ(got.size(), c.want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const TemplateDiagnostic& d = got[i];
    const test::Range r = a.range(c.want[i].range);
    EXPECT_EQ(d.Code, c.want[i].code);
    EXPECT_EQ(d.Message, c.want[i].message);
    EXPECT_EQ(d.Source, "tessary");
    // Codes starting with "E" carry severity 1, the others severity 2.
    EXPECT_EQ(d.Severity, d.Code[0] == 'E' ? 1 : 2);
    // Marks count lines from 1, diagnostics from 0.
    EXPECT_EQ(d.StartLine, r.start.line - 1);
    // Characters are counted in UTF-16 units, not bytes. After a four-byte character and a blank,
    // a range starts at 2 + 1 = 3, although its byte offset is 5.
    EXPECT_EQ(d.StartCharacter, r.start.utf16_column);
    EXPECT_EQ(d.EndLine, r.end.line - 1);
    EXPECT_EQ(d.EndCharacter, r.end.utf16_column);
  }
}

// Shared by the W004 rows; the trailing blank is part of the message.
const std::string kW004 = "Content outside blocks is ignored in a template that extends a parent ";

// Openers are stacked and a closer is held against the innermost one. With nothing open it gives
// E001, with the wrong word E002, and whatever is still open at the end gives E004, outermost
// first. Because E002 also removes the opener, one wrong closer is not reported a second time as
// an unclosed block.
TEST(TagDiagnosticsTest, OneFixturePerCode) {
  // Rows register "x" or "xs" so that expression checks add no W003 to the tag diagnostics. Range
  // ends differ by code: E001 stops at the last letter of the word, while E004 also takes in the
  // blank after it, as in "{% if ".
  const Case cases[] = {
      {"nothing", "{% if x %}a{% endif %}", {}, {.variables = {"x"}}},
      // The range runs from the "{%" to the end of the directive word.
      {"E001", "$a[[{% endif]] %}", {{"a", "E001", "Unexpected {% endif %}"}}},
      {"E001 spaced", "$a[[{%   endif]]   %}", {{"a", "E001", "Unexpected {% endif %}"}}},
      // E002 pops the entry, so no E004 follows.
      {"E002",
       "{% if x %}a$a[[{% endfor]] %}",
       {{"a", "E002", "Mismatched closer: {% endfor %} closes {% if %}, expected {% endif %}"}},
       {.variables = {"x"}}},
      {"E003", "$a[[{% bogus]] x %}", {{"a", "E003", "Unknown directive: {% bogus %}"}}},
      {"E004",
       "$a[[{% if ]]x %}",
       {{"a", "E004", "Unclosed block: {% if %} needs {% endif %}"}},
       {.variables = {"x"}}},
      {"E004 nested, outermost first",
       "$a[[{% for ]]i in xs %}\n  $b[[{% block ]]b %}",
       {{"a", "E004", "Unclosed block: {% for %} needs {% endfor %}"},
        {"b", "E004", "Unclosed block: {% block %} needs {% endblock %}"}},
       {.variables = {"xs"}}},
      {"E005",
       "{% extends 'a' %}$a[[{% extends]] 'b' %}",
       {{"a", "E005",
         "Multiple {% extends %} directives \u2014 a template can extend only one parent "}}},
      {"E006",
       "x$a[[{% extends]] 'a' %}",
       {{"a", "E006", "{% extends %} must be the first directive in the template "}}},
      {"no E006 after a comment and an empty tag", "{# c #}{%  %}\n{% extends 'a' %}", {}},
      {"E008 outside a block",
       "$a[[{% @parent]] %}",
       {{"a", "E008", "{% @parent %} can only be used inside an overriding child block "}}},
      {"E008 without extends",
       "{% block a %}$a[[{% @parent]] %}{% endblock %}",
       {{"a", "E008",
         "{% @parent %} can only be used in a template that extends a parent layout "}}},
      {"parent call in a child block",
       "{% extends 'l' %}{% block a %}{% @parent %}{% endblock %}",
       {}},
      {"W004 on a print",
       "{% extends 'a' %}\n$a[[{{]] x }}{% block b %}{{ x }}{% endblock %}",
       {{"a", "W004", kW004}},
       {.variables = {"x"}}},
      // One W004 for stray text until a print, even across tags and lines.
      {"W004 once until a print",
       "{% extends 'a' %}\n$a[[h]]ello\n{% if x %}more{% endif %}\n$b[[{{]] x }}\n$c[[s]]tray",
       {{"a", "W004", kW004}, {"b", "W004", kW004}, {"c", "W004", kW004}},
       {.variables = {"x"}}},
      {"W004 over one character above U+FFFF",
       "{% extends 'a' %}$a[[\xF0\x9F\x98\x80]]",
       {{"a", "W004", kW004}}},
      // A column after a character above U+FFFF counts two units for it.
      {"column after an astral character",
       "\xF0\x9F\x98\x80 $a[[{% endif]] %}",
       {{"a", "E001", "Unexpected {% endif %}"}}},
      // A missing closer stops the scan; the open block is still reported.
      {"missing closer",
       "$a[[{% if ]]x %}{{ y\n{% bogus %}",
       {{"a", "E004", "Unclosed block: {% if %} needs {% endif %}"}},
       {.variables = {"x"}}},
      {"upper-case directives",
       "{% IF x %}{% FOR a IN xs %}{% ENDFOR %}$a[[{% ENDWHILE]] %}",
       {{"a", "E002", "Mismatched closer: {% ENDWHILE %} closes {% if %}, expected {% endif %}"}},
       {.variables = {"x", "xs"}}},
      {"registered block names",
       "{% panel x %}{% Panel %}$a[[{% endpanel]] %}",
       {{"a", "E003", "Unknown directive: {% endpanel %}"}},
       {.variables = {"x"}, .blocks = {"panel"}}},
      {"registered end word", "{% panel %}{% endpanel %}", {}, {.blocks = {"Panel", "endpanel"}}},
      {"directive word on a later line",
       "$a[[{%\n  endif]] %}",
       {{"a", "E001", "Unexpected {% endif %}"}}},
  };
  // Directive words match in either case. E002 quotes the closer as written but the opener in
  // lower case, so "ENDWHILE" is said to close "if". Registering "panel" makes that tag known
  // without opening a block; "endpanel" stays unknown until it is registered too.
  for (const Case& c : cases) Check(c);
}

// A name after a pipe is checked as a filter (W001), a name before "(" as a function (W002), and
// other names as variables (W003). Parameters before "=>" are known until the enclosing
// parenthesis closes, so in "map(u => u.name) ~ u" the last "u" is undefined.
TEST(ExpressionDiagnosticsTest, Cases) {
  // For "set", the name left of the assignment sign is defined and the right side is read, so
  // "total = price * 2" reports just "price". With "==" there is no assignment, and both sides are
  // read as uses.
  const Case cases[] = {
      {"known path", "{{ user.name }}", {}, {.variables = {"user"}}},
      {"unknown path base", "{{ $a[[user]].name }}", {{"a", "W003", "Undefined variable: user "}}},
      {"inline parameters", "{{ items |> map(u => u.name) }}", {}, {.variables = {"items"}}},
      {"inline parameters leave with their parentheses",
       "{{ items |> map(u => u.name) ~ $a[[u]] }}",
       {{"a", "W003", "Undefined variable: u "}},
       {.variables = {"items"}}},
      {"a bare parameter list", "{{ xs |> reduce(s, p => s + p) }}", {}, {.variables = {"xs"}}},
      // A parenthesised parameter list is not read.
      {"a parenthesised parameter list",
       "{{ xs |> reduce(($a[[s]], $b[[p]]) => $c[[s]] + $d[[p]], 0) }}",
       {{"a", "W003", "Undefined variable: s "},
        {"b", "W003", "Undefined variable: p "},
        {"c", "W003", "Undefined variable: s "},
        {"d", "W003", "Undefined variable: p "}},
       {.variables = {"xs"}}},
      {"unknown filter",
       "{{ x |> $a[[nosuch]] }}",
       {{"a", "W001", "Unknown filter: nosuch."}},
       {.variables = {"x"}}},
      {"single bar pipe",
       "{{ x | $a[[nosuch]] }}",
       {{"a", "W001", "Unknown filter: nosuch."}},
       {.variables = {"x"}}},
      {"default is reserved", "{{ x |> default('a') }}", {}, {.variables = {"x"}}},
      {"filter names compare as written",
       "{{ x |> $a[[Upper]] }}",
       {{"a", "W001", "Unknown filter: Upper."}},
       {.variables = {"x"}}},
      {"registered filter", "{{ x |> price(2) }}", {}, {.variables = {"x"}, .filters = {"price"}}},
      {"unknown function", "{{ $a[[nosuch]](1) }}", {{"a", "W002", "Unknown function: nosuch() "}}},
      {"unknown function with blanks",
       "{{ $a[[nosuch]] (1) }}",
       {{"a", "W002", "Unknown function: nosuch() "}}},
      {"dump checks its arguments only",
       "{{ dump($a[[x]]) }}",
       {{"a", "W003", "Undefined variable: x "}}},
      {"registered function", "{{ money(1) }}", {}, {.functions = {"money"}}},
      {"loop scope",
       "{% for item in $a[[items]] %}{{ item }}{{ loop }}{% endfor %}{{ $b[[item]] }}",
       {{"a", "W003", "Undefined variable: items "}, {"b", "W003", "Undefined variable: item "}}},
      {"set defines in its scope",
       "{% set total = $a[[price]] * 2 %}{{ total }}",
       {{"a", "W003", "Undefined variable: price "}}},
      {"no assignment sign",
       "{% set $a[[a]] == $b[[b]] %}",
       {{"a", "W003", "Undefined variable: a "}, {"b", "W003", "Undefined variable: b "}}},
      {"content and case-insensitive names",
       "{{ content }}{{ User.name }}",
       {},
       {.variables = {"user"}}},
      {"upper-case SET defines the variable", "{% SET x = 1 %}{{ X }}", {}},
      {"with scope ends",
       "{% with a = 1 %}{{ a }}{% endwith %}{{ $a[[a]] }}",
       {{"a", "W003", "Undefined variable: a "}}},
      {"macro parameters",
       "{% macro @card(title, size = 2) %}{{ title }}{{ size }}{% endmacro %}",
       {}},
      {"column after an astral character",
       "\xF0\x9F\x98\x80 {{ $a[[y]] }}",
       {{"a", "W003", "Undefined variable: y "}}},
      {"second line of a print",
       "{{ a\n  + $a[[b]] }}",
       {{"a", "W003", "Undefined variable: b "}},
       {.variables = {"a"}}},
      {"comments are not read", "{# {{ nosuch }} #}", {}},
      {"elseif checked",
       "{% if a %}{% elseif $a[[b]] %}{% endif %}",
       {{"a", "W003", "Undefined variable: b "}},
       {.variables = {"a"}}},
  };
  // Variable names ignore case, so "User" matches a registered "user", but filter names do not:
  // "Upper" is unknown. The variable "content" is accepted without being registered.
  for (const Case& c : cases) Check(c);
}

TEST(ExpressionDiagnosticsTest, SwitchesTurnChecksOff) {
  const std::string text = "{{ x |> nosuch }}{{ f(1) }}";
  // One for each check: "x" as a variable, "nosuch" as a filter and "f" as a function.
  EXPECT_EQ(DiagnoseTemplate(text, {}).size(), 3u);
  EXPECT_TRUE(DiagnoseTemplate(text, {}, {.variables = false, .filters = false, .functions = false})
                  .empty());
  // With the filter check off, a piped name is checked as a variable.
  const auto got = DiagnoseTemplate(text, {.variables = {"x"}}, {.filters = false});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Code, "W003");
  EXPECT_EQ(got[1].Code, "W002");
}

TEST(ExpressionDiagnosticsTest, TagDiagnosticsComeFirst) {
  const auto got = DiagnoseTemplate("{{ nosuch }}{% endif %}", {});
  ASSERT_EQ(got.size(), 2u);
  // The stray closer comes second in the text but first in the result, so callers must not assume
  // that diagnostics are sorted by position.
  EXPECT_EQ(got[0].Code, "E001");
  EXPECT_EQ(got[1].Code, "W003");
}

TEST(FindAssignmentSignTest, Cases) {
  // The result is a zero-based offset into the given text, or -1 when there is no assignment. The
  // leading blank counts, which puts the sign at 7.
  EXPECT_EQ(FindAssignmentSign(" set a = 1"), 7);
  EXPECT_EQ(FindAssignmentSign("a == b"), -1);
  EXPECT_EQ(FindAssignmentSign("a <= b"), -1);
  // The "=" inside "!=" at offset 3 is passed over and the search goes on to the one at 7.
  EXPECT_EQ(FindAssignmentSign("a != b = c"), 7);
  // A sign inside parentheses belongs to an argument, so the "=" at 4 is skipped in favour of the
  // one at 9.
  EXPECT_EQ(FindAssignmentSign("f(a = 1) = 2"), 9);
  // A sign at offset 0 has no character before it, so the test for a two-character operator must
  // not look back there.
  EXPECT_EQ(FindAssignmentSign("=x"), 0);
  EXPECT_EQ(FindAssignmentSign("==x"), -1);
  // A compound assignment does not count as a plain sign.
  EXPECT_EQ(FindAssignmentSign("a += 1"), -1);
  // An unmatched ")" must not push the nesting depth below zero, or the sign after it would seem
  // to be nested and be missed.
  EXPECT_EQ(FindAssignmentSign(") = 1"), 2);
}

TEST(IsPlainIdentifierTest, Cases) {
  EXPECT_TRUE(IsPlainIdentifier("u"));
  EXPECT_TRUE(IsPlainIdentifier("_a9"));
  EXPECT_FALSE(IsPlainIdentifier(""));
  EXPECT_FALSE(IsPlainIdentifier("9a"));
  // Reserved words are refused in upper case as well.
  EXPECT_FALSE(IsPlainIdentifier("IF"));
  EXPECT_FALSE(IsPlainIdentifier("a-b"));
}

// Large inputs stay linear: a long single line of diagnostics, deep nesting.
TEST(ExpressionDiagnosticsTest, ManyDiagnosticsOnOneLine) {
  std::string text;
  // Each repetition is 14 bytes but 13 UTF-16 units, because the accented letter takes two bytes
  // and one unit. Having everything on one line makes the cost visible if columns were recounted
  // from the line start for each diagnostic.
  for (int i = 0; i < 20000; ++i) text += "\xC3\xA9{{ nosuch }}";
  const auto got = DiagnoseTemplate(text, {});
  ASSERT_EQ(got.size(), 20000u);
  EXPECT_EQ(got.back().StartLine, 0);
  // The name starts 4 units into its repetition, after the letter, two braces and a blank. The
  // last one follows 19999 repetitions, so it starts at 19999 * 13 + 4 = 259991.
  EXPECT_EQ(got.back().StartCharacter, 19999 * 13 + 4);
}

}  // namespace
}  // namespace phpq::templates
