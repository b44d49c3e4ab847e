/*
 * Checks the text that DumpTree produces: a hand-built tree against a golden file, then the null
 * tree, byte escaping and a very deep chain. Tokens live outside the arena, in local storage that
 * has to outlast the dump.
 */
#include "ast/tree_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ast/arena.h"
#include "ast/nodes.h"
#include "golden.h"

namespace phpq::ast {
namespace {

// Resolves the name inside the directory given by the PHPQ_AST_TESTDATA macro, which the build has
// to define.
void ExpectGolden(const std::string& name, const std::string& got) {
  test::ExpectGolden(std::string(PHPQ_AST_TESTDATA) + "/" + name, got);
}

// Holds the tokens in a fixed array so that the pointers handed to nodes stay valid; a growing
// vector could move them. Indexes must stay below 12, and reusing one overwrites a token that
// nodes already point to.
struct Toks {
  Token t[12];
  Token* Make(int i, std::string_view v, Position p) {
    t[i].Value = v;
    t[i].Pos = p;
    return &t[i];
  }
};

// <?php if ($a) { echo "x\n", 'y'; } else {} with a class member list
// holding a null entry.
TEST(TreePrinterTest, Golden) {
  NodeArena a;
  Toks k;
  Token* var = k.Make(0, "$a", {1, 1, 10, 12});
  Token* echo = k.Make(1, "echo", {1, 1, 16, 20});
  Token* str = k.Make(2, "\"x\\n\"", {1, 1, 21, 26});
  Token* comma = k.Make(3, ",", {1, 1, 26, 27});
  Token* sq = k.Make(4, "'y'", {1, 1, 28, 31});
  Token* semi = k.Make(5, ";", {1, 1, 31, 32});
  Token* name = k.Make(6, "C", {2, 2, 6, 7});
  Token* eof = k.Make(7, "", {3, 3, 0, 0});

  auto* id = a.NewIdentifier(var->Pos, var, var->Value);
  auto* v = a.NewExprVariable(var->Pos, nullptr, nullptr, id, nullptr);
  auto* s1 = a.NewScalarString(str->Pos, nullptr, str, str->Value);
  auto* s2 = a.NewScalarString(sq->Pos, nullptr, sq, sq->Value);
  auto* e =
      a.NewStmtEcho({1, 1, 16, 32}, echo, a.NewNodeList2(s1, s2), a.NewTokenList1(comma), semi);
  auto* body = a.NewStmtStmtList({1, 1, 14, 34}, nullptr, a.NewNodeList1(e), nullptr);
  auto* els = a.NewStmtElse();  // no position
  auto* ifs = a.NewStmtIf({1, 1, 6, 42}, nullptr, nullptr, v, nullptr, nullptr, body, {}, els,
                          nullptr, nullptr);
  // Made without arguments and filled in afterwards, so the class has no position and its unset
  // fields stay empty in the dump.
  auto* cls = a.NewStmtClass();
  cls->Name = a.NewIdentifier(name->Pos, name, name->Value);
  // Four times -1 is a position that is present, unlike four zeros, so the dump covers both forms.
  cls->Statements = a.NewNodeList2(nullptr, a.NewStmtNop({-1, -1, -1, -1}, semi));
  auto* root = a.NewRoot({1, 2, 6, 20}, a.NewNodeList2(ifs, cls), eof);
  ExpectGolden("tree_dump.txt", DumpTree(root));
}

TEST(TreePrinterTest, NullTree) { EXPECT_EQ(DumpTree(nullptr), "null\n"); }

TEST(TreePrinterTest, ControlBytesAreEscaped) {
  NodeArena a;
  Token t;
  // The length counts bytes: seven ASCII ones, then the two bytes of one UTF-8 character. Control
  // bytes and \x7f are expected as escapes, while the two high bytes pass through unchanged.
  t.Value = std::string_view("a\"\\\t\r\x01\x7f\xc3\xa9", 9);
  Node* n = a.NewStmtInlineHtml({}, &t, t.Value);
  EXPECT_EQ(DumpTree(n),
            "StmtInlineHtml - InlineHTMLToken=\"a\\\"\\\\\\t\\r\\x01\\x7f\xc3\xa9\" "
            "Value=\"a\\\"\\\\\\t\\r\\x01\\x7f\xc3\xa9\"\n");
}

TEST(TreePrinterTest, DeepChainPrints) {
  NodeArena a;
  Node* n = a.NewExprVariable();
  // Each round wraps the previous node, giving 100000 negations around one variable; a printer
  // that recursed once per level would risk running out of stack here.
  for (int i = 0; i < 100000; ++i) n = a.NewExprBooleanNot({1, 1, 0, 1}, nullptr, n);
  std::string out = DumpTree(n);
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 100001u);
  EXPECT_EQ(out.substr(0, 24), "ExprBooleanNot 1:0..1:1\n");
  // The innermost node sits at depth 100000, which the line states as a number in parentheses. The
  // closing dash stands for the missing position.
  std::string last = "(100000) Expr: ExprVariable -\n";
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

}  // namespace
}  // namespace phpq::ast
