/*
 * Checks the helpers that lay out bracketed lists on plain strings and on small parsed snippets.
 * One group decides whether a list goes on several lines, from the mode, the width, comments and a
 * trailing comma. A second renders the items and joins them again, reading the blank lines between
 * them back from the source. The rest moves text to a new indentation without touching lines that
 * start inside a string, and works out how far a continued expression is indented. The parsed
 * tests stop at a parse error, since they go on to use offsets and nodes of the tree.
 */
#include "format/php/list_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "format/formatconfig/format_options.h"
#include "format/php/format_state.h"
#include "format/php/literal_lines.h"
#include "format/php/source_text.h"
#include "parse_for_test.h"

namespace phpq::format::php {
namespace {

using test::Annotations;

// The rows fix which rule wins. A comment forces several lines even under "force-single-line",
// while a trailing comma forces them in the other modes but not there. Width counts in "auto"
// only, and a line break in the source only when preserving; an empty mode preserves as well.
TEST(ListLayoutTest, WantsMultiLineMatrix) {
  // The two lengths sit on either side of the limit of 80 passed below: 80 still fits, 81 does
  // not.
  const std::string eighty(80, 'x'), eighty_one(81, 'x');
  struct Case {
    const char* mode;
    const char* inner;
    // Filler that gives the length of the list on one line; its content has nothing to do with the
    // inner text.
    const std::string* one_line;
    // The two flags are passed in as they are and not worked out from the inner text, so a row can
    // set one without writing a comment or comma there.
    bool comment;
    bool comma;
    bool want;
  };
  const Case cases[] = {
      {"auto", "a, b", &eighty, false, false, false},
      {"auto", "a, b", &eighty_one, false, false, true},
      {"auto", "a,\nb", &eighty, false, false, false},  // a source line break does not count
      {"auto", "a, b,", &eighty, false, true, true},
      {"auto", "a, b", &eighty, true, false, true},
      {"force-multi-line", "a", &eighty, false, false, true},
      {"force-single-line", "a,\nb,", &eighty_one, false, true, false},
      {"force-single-line", "a // c", &eighty, true, false, true},
      {"preserve", "a, b", &eighty_one, false, false, false},
      {"preserve", "a,\nb", &eighty, false, false, true},
      {"preserve", "a, b,", &eighty, false, true, true},
      {"preserve", "a, b", &eighty, true, false, true},
      {"", "a,\nb", &eighty, false, false, true},
      {"Auto", "a, b", &eighty_one, false, false, false},  // compared exactly: reads as preserve
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WantsMultiLine(c.mode, c.inner, *c.one_line, c.comment, c.comma, 80), c.want)
        << c.mode << " / " << c.inner << " / " << c.one_line->size();
  }
}

TEST(ListLayoutTest, ContainsComment) {
  struct Case {
    const char* text;
    bool comment;
  };
  const Case cases[] = {
      {"'//', \"/*\"", false},
      {R"('it\'s // no', 1)", false},
      {R"("a\"b // no")", false},
      {"1, // yes", true},
      {"1, /* yes */ 2", true},
      {"1, # after code", false},
      {"1,\n  # at a line start", true},
      {"# first", true},
      {"1,\r\t# after a carriage return", true},
      {"#[Attr] $x", true},  // as the list helpers have it: an attribute line reads as one
      {"a / b", false},
      {"\\'a' // c", true},  // a backslash outside strings escapes nothing
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsComment(c.text), c.comment) << c.text;
}

TEST(ListLayoutTest, EndsWithComma) {
  EXPECT_TRUE(EndsWithComma("a, b,"));
  // White space and line breaks after the comma are skipped; text of white space alone has no
  // comma to find.
  EXPECT_TRUE(EndsWithComma("a,\n\t \r\n"));
  EXPECT_FALSE(EndsWithComma("a, b"));
  EXPECT_FALSE(EndsWithComma(""));
  EXPECT_FALSE(EndsWithComma(" \n"));
}

// Looks only at the first assignment statement: if its right side is not an array literal the
// result is null, even when a later one has an array. The node belongs to the parsed file, which
// has to outlive it.
const ast::ExprArray* FirstArray(const parsecache::ParsedFile& file) {
  const auto* root = ast::Cast<ast::Root>(file.root);
  for (const ast::Node* s : root->Statements) {
    if (const auto* e = ast::As<ast::StmtExpression>(s)) {
      if (const auto* assign = ast::As<ast::ExprAssign>(e->Expr)) {
        return ast::As<ast::ExprArray>(assign->Expr);
      }
    }
  }
  return nullptr;
}

TEST(ListLayoutTest, RenderAndJoinKeepBlankLinesBetweenItems) {
  // The double brackets are range marks that are taken out of the text, so one bracket on each
  // side remains and PHP sees a plain array of four items.
  Annotations a("<?php\n$a = [[[\n\n  1,\n  2,\n\n\n  3, // c\n\n  4,\n]]];\n");
  auto parsed = test::ParseForTest(a.text());
  ASSERT_EQ(test::ErrorText(*parsed), "");
  const ast::ExprArray* array = FirstArray(*parsed);
  ASSERT_NE(array, nullptr);
  const std::string& source = a.text();
  int calls = 0;
  // Pads its result with blanks on purpose: the items must come back trimmed. The counter shows
  // that each of the four items is rendered once.
  const ItemRenderer render = [&](const ast::Node* n, std::string_view indent) {
    ++calls;
    EXPECT_EQ(indent, "\t");
    return std::string(" ") + std::string(NodeSource(source, n)) + " ";
  };
  const std::vector<ListItem> items = RenderListItems(source, array->Items, "\t", render);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(items[0].Text, "1");
  EXPECT_EQ(items[3].Text, "4");
  // The rendered items hold no blank lines, so the joiner needs the source and these two offsets
  // to count those between the items.
  const int64_t from = a.range().start.offset, limit = a.range().end.offset;
  // Blank lines before the first item go; two between 2 and 3 stay; the one
  // after a comment is not counted.
  EXPECT_EQ(JoinListItemsMultiLine(source, from, limit, items, true, "\t"),
            "\t1,\n\t2,\n\n\n\t3,\n\t4,");
  // The flag governs only the comma after the last item; the commas between items are written
  // either way.
  EXPECT_EQ(JoinListItemsMultiLine(source, from, limit, items, false, "  "),
            "  1,\n  2,\n\n\n  3,\n  4");
  EXPECT_EQ(JoinListItemsMultiLine(source, from, limit, {}, true, "\t"), "");

  // Nodes without a position and empty renderings are left out.
  ast::Node bare{};
  // Of the four entries only the first survives: the second has no position, the third is null and
  // the last renders to white space, which trims to nothing.
  const std::vector<const ast::Node*> nodes = {array->Items[0], &bare, nullptr, array->Items[1]};
  const auto some = RenderListItems(source, nodes, "\t", [&](const ast::Node* n, std::string_view) {
    return n == array->Items[1] ? std::string(" \n") : std::string(NodeSource(source, n));
  });
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].Text, "1");
}

// A line loses the old indentation if it starts with it, then gets the new one; blank lines end up
// empty. In the third case " b" has one blank where two are asked for, so it keeps that blank and
// becomes "x b".
TEST(ListLayoutTest, ReindentText) {
  EXPECT_EQ(ReindentText("a\n    b\n\n    c", "    ", "\t"), "\ta\n\tb\n\n\tc");
  EXPECT_EQ(ReindentText("", "  ", "\t"), "");
  EXPECT_EQ(ReindentText("  a\n  \n b", "  ", "x"), "xa\n\nx b");
  EXPECT_EQ(ReindentText("a\n  b", "", "\t"), "\ta\n\t  b");
}

TEST(ListLayoutTest, ReindentTextKeepsTheLinesOfStrings) {
  const std::string code =
      "$a = <<<EOT\n    body\n\n    EOT;\n    $b = 'x\n    y';\n    $c = \"p\n  \";\n    "
      "$d = <<<'N'\n  n\n  N;\n    $e = 1;";
  // A line is flagged when its first character lies inside a string. The closing line of a heredoc
  // is flagged too, because its indentation decides how much PHP strips from the body, so moving
  // it would change the value.
  const std::vector<bool> inside = LinesInsideLiterals(code);
  const std::vector<bool> want = {false, true, true,  true, false, true,
                                  false, true, false, true, true,  false};
  EXPECT_EQ(inside, want);
  EXPECT_EQ(ReindentText(code, "    ", "\t", inside),
            "\t$a = <<<EOT\n    body\n\n    EOT;\n\t$b = 'x\n    y';\n\t$c = \"p\n  \";\n\t"
            "$d = <<<'N'\n  n\n  N;\n\t$e = 1;");
}

TEST(ListLayoutTest, LinesInsideLiteralsOfAnIsland) {
  // An island brings its own opening tag; a string left open runs to the end.
  EXPECT_EQ(LinesInsideLiterals("<?php\n$a = 'x\ny';\n?>"),
            (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(LinesInsideLiterals("$a = \"x\ny\nz"), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(LinesInsideLiterals("f(1)"), (std::vector<bool>{false}));
  // A line that starts within a block comment may move, but one within backticks belongs to the
  // shell command and may not.
  EXPECT_EQ(LinesInsideLiterals("/* a\n b */\n`ls\n`"),
            (std::vector<bool>{false, false, false, true}));
}

TEST(ListLayoutTest, LineBreaksAroundATokenAndContinuationIndent) {
  Annotations a("<?php\n    $x = $a\n        . $b . $c\n    ;\n");
  auto parsed = test::ParseForTest(a.text());
  ASSERT_EQ(test::ErrorText(*parsed), "");
  const auto* root = ast::Cast<ast::Root>(parsed->root);
  const auto* stmt = ast::Cast<ast::StmtExpression>(root->Statements[0]);
  const auto* assign = ast::Cast<ast::ExprAssign>(stmt->Expr);
  const auto* outer = ast::Cast<ast::ExprBinaryConcat>(assign->Expr);  // ($a . $b) . $c
  const auto* inner = ast::Cast<ast::ExprBinaryConcat>(outer->Left);
  const std::string& s = a.text();
  EXPECT_TRUE(NewlineBeforeToken(s, inner->Left, inner->OperatorToken));
  EXPECT_FALSE(NewlineAfterToken(s, inner->OperatorToken, inner->Right));
  EXPECT_FALSE(NewlineBeforeToken(s, inner, outer->OperatorToken));
  EXPECT_FALSE(NewlineBeforeToken(s, nullptr, outer->OperatorToken));
  EXPECT_FALSE(NewlineBeforeToken(s, inner->Left, nullptr));
  // A line feed does follow the semicolon, yet with no next node the answer is false.
  EXPECT_FALSE(NewlineAfterToken(s, stmt->SemicolonToken, nullptr));

  FormatOptions options;
  NormalizeFormatOptions(options);
  FormatState state = NewFormatState(s, "  ", options);
  // $a follows "$x = " on its line: one unit deeper than the line's 4 blanks.
  EXPECT_EQ(ContinuationIndent(state, s, inner->Left, "  "), "      ");
  // $b follows ". " on a line of 8 blanks; a deeper current indent wins.
  EXPECT_EQ(ContinuationIndent(state, s, inner->Right, "          "), "            ");
  // The assignment starts its line: the line's indentation as it is.
  EXPECT_EQ(ContinuationIndent(state, s, assign, ""), "    ");
  // Without a node the current indentation comes back unchanged.
  EXPECT_EQ(ContinuationIndent(state, s, nullptr, "\t"), "\t");
  Annotations flat("<?php\n$y = 1;\n");
  auto p2 = test::ParseForTest(flat.text());
  const auto* r2 = ast::Cast<ast::Root>(p2->root);
  // The statement starts its line at column zero and the current indentation is empty, so the
  // result is one unit of two blanks.
  EXPECT_EQ(ContinuationIndent(state, flat.text(), r2->Statements[0], ""), "  ");
}

}  // namespace
}  // namespace phpq::format::php
