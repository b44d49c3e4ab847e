// Expressions: every form parses into the expected tree (golden dumps in
// testdata/expressions), operator grouping in a table, and direct checks of
// the fields where a wrong choice would still give a plausible dump.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "ast/tree_printer.h"
#include "ast/walk.h"
#include "golden.h"
#include "parse_for_test.h"
#include "parse_helpers.h"
#include "parser/actions_expressions.h"

namespace phpq::parser {
namespace {

constexpr int kVersion = 85;

class ExpressionGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExpressionGoldenTest, TreeMatchesGolden) { testing::CheckGolden("expressions", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fixtures, ExpressionGoldenTest,
                         ::testing::ValuesIn(testing::GoldenFixtures("expressions")),
                         [](const auto& info) { return info.param; });

// Records are reused from the pools after each reset: parsing every fixture
// twice with one parser, in turn, must give each tree unchanged, so no field
// of an earlier tree survives in a record that an action fills field by
// field.
TEST(ExpressionReuseTest, ReparsedFixturesGiveTheSameTrees) {
  const std::string dir = std::string(PHPQ_PARSER_TESTDATA) + "/expressions/";
  std::vector<std::string> texts;
  std::vector<std::string> first;
  testing::TestParser t;
  for (const auto& name : testing::GoldenFixtures("expressions")) {
    texts.push_back(testing::ReadFile(dir + name + ".php"));
  }
  for (const auto& text : texts) {
    t.Parse(text);
    first.push_back(t.Dump());
  }
  // Runs backwards, so that a text follows another neighbour than in the first pass and its
  // records come from another tree. The condition tests i before lowering it, so 3 texts are
  // visited as 2, 1, 0 and the unsigned counter is not used after it wraps.
  for (size_t i = texts.size(); i-- > 0;) {
    t.Parse(texts[i]);
    EXPECT_EQ(t.Dump(), first[i]) << i;
  }
  // Fresh mode builds the same trees from records of their own.
  for (size_t i = 0; i < texts.size(); ++i) {
    t.Parse(texts[i], 0, /*fresh=*/true);
    EXPECT_EQ(t.Dump(), first[i]) << i;
  }
}

// The grouping of an expression as a compact prefix form: "(op left right)"
// for operators, with the operator written as the node's tokens; variables,
// names and literals as their bytes; parentheses kept as "{inner}".
std::string Grouping(const ast::Node* n) {
  // Special forms are handled first; a node that matches none of them goes through the field
  // table, whose order gives the order of the parts.
  if (n == nullptr) return "null";
  if (auto* v = ast::As<ast::ExprVariable>(n); v && ast::As<ast::Identifier>(v->Name)) {
    return std::string(ast::As<ast::Identifier>(v->Name)->Value);
  }
  // The parentheses node is kept in the output: ($a + $b) * $c gives (* {(+ $a $b)} $c), so
  // written grouping can be told from grouping by precedence.
  if (auto* b = ast::As<ast::ExprBrackets>(n)) return "{" + Grouping(b->Expr) + "}";
  if (auto* a = ast::As<ast::Argument>(n)) {
    // The three dots of f(...) stand alone and print as such; a spread argument prints only its
    // expression.
    return a->EllipsisToken && !a->Expr ? "..." : Grouping(a->Expr);
  }
  if (auto* c = ast::As<ast::ExprConstFetch>(n)) return Grouping(c->Const);
  // Tokens are joined without regard to the operands between them, so a ternary shows as ?: and an
  // arrow function as fn()=>.
  std::string tokens;
  std::string bytes;
  std::vector<std::string> children;
  for (const auto& f : ast::NodeFields(n->node_type)) {
    switch (f.Kind) {
      case ast::FieldKind::kToken:
        if (const auto* t = ast::TokenAt(n, f.Offset)) tokens += t->Value;
        break;
      case ast::FieldKind::kBytes:
        bytes = ast::BytesAt(n, f.Offset);
        break;
      case ast::FieldKind::kNode:
        // An absent child is skipped: $a ?: $b gives (?: $a $b), with two operands where the full
        // ternary has three.
        if (const auto* c = ast::NodeAt(n, f.Offset)) children.push_back(Grouping(c));
        break;
      case ast::FieldKind::kNodeList:
        for (const auto* c : ast::NodeListAt(n, f.Offset)) children.push_back(Grouping(c));
        break;
      case ast::FieldKind::kTokenList:
        break;
    }
  }
  // A literal or an identifier has bytes and no children, and prints bare.
  if (!bytes.empty() && children.empty()) return bytes;
  // Without this a name would print as an operator with no tokens, ( B) instead of B.
  if (ast::As<ast::NameName>(n)) return std::string(children.empty() ? "" : children[0]);
  // For 1 + 2 * 3 the inner node has already become (* 2 3), so the result is (+ 1 (* 2 3)).
  // Prefix and postfix forms look alike: $a++ gives (++ $a).
  std::string out = "(" + tokens;
  for (const auto& c : children) out += " " + c;
  return out + ")";
}

struct GroupingCase {
  std::string expr;
  std::string want;  // the grouping, or "error at N" for a syntax error at byte N of expr
};

class GroupingTest : public ::testing::Test {
 protected:
  std::string GroupingOf(const std::string& expr) {
    const std::string text = "<?php " + expr + ";";
    auto* root = ast::Cast<ast::Root>(t_.Parse(text, kVersion));
    if (!t_.errors.empty()) {
      const auto& e = t_.errors.front();
      // Takes off the 6 bytes of the open tag so that the offset counts from the start of expr:
      // for $a == $b == $c the second operator is at 15 in the text and 9 in expr. Later reports
      // are ignored, and a report without a position gives -1.
      return "error at " + std::to_string(e.Position ? e.Position->StartPos - 6 : -1);
    }
    if (root == nullptr || root->Statements.empty()) return "no statement";
    if (auto* s = ast::As<ast::StmtExpression>(root->Statements[0])) return Grouping(s->Expr);
    return Grouping(root->Statements[0]);
  }
  void Check(const std::vector<GroupingCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(GroupingOf(c.expr), c.want) << c.expr;
  }

  testing::TestParser t_;
};

TEST_F(GroupingTest, ArithmeticShiftsAndConcatenation) {
  Check({
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"1 - 2 - 3", "(- (- 1 2) 3)"},
      {"$a / $b % $c * $d", "(* (% (/ $a $b) $c) $d)"},
      // + and - bind tighter than the shifts, which bind tighter than '.'.
      {"$a . $b + $c", "(. $a (+ $b $c))"},
      {"$a + $b . $c", "(. (+ $a $b) $c)"},
      {"'n=' . $a + 1", "(. 'n=' (+ $a 1))"},
      {"$a << $b . $c", "(. (<< $a $b) $c)"},
      {"$a . $b << $c", "(. $a (<< $b $c))"},
      {"$a + $b << $c - $d", "(<< (+ $a $b) (- $c $d))"},
      {"$a . $b . $c", "(. (. $a $b) $c)"},
      {"($a + $b) * $c", "(* {(+ $a $b)} $c)"},
  });
}

TEST_F(GroupingTest, PowerUnaryAndCasts) {
  // Power groups from the right and binds tighter than a sign or a cast on its left, but not
  // tighter than clone: (int) $a ** 2 casts the power, clone $a ** 2 raises the clone. A cast
  // binds tighter than instanceof.
  Check({
      {"2 ** 3 ** 2", "(** 2 (** 3 2))"},
      {"-$a ** 2", "(- (** $a 2))"},
      {"+$a * 2", "(* (+ $a) 2)"},
      {"~$a + 1", "(+ (~ $a) 1)"},
      {"@$a . $b", "(. (@ $a) $b)"},
      {"(int) $a + 1", "(+ ((int) $a) 1)"},
      {"(int) $a ** 2", "((int) (** $a 2))"},
      {"(string) (int) $x", "((string) ((int) $x))"},
      {"(bool) $a instanceof B", "(instanceof ((bool) $a) B)"},
      {"clone $a ** 2", "(** (clone $a) 2)"},
      {"-$a++", "(- (++ $a))"},
  });
}

TEST_F(GroupingTest, NotAndInstanceof) {
  // The level of ! lies between instanceof, which it takes as its operand, and the comparisons,
  // which take the negation as theirs.
  Check({
      {"!$a instanceof B", "(! (instanceof $a B))"},
      {"!$a && $b", "(&& (! $a) $b)"},
      {"!$a == $b", "(== (! $a) $b)"},
      {"$a instanceof B && $c", "(&& (instanceof $a B) $c)"},
      {"!!$a", "(! (! $a))"},
  });
}

TEST_F(GroupingTest, ComparisonsDoNotAssociate) {
  // Equality and ordering are two levels: operators of one level may not follow each other and
  // fail at the second one, while $a == $b < $c groups because < binds tighter. The bitwise & is
  // weaker than both.
  Check({
      {"$a == $b < $c", "(== $a (< $b $c))"},
      {"$a < $b == $c", "(== (< $a $b) $c)"},
      {"$a <=> $b === 0", "error at 10"},
      {"$a == $b == $c", "error at 9"},
      {"$a != $b === $c", "error at 9"},
      {"$a < $b > $c", "error at 8"},
      {"$a <= $b >= $c", "error at 9"},
      {"$a == $b && $b == $c", "(&& (== $a $b) (== $b $c))"},
      {"$a & $b == $c", "(& $a (== $b $c))"},
  });
}

TEST_F(GroupingTest, LogicalBitwiseAndCoalesce) {
  Check({
      {"$a && $b || $c", "(|| (&& $a $b) $c)"},
      {"$a || $b && $c", "(|| $a (&& $b $c))"},
      {"$a or $b xor $c", "(or $a (xor $b $c))"},
      {"$a xor $b and $c", "(xor $a (and $b $c))"},
      {"$a & $b | $c ^ $d", "(| (& $a $b) (^ $c $d))"},
      {"$a & 1", "(& $a 1)"},
      {"$a ?? $b ?? $c", "(?? $a (?? $b $c))"},
      {"$a ?? $b || $c", "(?? $a (|| $b $c))"},
      {"$a ?? $b ? $c : $d", "(?: (?? $a $b) $c $d)"},
      {"$a ? $b : $c ? $d : $e", "(?: (?: $a $b $c) $d $e)"},
      {"$a ?: $b ?: $c", "(?: (?: $a $b) $c)"},
  });
}

TEST_F(GroupingTest, Assignments) {
  Check({
      {"$a = $b = $c", "(= $a (= $b $c))"},
      {"$a = $b += 3", "(= $a (+= $b 3))"},
      {"$x = $a and $b", "(and (= $x $a) $b)"},
      {"$x = $a && $b", "(= $x (&& $a $b))"},
      {"$x = $a ? $b : $c", "(= $x (?: $a $b $c))"},
      {"$a ?\?= $b ?? $c", "(?\?= $a (?? $b $c))"},
      // A by-reference assignment takes the precedence of its ampersand.
      {"$a = &$b && $c", "(&& (=& $a $b) $c)"},
      {"$a = &$b + 1", "(=& $a (+ $b 1))"},
      {"$a = &$b ?? $c", "(?? (=& $a $b) $c)"},
      {"!$a = $b", "(! (= $a $b))"},
  });
}

TEST_F(GroupingTest, Pipe) {
  // The pipe's level lies between concatenation and the comparisons: $a . $b |> $f pipes the
  // joined string, $a |> $f == $b compares the result. In the last case the space splits the token
  // into | and >, and the > is the error.
  Check({
      // The pipe binds tighter than assignment, so the result is assigned.
      {"$x = $a |> f(...)", "(= $x (|> $a (() f ...)))"},
      {"$a |> $f |> $g", "(|> (|> $a $f) $g)"},
      {"$a . $b |> $f", "(|> (. $a $b) $f)"},
      {"$a |> $f . $b", "(|> $a (. $f $b))"},
      {"$a + $b |> $f", "(|> (+ $a $b) $f)"},
      {"$a |> $f == $b", "(== (|> $a $f) $b)"},
      {"$a |> $f < $b", "(< (|> $a $f) $b)"},
      {"$a |> $f & $b", "(& (|> $a $f) $b)"},
      {"$a || $b |> $f", "(|| $a (|> $b $f))"},
      {"$a |> $f ?? $b", "(?? (|> $a $f) $b)"},
      {"$a ? $b : $c |> $f", "(?: $a $b (|> $c $f))"},
      {"$a | > $b", "error at 5"},
  });
}

TEST_F(GroupingTest, PrefixKeywordsAndArrowFunctions) {
  // print stops before and, while include and an arrow function take in even or, so their operand
  // runs to the end of the expression.
  Check({
      {"print $a . $b", "(print (. $a $b))"},
      {"print $a and $b", "(and (print $a) $b)"},
      {"include $a . 'x'", "(include (. $a 'x'))"},
      {"include 'a' or $b", "(include (or 'a' $b))"},
      {"fn() => $a or $b", "(fn()=> (or $a $b))"},
      {"$x = fn() => $a + 1", "(= $x (fn()=> (+ $a 1)))"},
  });
}

// Random operator chains whose grouping was checked against PHP 8.2 by
// evaluating each chain and its fully parenthesized form on several inputs.
// testdata/expressions/grouping_random.txt holds one chain per line, followed
// by a tab and the grouping (written by PHPQ_UPDATE_GOLDEN=1 when missing).
TEST_F(GroupingTest, RandomChainsGroupAsInPhp) {
  const std::string path = std::string(PHPQ_PARSER_TESTDATA) + "/expressions/grouping_random.txt";
  std::vector<GroupingCase> cases;
  std::string line;
  std::istringstream in(testing::ReadFile(path));
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    // A line without a tab is a chain still to be filled in: find gives npos, substr then takes
    // the whole line, and want stays empty.
    cases.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  // Keeps a missing or shortened file from passing as an empty table.
  ASSERT_GE(cases.size(), 100u);
  if (test::UpdatingGolden()) {
    std::ofstream out(path, std::ios::binary);
    // The lines were read completely before the file was opened for writing, so it can be
    // replaced. What is written is the parser's present output, without any comparison with PHP.
    for (auto& c : cases) out << c.expr << '\t' << GroupingOf(c.expr) << '\n';
    return;
  }
  Check(cases);
}

// One parse of `<?php CODE;` and its first expression (or statement).
class ExpressionTest : public ::testing::Test {
 protected:
  // The node belongs to file_, so it must be used before the next parse in the same test.
  const ast::Node* ParseExpr(const std::string& code) { return ParseText("<?php " + code + ";"); }
  // The same for marked-up code; marks() holds its points and ranges.
  const ast::Node* ParseMarked(const std::string& code) {
    marks_.emplace("<?php " + code + ";");
    return ParseText(marks_->text());
  }
  // Needs a ParseMarked before it; the optional is empty until then.
  const test::Annotations& marks() const { return *marks_; }

 private:
  const ast::Node* ParseText(const std::string& text) {
    file_ = test::ParseForTest(text, {.version = kVersion});
    // EXPECT rather than ASSERT, since a failing ASSERT can only return from a function without a
    // result.
    EXPECT_EQ(test::ErrorText(*file_), "") << text;
    const auto* root = ast::Cast<ast::Root>(file_->root);
    if (root == nullptr || root->Statements.empty()) return nullptr;
    if (const auto* s = ast::As<ast::StmtExpression>(root->Statements[0])) return s->Expr;
    if (const auto* e = ast::As<ast::StmtEcho>(root->Statements[0])) {
      return e->Exprs.empty() ? nullptr : e->Exprs[0];
    }
    return root->Statements[0];
  }

  parsecache::ParsedFilePtr file_;
  std::optional<test::Annotations> marks_;
};

std::string TypeOf(const ast::Node* n) {
  return n ? std::string(ast::NodeTypeName(n->node_type)) : "null";
}

TEST_F(ExpressionTest, NumericOffsetsInStringsUseTheCanonicalDecimalForm) {
  struct Case {
    std::string offset;
    std::string type;      // type of the Dim node
    std::string value;     // Value of the number or string
    bool minus_in_string;  // ScalarString.MinusToken set
  };
  // The digits make a number node when they have no leading zero, use no other base and are at
  // most 9223372036854775807; one more gives a string. After a minus, digits of that form become a
  // number under a unary minus, while -01 stays one string with its sign.
  const std::vector<Case> cases = {
      {"0", "ScalarLnumber", "0", false},
      {"12", "ScalarLnumber", "12", false},
      {"9223372036854775807", "ScalarLnumber", "9223372036854775807", false},
      {"9223372036854775808", "ScalarString", "9223372036854775808", false},
      {"01", "ScalarString", "01", false},
      {"00", "ScalarString", "00", false},
      {"0x1A", "ScalarString", "0x1A", false},
      {"key", "ScalarString", "key", false},
      {"-5", "ExprUnaryMinus", "5", false},
      {"-0", "ExprUnaryMinus", "0", false},
      {"-01", "ScalarString", "-01", true},
      {"-0x5", "ScalarString", "-0x5", true},
  };
  for (const auto& c : cases) {
    // [[ ]] around the fetch, ^ and $end^ around its offset.
    const auto* s =
        ast::As<ast::ScalarEncapsed>(ParseMarked("echo \"[[$a[^" + c.offset + "$end^]]]\""));
    // For the offset 12 the source is <?php echo "$a[12]"; and the fetch covers bytes 12 to 18.
    ASSERT_NE(s, nullptr) << c.offset;
    ASSERT_EQ(s->Parts.size(), 1u) << c.offset;
    auto* fetch = ast::As<ast::ExprArrayDimFetch>(s->Parts[0]);
    ASSERT_NE(fetch, nullptr) << c.offset;
    EXPECT_EQ(TypeOf(fetch->Dim), c.type) << c.offset;
    EXPECT_EQ(test::RangeOf(fetch), marks().range().bytes()) << c.offset;
    const ast::Node* value = fetch->Dim;
    if (const auto* minus = ast::As<ast::ExprUnaryMinus>(fetch->Dim)) {
      EXPECT_EQ(test::RangeOf(minus).start, marks().point().offset) << c.offset;
      value = minus->Expr;
      EXPECT_EQ(test::RangeOf(value).start, marks().point().offset + 1) << c.offset;  // after "-"
    }
    if (auto* n = ast::As<ast::ScalarLnumber>(value)) {
      EXPECT_EQ(n->Value, c.value) << c.offset;
    }
    if (auto* str = ast::As<ast::ScalarString>(value)) {
      EXPECT_EQ(str->Value, c.value) << c.offset;
      EXPECT_EQ(str->MinusToken != nullptr, c.minus_in_string) << c.offset;
      EXPECT_EQ(test::RangeOf(str).end, marks().point("end").offset) << c.offset;
    }
  }
}

TEST(CanonicalDecimalTest, AcceptsOnlyPhpsIntegerKeyForm) {
  EXPECT_TRUE(expr::IsCanonicalDecimal("0"));
  EXPECT_TRUE(expr::IsCanonicalDecimal("7"));
  EXPECT_TRUE(expr::IsCanonicalDecimal("9223372036854775807"));
  EXPECT_FALSE(expr::IsCanonicalDecimal(""));
  EXPECT_FALSE(expr::IsCanonicalDecimal("007"));
  // This has the same 19 digits as the largest accepted value, so length alone cannot decide. A
  // sign is not accepted either; in the string offsets above it is kept apart from the digits.
  EXPECT_FALSE(expr::IsCanonicalDecimal("9223372036854775808"));
  EXPECT_FALSE(expr::IsCanonicalDecimal("99999999999999999999"));
  EXPECT_FALSE(expr::IsCanonicalDecimal("1_0"));
  EXPECT_FALSE(expr::IsCanonicalDecimal("0b1"));
  EXPECT_FALSE(expr::IsCanonicalDecimal("-1"));
}

TEST_F(ExpressionTest, ByReferenceItemsAcceptBothAmpersandKinds) {
  // '&' before '$' is the plain ampersand token, before anything else the
  // other kind; every by-reference position takes both.
  struct Case {
    std::string code;
    std::string val_type;
  };
  const std::vector<Case> cases = {
      {"[^&$a]", "ExprVariable"},  // ^ marks the start of the item
      {"[^&Foo::$x]", "ExprStaticPropertyFetch"},
      {"[^'k' => &$a]", "ExprVariable"},
      {"[^'k' => &Foo::$x]", "ExprStaticPropertyFetch"},
      {"[^& $a]", "ExprVariable"},
  };
  for (const auto& c : cases) {
    const auto* a = ast::As<ast::ExprArray>(ParseMarked(c.code));
    ASSERT_NE(a, nullptr) << c.code;
    ASSERT_EQ(a->Items.size(), 1u) << c.code;
    auto* item = ast::Cast<ast::ExprArrayItem>(a->Items[0]);
    ASSERT_NE(item->AmpersandToken, nullptr) << c.code;
    EXPECT_EQ(item->AmpersandToken->Value, "&") << c.code;
    EXPECT_EQ(TypeOf(item->Val), c.val_type) << c.code;
    // An item starts at its key if it has one and otherwise at the ampersand: in ['k' => &$a] that
    // is the opening quote.
    EXPECT_EQ(test::RangeOf(item).start, marks().point().offset) << c.code;
  }

  // The closure's own ampersand and those of its captured variables are separate; $y is taken by
  // value, so its token stays null.
  auto* closure = ast::As<ast::ExprClosure>(ParseExpr("function &() use (&$x, $y) {}"));
  ASSERT_NE(closure, nullptr);
  EXPECT_NE(closure->AmpersandToken, nullptr);
  ASSERT_EQ(closure->Uses.size(), 2u);
  EXPECT_NE(ast::Cast<ast::ExprClosureUse>(closure->Uses[0])->AmpersandToken, nullptr);
  EXPECT_EQ(ast::Cast<ast::ExprClosureUse>(closure->Uses[1])->AmpersandToken, nullptr);

  auto* foreach_stmt = ast::As<ast::StmtForeach>(ParseExpr("foreach ($a as &self::$x) {}"));
  ASSERT_NE(foreach_stmt, nullptr);
  EXPECT_NE(foreach_stmt->AmpersandToken, nullptr);
  EXPECT_EQ(TypeOf(foreach_stmt->Var), "ExprStaticPropertyFetch");
}

TEST_F(ExpressionTest, LazyObjectFactoriesNeedTheExactNameAfterAClassName) {
  struct Case {
    std::string code;
    std::string type;
  };
  // The lazy nodes need a class name on the left, the exact spelling with its case, a plain method
  // name and real arguments. Change one of these, as in Foo::NewLazyGhost($f) or
  // $c::newLazyGhost($f), and an ordinary static call remains, over the same range.
  const std::vector<Case> cases = {
      {"Foo::newLazyGhost($f)", "ExprLazyGhost"},
      {"static::createLazyProxy($f)", "ExprLazyProxy"},
      {"\\Ns\\Foo::createLazyProxy($f, 1)", "ExprLazyProxy"},
      {"Foo::NewLazyGhost($f)", "ExprStaticCall"},
      {"Foo::newLazyGhosts($f)", "ExprStaticCall"},
      {"$c::newLazyGhost($f)", "ExprStaticCall"},
      {"Foo::newLazyGhost(...)", "ExprStaticCall"},
      {"Foo::{'newLazyGhost'}($f)", "ExprStaticCall"},
  };
  for (const auto& c : cases) {
    const ast::Node* n = ParseMarked("[[" + c.code + "]]");
    EXPECT_EQ(TypeOf(n), c.type) << c.code;
    EXPECT_EQ(test::RangeOf(n), marks().range().bytes()) << c.code;
  }
  auto* ghost = ast::As<ast::ExprLazyGhost>(ParseExpr("Foo::newLazyGhost($f, 2,)"));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->NewLazyGhostToken->Value, "newLazyGhost");
  EXPECT_EQ(ghost->Arguments.size(), 2u);
  EXPECT_EQ(ghost->SeparatorTokens.size(), 2u);
}

TEST_F(ExpressionTest, SpansEndWhereTheFormEnds) {
  // [[ ]] marks the outer node's range.
  const char* const cases[] = {
      "[[new Foo]]",
      "[[new Foo(1)]]",
      "[[new class {}]]",
      "[[exit]]",
      "[[exit(1)]]",
      "[[$o->{$p}]]",
      "[[$o->p(...)]]",
      "[[#[A] static fn () => 1]]",
      "[[static function () {}]]",
      "[[yield]]",
      "[[yield $k => $v]]",
      "[[match ($x) { 1, 2 => 3 }]]",
      "[[$x ?? throw $e]]",
      "[[`ls`]]",
  };
  // new Foo ends at the name, and a bare yield or exit at the keyword, when nothing follows. The
  // attribute of an arrow function belongs to its range, unlike that of a class or function
  // declaration.
  for (const char* code : cases) {
    const ast::Node* n = ParseMarked(code);
    ASSERT_NE(n, nullptr) << code;
    EXPECT_EQ(test::RangeOf(n), marks().range().bytes()) << code;
  }
}

TEST_F(ExpressionTest, LongChainsAndDeepNestingParseAndPrint) {
  std::string concat = "$a";
  // Concatenation groups from the left, so the tree is 100000 nodes deep on its left side; code
  // that recursed once a level would risk running out of stack.
  for (int i = 0; i < 100000; ++i) concat += " . $a";
  const ast::Node* n = ParseExpr(concat);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(TypeOf(n), "ExprBinaryConcat");
  EXPECT_FALSE(ast::DumpTree(n).empty());

  std::string nested = std::string(10000, '[') + std::string(10000, ']');
  n = ParseExpr(nested);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(TypeOf(n), "ExprArray");
  EXPECT_FALSE(ast::DumpTree(n).empty());
}

}  // namespace
}  // namespace phpq::parser
