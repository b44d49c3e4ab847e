// Declarations: every form parses into the expected tree (golden dumps in
// testdata/declarations, one fixture per form), plus direct checks of the
// newer syntax where a wrong field would still give a plausible dump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "parse_helpers.h"

namespace phpq::parser {
namespace {

// One lexer and parser per test, reused for every parse in it.
class Harness {
 public:
  ast::Root* Parse(std::string_view text) { return ast::Cast<ast::Root>(t_.Parse(text, 85)); }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& e : t_.errors) out.push_back(e.Message);
    return out;
  }

 private:
  testing::TestParser t_;
};

class DeclarationGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DeclarationGoldenTest, TreeMatchesGolden) { testing::CheckGolden("declarations", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fixtures, DeclarationGoldenTest,
                         ::testing::ValuesIn(testing::GoldenFixtures("declarations")),
                         [](const auto& info) { return info.param; });

int32_t Offset(std::string_view text, std::string_view needle) {
  return static_cast<int32_t>(text.find(needle));
}

template <typename T>
T* FirstStatement(ast::Root* root) {
  if (root == nullptr || root->Statements.empty()) return nullptr;
  return ast::As<T>(root->Statements[0]);
}

template <typename T>
T* FirstMember(ast::Root* root) {
  auto* c = FirstStatement<ast::StmtClass>(root);
  if (c == nullptr || c->Statements.empty()) return nullptr;
  return ast::As<T>(c->Statements[0]);
}

std::string_view Bytes(const lexer::Token* t) { return t ? t->Value : std::string_view("<null>"); }

std::string_view IdentValue(ast::Node* n) {
  auto* id = ast::As<ast::Identifier>(n);
  return id ? id->Value : std::string_view("<not an identifier>");
}

std::vector<std::string_view> ModifierValues(const ast::NodeList& modifiers) {
  std::vector<std::string_view> out;
  for (ast::Node* m : modifiers) out.push_back(IdentValue(m));
  return out;
}

TEST(DeclarationPositionTest, DeclarationsStartAtFirstModifierOrKeyword) {
  struct Case {
    std::string text;
    std::string starts_at;
  };
  const std::vector<Case> cases = {
      {"<?php final abstract class C {}", "final"},
      {"<?php class C {}", "class"},
      {"<?php #[A] #[B] function f() {}", "function"},
      {"<?php #[A] class C {}", "class"},
  };
  Harness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ast::Root* root = h.Parse(c.text);
    ASSERT_TRUE(h.errors().empty());
    ASSERT_EQ(root->Statements.size(), 1u);
    const auto* pos = root->Statements[0]->GetPosition();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->StartPos, Offset(c.text, c.starts_at));
    EXPECT_EQ(pos->EndPos, static_cast<int32_t>(c.text.size()));
  }
}

TEST(DeclarationPositionTest, MembersStartAtFirstModifierOrKeyword) {
  struct Case {
    std::string member;
    std::string starts_at;
    std::string ends_after;
  };
  const std::vector<Case> cases = {
      {"function m() {}", "function", "}"},
      {"#[A] static public function m();", "static", ";"},
      {"const A = 1;", "const", ";"},
      {"protected const int A = 1;", "protected", ";"},
      {"var $a;", "var", ";"},
      {"public int $a { get; }", "public", "}"},
  };
  Harness h;
  for (const auto& c : cases) {
    const std::string text = "<?php class C { " + c.member + " }";
    SCOPED_TRACE(text);
    ast::Root* root = h.Parse(text);
    ASSERT_TRUE(h.errors().empty());
    auto* cls = FirstStatement<ast::StmtClass>(root);
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->Statements.size(), 1u);
    const auto* pos = cls->Statements[0]->GetPosition();
    ASSERT_NE(pos, nullptr);
    const int32_t member_start = Offset(text, c.member);
    EXPECT_EQ(pos->StartPos, member_start + Offset(c.member, c.starts_at));
    EXPECT_EQ(pos->EndPos, member_start + static_cast<int32_t>(c.member.rfind(c.ends_after) + 1));
  }
}

TEST(NewerSyntaxTest, AsymmetricVisibilityOnProperties) {
  Harness h;
  ast::Root* root = h.Parse("<?php class C { public private(set) readonly int $x, $y; }");
  ASSERT_TRUE(h.errors().empty());
  auto* list = FirstMember<ast::StmtPropertyList>(root);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ModifierValues(list->Modifiers), (std::vector<std::string_view>{"public", "readonly"}));
  ASSERT_EQ(list->Properties.size(), 2u);
  for (ast::Node* n : list->Properties) {
    auto* prop = ast::Cast<ast::StmtProperty>(n);
    EXPECT_EQ(Bytes(prop->SetVisibilityToken), "private(set)");
    EXPECT_EQ(Bytes(prop->ReadonlyToken), "readonly");
  }
  EXPECT_EQ(list->SeparatorTokens.size(), 1u);
}

TEST(NewerSyntaxTest, AsymmetricVisibilityOnPromotedParameters) {
  Harness h;
  ast::Root* root =
      h.Parse("<?php class C { function __construct(public protected(set) int $x) {} }");
  ASSERT_TRUE(h.errors().empty());
  auto* method = FirstMember<ast::StmtClassMethod>(root);
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(method->Parameters.size(), 1u);
  auto* param = ast::Cast<ast::Parameter>(method->Parameters[0]);
  EXPECT_EQ(Bytes(param->VisibilityToken), "public");
  EXPECT_EQ(Bytes(param->SetVisibilityToken), "protected(set)");
  EXPECT_EQ(param->ReadonlyToken, nullptr);
}

TEST(NewerSyntaxTest, PropertyHooks) {
  Harness h;
  ast::Root* root =
      h.Parse("<?php class C { public string $x { final get => 'a'; set { } } }");
  ASSERT_TRUE(h.errors().empty());
  auto* list = FirstMember<ast::StmtPropertyList>(root);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->SemicolonToken, nullptr);
  ASSERT_EQ(list->Properties.size(), 1u);
  auto* prop = ast::Cast<ast::StmtProperty>(list->Properties[0]);
  ASSERT_EQ(prop->Hooks.size(), 2u);
  auto* get = ast::Cast<ast::StmtPropertyHook>(prop->Hooks[0]);
  auto* set = ast::Cast<ast::StmtPropertyHook>(prop->Hooks[1]);
  EXPECT_EQ(ModifierValues(get->Modifiers), (std::vector<std::string_view>{"final"}));
  EXPECT_EQ(Bytes(get->NameToken), "get");
  EXPECT_NE(ast::As<ast::ScalarString>(get->Body), nullptr);
  EXPECT_EQ(Bytes(set->NameToken), "set");
  EXPECT_NE(ast::As<ast::StmtStmtList>(set->Body), nullptr);
}

TEST(NewerSyntaxTest, TypedClassConstants) {
  Harness h;
  const std::string text = "<?php class C { const int|string A = 1, B = 2; }";
  ast::Root* root = h.Parse(text);
  ASSERT_TRUE(h.errors().empty());
  auto* list = FirstMember<ast::StmtClassConstList>(root);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Consts.size(), 2u);
  auto* a = ast::Cast<ast::StmtConstant>(list->Consts[0]);
  auto* b = ast::Cast<ast::StmtConstant>(list->Consts[1]);
  auto* type = ast::As<ast::UnionType>(a->Type);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->Types.size(), 2u);
  // The constant's own range leaves the type out.
  EXPECT_EQ(a->GetPosition()->StartPos, Offset(text, "A ="));
  EXPECT_EQ(IdentValue(b->Name), "B");
  EXPECT_EQ(b->Type, nullptr);
}

TEST(TypeTest, CombinationsStayFlat) {
  struct Case {
    std::string type;
    ast::NodeType outer;
    size_t members;
  };
  const std::vector<Case> cases = {
      {"A|B|C", ast::NodeType::UnionType, 3},
      {"A&B&C", ast::NodeType::IntersectionType, 3},
      {"(A&B)|(C&D)|E", ast::NodeType::UnionType, 3},
      {"(A&B)|null", ast::NodeType::UnionType, 2},
  };
  Harness h;
  for (const auto& c : cases) {
    const std::string text = "<?php function f(" + c.type + " $x) {}";
    SCOPED_TRACE(text);
    ast::Root* root = h.Parse(text);
    ASSERT_TRUE(h.errors().empty());
    auto* f = FirstStatement<ast::StmtFunction>(root);
    ASSERT_NE(f, nullptr);
    auto* param = ast::Cast<ast::Parameter>(f->Parameters[0]);
    ASSERT_NE(param->Type, nullptr);
    ASSERT_EQ(param->Type->node_type, c.outer);
    size_t members = c.outer == ast::NodeType::UnionType
                         ? ast::Cast<ast::UnionType>(param->Type)->Types.size()
                         : ast::Cast<ast::IntersectionType>(param->Type)->Types.size();
    EXPECT_EQ(members, c.members);
    // A group's parentheses are in no node: the type starts at its first name.
    EXPECT_EQ(param->Type->GetPosition()->StartPos, Offset(text, c.type) + (c.type[0] == '(' ? 1 : 0));
  }
}

TEST(RecoveryTest, BrokenMemberLeavesNullEntryBetweenItsNeighbours) {
  Harness h;
  ast::Root* root = h.Parse("<?php class C { function a() {} public 1; function b() {} }");
  EXPECT_EQ(h.errors().size(), 1u);
  auto* cls = FirstStatement<ast::StmtClass>(root);
  ASSERT_NE(cls, nullptr);
  ASSERT_EQ(cls->Statements.size(), 3u);
  EXPECT_NE(ast::As<ast::StmtClassMethod>(cls->Statements[0]), nullptr);
  EXPECT_EQ(cls->Statements[1], nullptr);
  EXPECT_NE(ast::As<ast::StmtClassMethod>(cls->Statements[2]), nullptr);
}

TEST(RecoveryTest, AttributesBeforeBrokenMemberDoNotCrash) {
  Harness h;
  ast::Root* root = h.Parse("<?php class C { #[A] public 1; } enum E { #[A] public 1; }");
  EXPECT_FALSE(h.errors().empty());
  ASSERT_NE(root, nullptr);
}

}  // namespace
}  // namespace phpq::parser
