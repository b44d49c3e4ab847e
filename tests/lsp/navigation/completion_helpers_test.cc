/*
 * Checks two groups of completion helpers: those that turn a typed prefix into scored items, and
 * those that judge from PHP text and an offset what is being typed there. The scan tests are
 * tables: each row's marked string goes through Annotations, which yields the text and the marked
 * offsets, and the helper's answer is compared with the row. No state passes between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "lsp/navigation/completion_context.h"
#include "lsp/navigation/keyword_items.h"

namespace phpq::lsp::navigation {
namespace {

using test::Annotations;

// Renders an item as label/score, such as "echo/40", so one vector comparison checks labels,
// scores and order together.
std::vector<std::string> Labels(const RankedItems& items) {
  std::vector<std::string> out;
  for (const RankedCompletionItem& r : items)
    out.push_back(r.item.label + "/" + std::to_string(r.score));
  return out;
}

// Prefixes match without regard to case, as "RE" finds require. A whole-word match scores 10 more
// than a mere prefix: "__tos" gives __toString 45, "__toString" gives 55. The sizes expected for
// an empty prefix must change when a table gains or loses a row.
TEST(KeywordItemsTest, PrefixesPickRowsOfEachTable) {
  EXPECT_EQ(Labels(ConstructCompletions("RE", {})),
            (std::vector<std::string>{"require/40", "require_once/40"}));
  EXPECT_EQ(Labels(KeywordCompletions("RE", {})),
            (std::vector<std::string>{"readonly/35", "return/35"}));
  EXPECT_EQ(Labels(MagicMethodCompletions("__tos")), (std::vector<std::string>{"__toString/45"}));
  EXPECT_EQ(Labels(MagicMethodCompletions("__toString")),
            (std::vector<std::string>{"__toString/55"}));
  EXPECT_EQ(Labels(ConstructCompletions("isset", {})), (std::vector<std::string>{"isset/50"}));
  EXPECT_EQ(ConstructCompletions("", {}).size(), 15u);
  EXPECT_EQ(MagicMethodCompletions("").size(), 17u);
}

TEST(KeywordItemsTest, ItemFieldsFollowTheirRow) {
  const RankedItems items = KeywordCompletions("class", {});
  ASSERT_EQ(items.size(), 1u);
  const CompletionItem& item = items[0].item;
  EXPECT_EQ(items[0].score, 45);
  EXPECT_EQ(item.kind, 14);
  EXPECT_EQ(item.filter_text, "class");
  // The trailing space lets the next word be typed at once, and the command checked below asks the
  // editor to open suggestions again.
  EXPECT_EQ(item.insert_text, "class ");
  EXPECT_EQ(item.detail, "class declaration");
  EXPECT_EQ(item.insert_text_format, 0);
  ASSERT_TRUE(item.command.has_value());
  EXPECT_EQ(item.command->title, "Suggest");
  EXPECT_EQ(item.command->command, "editor.action.triggerSuggest");

  const RankedItems call = MagicMethodCompletions("__call");
  ASSERT_EQ(call.size(), 2u);  // __call, __callStatic
  // In snippet text a dollar sign after a backslash is literal, while ${1:name} is a tab stop, so
  // accepting the item writes $name with "name" selected. Format 2 in the protocol marks the text
  // as a snippet.
  EXPECT_EQ(call[0].item.insert_text,
            "__call(string \\$${1:name}, array \\$${2:arguments}): mixed");
  EXPECT_EQ(call[0].item.insert_text_format, 2);
  EXPECT_FALSE(call[0].item.command.has_value());
  const RankedItems tr = KeywordCompletions("try", {});
  ASSERT_EQ(tr.size(), 1u);
  EXPECT_EQ(tr[0].item.insert_text, "try {\n\t$1\n} catch (${2:Exception} \\$${3:e}) {\n\t$0\n}");
}

TEST(KeywordItemsTest, EmptyKeywordPrefixKeepsTheGivenList) {
  const RankedItems constructs = ConstructCompletions("", {});
  EXPECT_EQ(KeywordCompletions("", constructs), constructs);
  // With a prefix the keywords come after what was given.
  EXPECT_EQ(Labels(KeywordCompletions("ec", ConstructCompletions("ec", {}))),
            (std::vector<std::string>{"echo/40"}));
  // The given list is not filtered again: the four constructs found for "e" stay in front although
  // none starts with "el".
  EXPECT_EQ(Labels(KeywordCompletions("el", ConstructCompletions("e", {}))),
            (std::vector<std::string>{"empty/40", "echo/40", "exit/40", "eval/40", "else/35",
                                      "elseif/35"}));
}

// Placeholders stop at the first parameter that has a default or is variadic, even when a required
// one follows: a, an optional b and c give only ${1:a}.
TEST(KeywordItemsTest, CallSnippetTakesTheLeadingRequiredParameters) {
  auto param = [](std::string name, bool has_default = false, bool variadic = false) {
    symbols::ParamInfo p;
    p.name = std::move(name);
    p.has_default = has_default;
    p.variadic = variadic;
    return p;
  };
  EXPECT_EQ(CallSnippet("f", {}).first, "f()");
  EXPECT_TRUE(CallSnippet("f", {}).second);
  EXPECT_EQ(CallSnippet("f", {param("a"), param("b")}).first, "f(${1:a}, ${2:b})");
  EXPECT_EQ(CallSnippet("f", {param("a"), param("b", true), param("c")}).first, "f(${1:a})");
  EXPECT_EQ(CallSnippet("f", {param("a", true), param("b")}).first, "f()");
  EXPECT_EQ(CallSnippet("f", {param("a", false, true)}).first, "f()");
}

// Whitespace between the word and the cursor is skipped, but the start returned is that of the
// word: in the first row the cursor is at 12 and the start at 6. The word comes back in lower
// case.
TEST(CompletionScanTest, WordBeforeOffset) {
  struct Case {
    const char* marked;  // the cursor at $c
    const char* word;
    const char* start_mark;  // null: the start is 0
  };
  const Case cases[] = {
      {"<?php $s^new   $c^", "new", "s"},
      {"<?php Implements\t\n$s^Ins$c^", "ins", "s"},
      // A variable's name is no word; nor is a run that ends in a digit.
      {"<?php $x = $var$s^$c^", "", "s"},
      {"<?php foo(ab1$s^$c^", "", "s"},
      {"   $c^", "", nullptr},
  };
  for (const Case& c : cases) {
    const Annotations a(c.marked);
    const auto [word, start] = WordBeforeOffset(a.text(), a.point("c").offset);
    EXPECT_EQ(word, c.word) << c.marked;
    EXPECT_EQ(start, c.start_mark != nullptr ? a.point(c.start_mark).offset : 0) << c.marked;
  }
  // An offset past the end of the three-character text gets the same empty answer as offset 0.
  EXPECT_EQ(WordBeforeOffset("new", 0), (std::pair<std::string, int64_t>{"", 0}));
  EXPECT_EQ(WordBeforeOffset("new", 9), (std::pair<std::string, int64_t>{"", 0}));
}

// The span covers the name typed after use, and is empty but present when nothing follows yet.
// Refused rows include text that may still become function or const ("f", "con"), lists with a
// comma or brace, and a use inside a class body, where it names a trait.
TEST(CompletionScanTest, ImportLineSpan) {
  struct Case {
    const char* marked;
    bool found;
  };
  const Case cases[] = {
      {"<?php\nuse [[App\\Model\\Us]]^", true},
      {"<?php\n  USE [[]]^", true},
      {"<?php\nuse function f^", false},
      {"<?php\nuse f^", false},
      {"<?php\nuse con^", false},
      {"<?php\nuse const X^", false},
      {"<?php\nuser App^", false},
      {"<?php\nuse App\\A, B^", false},
      {"<?php\nuse App\\{A^", false},
      {"<?php\nclass A {\n    use Tr^", false},
  };
  for (const Case& c : cases) {
    const Annotations a(c.marked);
    const auto span = ImportLineSpan(a.text(), a.point().offset);
    ASSERT_EQ(span.has_value(), c.found) << c.marked;
    if (c.found) {
      EXPECT_EQ(span->start, a.range().start.offset) << c.marked;
      EXPECT_EQ(span->end, a.range().end.offset) << c.marked;
    }
  }
  EXPECT_FALSE(ImportLineSpan("use A", 9).has_value());
}

// A brace inside a string does not count, and closing a method body leads back to the class body.
// A plain enum is accepted, while an interface and a backed enum are not.
TEST(CompletionScanTest, ClassLikeBodiesAndDeclarationKeywords) {
  struct Case {
    const char* marked;
    bool in_body;
  };
  const Case cases[] = {
      {"<?php class A { ^", true},
      {"<?php final class A extends \\B\\C implements D, E\n{\n    ^", true},
      {"<?php abstract class A { public function f() { ^", false},
      {"<?php class A { public function f() { if ($x) { } } ^", true},
      {"<?php interface I { ^", false},
      {"<?php trait T { ^", true},
      {"<?php enum E: string { ^", false},
      {"<?php enum E { ^", true},
      {"<?php class A { $s = '{'; ^", true},
      {"<?php function f() { $s = \"class X {\"; ^", false},
      {"<?php if (1) { ^", false},
      {"<?php ^", false},
  };
  for (const Case& c : cases) {
    const Annotations a(c.marked);
    EXPECT_EQ(InClassLikeBody(a.text(), a.point().offset), c.in_body) << c.marked;
  }
  // Offset 39 is just after D, so the keyword has to be found back across the extends and
  // implements lists.
  EXPECT_EQ(DeclarationKeywordBefore("final class A extends B implements C, D ", 39), "class");
  EXPECT_EQ(DeclarationKeywordBefore("x = 1", 1), "");
  EXPECT_EQ(DeclarationKeywordBefore("interface I", 11), "interface");
}

// Each row runs all three helpers, so a row that one accepts also checks that the others do not. A
// name list needs a comma first: "implements B" gives nothing, "implements B, C, " gives the
// keyword. A catch clause counts only for its first type, so "A | B" is refused.
TEST(CompletionScanTest, NameListsCatchClausesAndVariableLists) {
  struct Case {
    const char* marked;
    const char* list_keyword;
    bool catch_start;
    bool global_list;
  };
  const Case cases[] = {
      {"<?php class A implements B, C, $c^", "implements", false, false},
      {"<?php class A implements B, \\C\\D,E$c^", "implements", false, false},
      {"<?php class A implements B$c^", "", false, false},
      {"<?php interface I extends A,$c^", "extends", false, false},
      {"<?php f(1, $c^", "", false, false},
      {"<?php try {} catch ($c^", "", true, false},
      {"<?php try {} CATCH ( Foo\\Ba$c^", "", true, false},
      {"<?php try {} catch (A | B$c^", "", false, false},
      {"<?php function f() { global $a, $b$c^", "", false, true},
      {"<?php function f() { global $c^", "", false, true},
      {"<?php function f() { myglobal $a$c^", "", false, false},
      {"<?php function f() { GLOBAL $a$c^", "", false, false},
  };
  for (const Case& c : cases) {
    const Annotations a(c.marked);
    const int64_t at = a.point("c").offset;
    EXPECT_EQ(KeywordBeforeNameList(a.text(), at), c.list_keyword) << c.marked;
    EXPECT_EQ(IsExceptionClauseStart(a.text(), at), c.catch_start) << c.marked;
    EXPECT_EQ(InGlobalVariableList(a.text(), at), c.global_list) << c.marked;
  }
}

// The result is the offset where the closure begins, a leading static included, or -1. The third
// row has f(1) among the parameters, so nested parentheses must be paired to get back to the
// function keyword.
TEST(CompletionScanTest, ClosureUseListStart) {
  struct Case {
    const char* marked;
    bool found;
  };
  const Case cases[] = {
      {"<?php $f = $s^static function ($x) use ($a, &$b$c^", true},
      {"<?php $f = $s^function &($x) use ($c^", true},
      {"<?php $f = $s^function ($x, $y = f(1)) use ($a$c^", true},
      {"<?php $f = fn($x) => use_it($a$c^", false},
      {"<?php foo($a, $b$c^", false},
      {"<?php $f = function ($x) user ($a$c^", false},
      {"<?php $f = function ($x) USE ($a$c^", false},
  };
  for (const Case& c : cases) {
    const Annotations a(c.marked);
    const int64_t got = ClosureUseListStart(a.text(), a.point("c").offset);
    EXPECT_EQ(got, c.found ? a.point("s").offset : -1) << c.marked;
  }
}

}  // namespace
}  // namespace phpq::lsp::navigation
