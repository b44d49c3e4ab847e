#include "workspace/todo_scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "parse_for_test.h"

namespace phpq::workspace {
namespace {

std::vector<TodoItem> Scan(std::string_view text, std::vector<symbols::SymbolPtr> symbols = {}) {
  auto file = test::ParseForTest(text);
  return ScanTodos(file->root, *file->text, symbols);
}

TEST(TodoScannerTest, CommentLines) {
  struct Case {
    const char* line;
    const char* marker;  // "" for no item
    const char* priority;
    const char* message;
  };
  const Case cases[] = {
      {"// todo fix this", "TODO", "", "fix this"},
      {"// TODO(high): fix", "TODO", "high", "fix"},
      {"// FIXME (urgent) now", "FIXME", "critical", "now"},
      {"// TODO: low remove later", "TODO", "low", "remove later"},
      {"// TODO: remove later", "TODO", "", "remove later"},
      {"// TODO(alice): check", "TODO", "", "(alice): check"},
      {"// TODO() x", "TODO", "", "() x"},
      {"// TODO.", "TODO", "", "."},
      {"// TODO", "TODO", "", ""},
      {"// - TODO x", "TODO", "", "x"},
      {"# @todo x", "TODO", "", "x"},
      {"/* NOTE: blocker, see below */", "NOTE", "critical", ", see below"},
      {"// TODOS", "", "", ""},
      {"// TODO.txt", "", "", ""},
      {"// see TODO below", "", "", ""},
      {"// [ ] TODO x", "", "", ""},
      // Ours: two markers on a line, the continuation strings, the doc tag.
      {"// HACK: TODO later", "HACK", "", "TODO later"},
      {"// TODO::class", "", "", ""},
      {"/** @deprecated use bar */", "", "", ""},
      {"/** @todo (med) tidy */", "TODO", "medium", "tidy"},
      {"// DEPRECATED: minor", "DEPRECATED", "low", ""},
      // Any run of leaders may stand before the marker, nothing else.
      {"// \"#'(*+-<>@[{` FIXME go", "FIXME", "", "go"},
      {"//ToDo:x", "TODO", "", "x"},
      {"// x TODO later", "", "", ""},
      {"// (TOD TODO", "", "", ""},
      {"// (BUGS HACK", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = std::string("<?php\n") + c.line + "\n$x = 1;\n";
    auto items = Scan(text);
    if (*c.marker == '\0') {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    const TodoItem& item = items[0];
    EXPECT_EQ(item.marker, c.marker);
    EXPECT_EQ(item.priority, c.priority);
    EXPECT_EQ(item.message, c.message);
    EXPECT_EQ(item.position.StartLine, 2);
    EXPECT_EQ(item.position.EndLine, 2);
    std::string lower = text, word = c.marker;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t marker = lower.find(word);
    EXPECT_EQ(item.position.StartPos, static_cast<int32_t>(marker));
    EXPECT_EQ(item.key, std::to_string(marker) + ":2:" + c.marker);
  }
}

// The look at the text that skips the walk must never skip a marker: every
// comment form, every byte a marker may follow, markers in any case.
TEST(TodoScannerTest, TextCheckKeepsEveryMarker) {
  const std::string_view openers[] = {"//", "#", "/*", "/**", "/*\n", "/**\n *", "/*\n\t\v\f"};
  const std::string_view befores[] = {"",  " ", "\t", "\"", "#", "'", "(", "*",   "+",
                                      "-", "<", ">",  "@",  "[", "{", "`", " \r "};
  const std::string_view words[] = {"todo", "FixMe",    "BUG",       "hAcK",
                                    "Note", "optimize", "DEPRECATED"};
  // What may follow a marker word, up to the end of the comment.
  const std::string_view afters[] = {" x", "", ":", "(low) y", ".", "!", "*", "s", "::x", "\t"};
  int items = 0;
  for (std::string_view opener : openers) {
    for (std::string_view before : befores) {
      for (std::string_view word : words) {
        for (std::string_view after : afters) {
          for (std::string_view close : {" */", "*/"}) {
            std::string comment = std::string(opener) + std::string(before) + std::string(word);
            comment += after;
            if (opener.starts_with("/*")) {
              comment += close;
            } else if (close == "*/") {
              continue;
            }
            const std::string text = "<?php\n$a = 1; " + comment + "\n$x = 1;\n";
            SCOPED_TRACE(text);
            auto file = test::ParseForTest(text);
            const std::vector<TodoItem> full = ScanTreeTodos(file->root, {});
            EXPECT_EQ(ScanTodos(file->root, *file->text, {}), full);
            if (!full.empty()) {
              EXPECT_TRUE(MayHoldTodos(text));
            }
            items += static_cast<int>(full.size());
          }
        }
      }
    }
  }
  EXPECT_GT(items, 0);
  // Openers inside strings and comments inside other comments' ranges do
  // not hide a comment from the text check.
  const std::string_view tricky[] = {
      "<?php $s = \"//\"; /* x\n TODO y */ $a = 1;\n",
      "<?php $s = '/*'; // FIXME z\n$b = '*/'; # NOTE w\n",
      "<?php $u = 'a//b'; $v = 'c/*d'; /** e\n * @todo f\n */ function g() {}\n",
      "<?php /* one */ /* two */ $x = 1 / 2; #HACK\n",
      "<?php /*/ x\n/** y\n * @deprecated q */\n",
      "<?php /**/ /***/ /*\n * BUG: r\n */\n",
  };
  for (std::string_view text : tricky) {
    SCOPED_TRACE(text);
    auto file = test::ParseForTest(text);
    const std::vector<TodoItem> full = ScanTreeTodos(file->root, {});
    EXPECT_FALSE(full.empty());
    EXPECT_EQ(ScanTodos(file->root, *file->text, {}), full);
  }
  // Long runs of openers without an end are read once each.
  for (std::string_view unit : {"/", "/*", "#", "*/", "//\n"}) {
    std::string text = "<?php ";
    for (int i = 0; i < 100000; ++i) text += unit;
    EXPECT_FALSE(MayHoldTodos(text)) << unit;
  }
  // No marker word after a byte a marker may follow: nothing to walk.
  EXPECT_FALSE(MayHoldTodos("<?php\n// debugging\n$notes = 1; // xTODO\n"));
  EXPECT_FALSE(MayHoldTodos(""));
  EXPECT_FALSE(MayHoldTodos("todo"));
  EXPECT_TRUE(MayHoldTodos("#todo"));
  // Nor where the line check would refuse it: a longer word, or a word
  // inside a sentence.
  EXPECT_FALSE(MayHoldTodos("<?php // notes"));
  EXPECT_FALSE(MayHoldTodos("<?php /* see the bug tracker */ // a hack: no\n"));
  EXPECT_FALSE(MayHoldTodos("<?php /**\n * @param int $x Deprecated since 2.0.\n */"));
  EXPECT_TRUE(MayHoldTodos("<?php /**\n * Note that x\n */"));
  EXPECT_TRUE(MayHoldTodos("<?php $a = 1; /*(TODO)*/"));
}

// The text check reads long comments sixteen bytes at a time: a marker at
// any offset in one, in either case, is found, a word after prose is not
// taken for one, and runs of first letters that no leader stands before are
// not either.
TEST(TodoScannerTest, TextCheckFindsMarkersAtEveryOffsetOfALongComment) {
  const std::string_view words[] = {"todo", "FIXME",    "Bug",       "hack",
                                    "NOTE", "optimize", "Deprecated"};
  for (std::string_view opener : {"// ", "/* ", "# "}) {
    for (std::string_view word : words) {
      for (size_t pad = 0; pad <= 40; ++pad) {
        for (char filler : {'-', 'x'}) {
          std::string text = "<?php " + std::string(opener) + std::string(pad, filler) + " " +
                             std::string(word) + " y";
          text += opener == "/* " ? " */\n" : "\n";
          // Leaders may stand before a marker, words may not.
          EXPECT_EQ(MayHoldTodos(text), filler == '-' || pad == 0) << text;
        }
      }
    }
  }
  std::string noise = "<?php // ";
  for (int i = 0; i < 50; ++i) noise += "xTODO xfixme abBUG cdHack efNOTE ghOptimize ijdeprecated ";
  noise += "\n/* ";
  for (int i = 0; i < 50; ++i) noise += "tfbhnod TFBHNOD xtodo ";
  noise += "*/\n";
  EXPECT_FALSE(MayHoldTodos(noise));
}

TEST(TodoScannerTest, BlockCommentOverSeveralLines) {
  test::Annotations marked(
      "<?php\n/*\n * $a^TODO first[[ one]]\n * nothing here\n   $b^FIXME(low) second */\n"
      "$x = 1;\n");
  auto items = Scan(marked.text());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].message, "first one");
  EXPECT_EQ(items[0].position,
            (base::Position{3, 3, marked.point("a").offset, marked.range().end.offset}));
  EXPECT_EQ(items[1].marker, "FIXME");
  EXPECT_EQ(items[1].priority, "low");
  EXPECT_EQ(items[1].message, "second");
  // EndPos is the end of the text before "*/".
  const int32_t close = static_cast<int32_t>(marked.text().find(" */"));
  EXPECT_EQ(items[1].position, (base::Position{5, 5, marked.point("b").offset, close}));
}

TEST(TodoScannerTest, CarriageReturnsStayOffTheMessage) {
  auto items = Scan("<?php\r\n/* TODO a\r\n   NOTE b\r\n*/\r\n$x = 1;\r\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].message, "a");
  EXPECT_EQ(items[1].message, "b");
  EXPECT_EQ(items[1].position.StartLine, 3);
}

symbols::SymbolPtr Decl(symbols::SymbolKind kind, std::string name, std::string owner,
                        int32_t start_line, int32_t end_line) {
  symbols::Symbol s;
  s.kind = kind;
  s.name = std::move(name);
  s.owner_fqcn = std::move(owner);
  s.fqcn = s.owner_fqcn.empty() ? "App\\" + s.name : s.owner_fqcn + "::" + s.name;
  s.pos = base::Position{start_line, end_line, 0, 0};
  return symbols::Share(std::move(s));
}

TEST(TodoScannerTest, Context) {
  using symbols::SymbolKind;
  const std::vector<symbols::SymbolPtr> symbols = {
      Decl(SymbolKind::kClass, "Mailer", "", 10, 30),
      Decl(SymbolKind::kMethod, "send", "App\\Mailer", 14, 20),
      Decl(SymbolKind::kClass, "Tiny", "", 40, 40),
      Decl(SymbolKind::kMethod, "one", "App\\Tiny", 40, 40),
      Decl(SymbolKind::kFunction, "helper", "", 50, 52),
      Decl(SymbolKind::kConst, "LIMIT", "", 60, 60),
      Decl(SymbolKind::kClass, "", "", 70, 71),
  };
  const std::pair<int32_t, const char*> cases[] = {
      {16, "Mailer::send()"},  // method body
      {12, "Mailer"},          // class body: a doc block above a method is the class's
      {40, "Tiny::one()"},     // equal spans: the method wins
      {51, "helper()"},        // function body
      {45, "helper()"},        // up to five lines above a declaration
      {44, ""},                // six lines above
      {58, ""},                // constants name nothing
      {70, "Anon"},            // no name: the short fqcn
      {5, "Mailer"},           // five lines above the class
  };
  auto with_anon = symbols;
  symbols::Symbol anon = *with_anon.back();
  anon.fqcn = "App\\Sub\\Anon";
  with_anon.back() = symbols::Share(anon);
  for (const auto& [line, want] : cases) {
    EXPECT_EQ(FindTodoContext(with_anon, line), want) << line;
  }
  // Through a scan: a marker in a method body.
  auto items = Scan("<?php\nclass Mailer {\n  function send() {\n    // TODO fix\n  }\n}\n",
                    {Decl(SymbolKind::kClass, "Mailer", "", 2, 6),
                     Decl(SymbolKind::kMethod, "send", "App\\Mailer", 3, 5)});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].context, "Mailer::send()");
}

TEST(TodoScannerTest, OneCommentReachedTwiceGivesOneItem) {
  const std::string text = "<?php // TODO once\n;;";
  lexer::Token comment;
  comment.ID = lexer::T_COMMENT;
  comment.Value = std::string_view(text).substr(6, 12);
  comment.Pos = {1, 1, 6, 18};
  lexer::Token* comments[] = {&comment, &comment};
  lexer::Token semicolon;
  semicolon.ID = ';';
  semicolon.Pos = {2, 2, 19, 20};
  semicolon.FreeFloating = {comments, 2, 2};
  ast::StmtNop first, second;
  first.node_type = second.node_type = ast::StmtNop::kType;
  first.SemicolonToken = second.SemicolonToken = &semicolon;
  ast::Node* statements[] = {&first, &second};
  ast::Root root;
  root.node_type = ast::Root::kType;
  root.Statements = {statements, 2, 2};
  int reached = 0;
  ForEachCommentToken(&root, [&](const lexer::Token*) { ++reached; });
  EXPECT_EQ(reached, 4);
  auto items = ScanTodos(&root, text, {});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].message, "once");
}

TEST(TodoScannerTest, NothingForAbsentInput) {
  EXPECT_TRUE(ScanTodos(nullptr, "", {}).empty());
  EXPECT_TRUE(ScanCommentTodos(nullptr, lexer::T_COMMENT).empty());
  lexer::Token empty;
  empty.Pos = {1, 1, 6, 6};
  EXPECT_TRUE(ScanCommentTodos(&empty, lexer::T_COMMENT).empty());
  EXPECT_EQ(NormalizePriority("  Blocker "), "critical");
  EXPECT_EQ(NormalizePriority("soon"), "");
}

TEST(TodoScannerTest, ItemsAreSortedByOffset) {
  auto items = Scan(
      "<?php\nfunction f() { // NOTE b\n}\n// TODO a\nclass C { /** FIXME c */ function m() {} "
      "}\n");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].marker, "NOTE");
  EXPECT_EQ(items[1].marker, "TODO");
  EXPECT_EQ(items[2].marker, "FIXME");
  EXPECT_LT(items[0].position.StartPos, items[1].position.StartPos);
  EXPECT_LT(items[1].position.StartPos, items[2].position.StartPos);
}

}  // namespace
}  // namespace phpq::workspace
