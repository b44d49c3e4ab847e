#include "format/php/statement_list.h"

#include <gtest/gtest.h>

#include <string>

#include "annotations.h"
#include "ast/nodes.h"
#include "core_format.h"
#include "format/php/gap_printer.h"
#include "parse_for_test.h"

namespace phpq::format::php {
namespace {

FormatOptions Options() {
  FormatOptions o;
  NormalizeFormatOptions(o);
  return o;
}

TEST(StatementListTest, StatementClasses) {
  EXPECT_EQ(ClassOf(ast::NodeType::StmtInlineHtml), StatementClass::kLoose);
  EXPECT_EQ(ClassOf(ast::NodeType::StmtNop), StatementClass::kLoose);
  for (ast::NodeType t :
       {ast::NodeType::StmtEcho, ast::NodeType::StmtReturn, ast::NodeType::StmtExpression,
        ast::NodeType::StmtUnset, ast::NodeType::StmtGlobal, ast::NodeType::StmtStatic,
        ast::NodeType::StmtThrow, ast::NodeType::StmtBreak, ast::NodeType::StmtContinue,
        ast::NodeType::StmtDeclare, ast::NodeType::StmtHaltCompiler}) {
    EXPECT_EQ(ClassOf(t), StatementClass::kSimple) << ast::NodeTypeName(t);
  }
  EXPECT_EQ(ClassOf(ast::NodeType::StmtIf), StatementClass::kOther);
  EXPECT_EQ(ClassOf(ast::NodeType::StmtClass), StatementClass::kOther);
}

TEST(StatementListTest, CloseTagTexts) {
  struct Case {
    const char* text;
    const char* normalized;
  };
  for (const Case& c : {Case{" ?> ", "?>"}, Case{"?", "?"}, Case{";; ?>", "?>"},
                        Case{"a ?>", "a ?>"}, Case{"?> x", "?> x"}, Case{";", ";"}}) {
    EXPECT_EQ(NormalizeCloseTagText(c.text), c.normalized) << c.text;
  }
  struct Tail {
    const char* span;
    const char* tag;
  };
  for (const Tail& t : {Tail{"echo 1 ?>\n", "?>"}, Tail{"echo 1 // c ?>", "// c ?>"},
                        Tail{"echo 1 # h ?>", "# h ?>"}, Tail{"echo 1 /* b */ ?>", "/* b */ ?>"},
                        // "//" in a string is no comment.
                        Tail{"echo 'http://x' ?>", "?>"}, Tail{"echo 1;", ""},
                        Tail{"echo '<?>'", ""}, Tail{"foo(); // c\n?>", "?>"}}) {
    const std::string span = t.span;
    EXPECT_EQ(TrailingCloseTag(span, 0, static_cast<int64_t>(span.size())), t.tag) << t.span;
  }
  EXPECT_EQ(TrailingComment("$a = 1; // one"), "// one");
  EXPECT_EQ(TrailingComment("$a = '//'; /* b */"), "/* b */");
  EXPECT_EQ(TrailingComment("$a = \"//\";"), "");
  EXPECT_EQ(TrailingComment("// earlier\n$a;"), "");
}

TEST(StatementListTest, IslandTests) {
  const std::string text = "<p><?php foo(); ?></p>\n<?php\nbar();\n?>";
  const int64_t n = static_cast<int64_t>(text.size());
  EXPECT_TRUE(IsOneLineIsland(text, 0, 23));
  EXPECT_FALSE(IsOneLineIsland(text, 23, n));
  EXPECT_FALSE(IsOneLineIsland(text, 5, 5));
  EXPECT_FALSE(OpenTagStartsLine(text, 0, 10));  // "<p>" before the tag
  EXPECT_TRUE(OpenTagStartsLine(text, 23, n));
  EXPECT_FALSE(OpenTagStartsLine(text, -1, 3));
}

TEST(StatementListTest, IslandNetDeltaCountsAFinalBraceOnce) {
  EXPECT_EQ(IslandNetDelta("<?php if ($a) {"), 1);
  EXPECT_EQ(IslandNetDelta("} else {"), 0);
  EXPECT_EQ(IslandNetDelta("}"), -1);
  EXPECT_EQ(IslandNetDelta("echo '{'; /* { */ // {\n"), 0);
  EXPECT_EQ(IslandNetDelta("echo \"{$a}\"; {"), 1);
}

// A gap holding a whole island: its code, closing tag and region.
TEST(StatementListTest, IslandInsideOneGap) {
  const FormatOptions options = Options();
  const test::Annotations a("<p>$host^<?php if ($a) { ?></p>");
  FormatState state = NewFormatState(a.text(), "    ", options);
  PrintGap(state, a.text(), 0, static_cast<int64_t>(a.text().size()), "");
  EXPECT_EQ(state.CodeBuffer->Bytes(), "<?php if ($a) { ?>");
  EXPECT_EQ(state.HostBuffer->Bytes(), "<p></p>");
  ASSERT_EQ(state.Regions.size(), 1u);
  const CodeRegion& r = state.Regions[0];
  EXPECT_EQ(r.CodeStart, 0);
  EXPECT_EQ(r.CodeEnd, 18);
  EXPECT_EQ(r.HostOffset, a.point("host").offset);
  EXPECT_EQ(r.NetDelta, 1);
  EXPECT_FALSE(r.Opened);
  EXPECT_FALSE(state.InPhp);
}

// Outside PHP a "?>" is host text; inside a string of the gap's PHP an
// opening tag is none.
TEST(StatementListTest, GapTagsOnlyWhereTheyAreTags) {
  const FormatOptions options = Options();
  {
    const std::string text = "a ?> b";
    FormatState state = NewFormatState(text, "    ", options);
    PrintGap(state, text, 0, static_cast<int64_t>(text.size()), "");
    EXPECT_EQ(state.HostBuffer->Bytes(), text);
    EXPECT_EQ(state.CodeBuffer->Len(), 0u);
  }
  {
    const std::string text = "/* <?php ?> */\n";
    FormatState state = NewFormatState(text, "    ", options);
    state.InPhp = true;
    state.CodeBuffer->Write("<?php\n");
    PrintGap(state, text, 0, static_cast<int64_t>(text.size()), "");
    EXPECT_EQ(state.CodeBuffer->Bytes(), "<?php\n/* <?php ?> */\n");
    EXPECT_TRUE(state.InPhp);
  }
}

// What follows a long opening tag decides the code written and whether the
// next statement goes on on the tag's line.
TEST(StatementListTest, AfterTheOpenTag) {
  struct Case {
    const char* gap;
    const char* code;
    bool after_open_tag;
  };
  const FormatOptions options = Options();
  for (const Case& c :
       {Case{"<?php\n\n\n", "<?php\n\n\n", false}, Case{"<?php  \n", "<?php\n", false},
        Case{"<?php ", "<?php ", true}, Case{"<?php", "<?php ", true},
        Case{"<?php /* c */ ", "<?php /* c */\n", false},
        Case{"<?php /* a\n b */ ", "<?php /* a\nb */ ", true},
        Case{"<?php /* a\n b */\n", "<?php /* a\nb */\n", false}}) {
    const std::string text = c.gap;
    FormatState state = NewFormatState(text, "    ", options);
    PrintGap(state, text, 0, static_cast<int64_t>(text.size()), "");
    EXPECT_EQ(state.CodeBuffer->Bytes(), c.code) << c.gap;
    EXPECT_EQ(state.AfterOpenTag, c.after_open_tag) << c.gap;
    EXPECT_TRUE(state.InPhp);
    ASSERT_EQ(state.Regions.size(), 1u);
    EXPECT_EQ(state.Regions[0].CodeEnd, -1);
  }
}

// A trailing comment after the opening tag ends the tag's line: what
// follows writes its own indentation.
TEST(StatementListTest, TrailingCommentEndsTheOpenTagsLine) {
  const FormatOptions options = Options();
  const std::string text = "<?php // c\n";
  FormatState state = NewFormatState(text, "    ", options);
  PrintGap(state, text, 0, static_cast<int64_t>(text.size()), "");
  EXPECT_EQ(state.CodeBuffer->Bytes(), "<?php // c\n");
  EXPECT_FALSE(state.AfterOpenTag);
}

TEST(StatementListTest, FormatBlockIndentsOneLevel) {
  const FormatOptions options = Options();
  const std::string text = "<?php\n{\nfoo();\n\n  bar();\n}\n";
  auto parsed = test::ParseForTest(text);
  ASSERT_TRUE(parsed->errors.empty());
  const auto* root = ast::Cast<ast::Root>(parsed->root);
  const auto* block = ast::Cast<ast::StmtStmtList>(root->Statements[0]);
  FormatState state = NewFormatState(*parsed->text, "    ", options);
  state.InPhp = true;
  FormatBlock(state, *parsed->text, block->Statements, block->OpenBraceToken->Pos.EndPos,
              block->CloseBraceToken->Pos.StartPos);
  EXPECT_EQ(state.CodeBuffer->Bytes(), "{\n    foo();\n\n    bar();\n}");
  EXPECT_EQ(state.IndentLevel, 0);

  // Right after an opening tag on its line: a bare brace.
  FormatState after = NewFormatState(*parsed->text, "    ", options);
  after.CodeBuffer->Write("<?php ");
  after.AfterOpenTag = true;
  after.InPhp = true;
  FormatBlock(after, *parsed->text, block->Statements, block->OpenBraceToken->Pos.EndPos,
              block->CloseBraceToken->Pos.StartPos);
  EXPECT_EQ(after.CodeBuffer->Bytes(), "<?php {\n    foo();\n\n    bar();\n}");
}

// Whole documents: what the printer keeps that the rules alone would lose
// or move, each also formatting to itself.
TEST(StatementListTest, DocumentsKeepWhatTheySay) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      // __halt_compiler's data stays byte for byte.
      {"<?php\n__halt_compiler();  raw\n\n  data", "<?php\n__halt_compiler();  raw\n\n  data"},
      // Comments between an expression and its end.
      {"<?php\nfoo() /* a */;\n", "<?php\nfoo() /* a */;\n"},
      {"<?php\nfoo() // a\n;\n", "<?php\nfoo() // a\n;\n"},
      {"<?php\n$x = 1 // e\n?>\n", "<?php\n$x = 1; // e\n?>\n"},
      // A comment before the closing tag of a one-line island.
      {"<p><?php echo 2 # h ?></p>", "<p><?php echo 2; # h ?></p>"},
      // Blanks between a ";" and the closing tag stay PHP.
      {"<p><?= $a; ?></p>", "<p><?= $a ?></p>"},
      // A short echo statement whose tag follows its ";".
      {"<p>\n  <?= $a; ?>\n</p>", "<p>\n  <?= $a ?>\n</p>"},
      // A line comment before the comment the closing tag takes keeps its
      // line end; "//" in a string is no comment.
      {"<p><?php\nfoo() // x\n # t ?>", "<p><?php foo(); // x\n# t ?>"},
      {"<p><?php echo '//' ?>", "<p><?php echo '//'; ?>"},
      // A statement in PHP already is no island.
      {"<p><?php ; foo(); ?></p>", "<p><?php ;\nfoo(); ?></p>"},
      {"x<?php\n\n  echo 1 ?>", "x<?php\n\necho 1; ?>"},
  };
  for (const Case& c : cases) {
    const CoreFormatted got = CoreFormat(c.input);
    ASSERT_TRUE(got.parsed) << c.input;
    EXPECT_EQ(got.text, c.output) << c.input;
    EXPECT_EQ(CoreFormat(got.text).text, got.text) << c.input;
  }
}

TEST(StatementListTest, FormatRootEndsTheOpenIsland) {
  const FormatOptions options = Options();
  const std::string text = "<?php\nfoo();\n";
  auto parsed = test::ParseForTest(text);
  FormatState state = NewFormatState(*parsed->text, "    ", options);
  FormatRoot(state, *parsed->text, parsed->root);
  EXPECT_EQ(state.CodeBuffer->Bytes(), text);
  EXPECT_EQ(state.Regions.size(), 1u);
  EXPECT_EQ(state.Regions[0].CodeEnd, static_cast<int64_t>(text.size()));
}

}  // namespace
}  // namespace phpq::format::php
