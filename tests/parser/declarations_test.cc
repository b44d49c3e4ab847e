// Declarations: every form parses into the expected tree (golden dumps in
// testdata/declarations, one fixture per form), plus direct checks of the
// newer syntax where a wrong field would still give a plausible dump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "parse_for_test.h"
#include "parse_helpers.h"

namespace phpq::parser {
namespace {

// The last parse of a test, at the newest language level.
class Harness {
 public:
  // The returned root belongs to file_, so it must be used before the next Parse on the same
  // harness, which lets go of this result.
  const ast::Root* Parse(std::string_view text) {
    file_ = test::ParseForTest(text, {.version = lexer::kPhp85});
    return ast::Cast<ast::Root>(file_->root);
  }
  // Needs a Parse first, as file_ is null until then. The messages are copied, so the list may
  // outlive the parse.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& e : file_->errors) out.push_back(e.Message);
    return out;
  }

 private:
  parsecache::ParsedFilePtr file_;
};

class DeclarationGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DeclarationGoldenTest, TreeMatchesGolden) {
  testing::CheckGolden("declarations", GetParam());
}

// The fixture's name becomes the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, DeclarationGoldenTest,
                         ::testing::ValuesIn(testing::GoldenFixtures("declarations")),
                         [](const auto& info) { return info.param; });

// Null stands for a null root, an empty one and a first statement of another type alike, so one
// ASSERT_NE in the test covers the three.
template <typename T>
const T* FirstStatement(const ast::Root* root) {
  if (root == nullptr || root->Statements.empty()) return nullptr;
  return ast::As<T>(root->Statements[0]);
}

template <typename T>
const T* FirstMember(const ast::Root* root) {
  auto* c = FirstStatement<ast::StmtClass>(root);
  if (c == nullptr || c->Statements.empty()) return nullptr;
  return ast::As<T>(c->Statements[0]);
}

// A missing token gives a readable marker instead of a null dereference, so a failed comparison
// shows what was absent.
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

// [[ ]] marks the declaration's range.
TEST(DeclarationPositionTest, DeclarationsStartAtFirstModifierOrKeyword) {
  // Modifiers belong to the range, attributes do not. With the marks taken out, "<?php #[A] class
  // C {}" has the declaration at bytes 11 to 21: 6 for the open tag and its space, 5 for the
  // attribute and its space.
  const char* const cases[] = {
      "<?php [[final abstract class C {}]]",
      "<?php [[class C {}]]",
      "<?php #[A] #[B] [[function f() {}]]",
      "<?php #[A] [[class C {}]]",
  };
  Harness h;
  for (const char* marked : cases) {
    SCOPED_TRACE(marked);
    test::Annotations a(marked);
    const ast::Root* root = h.Parse(a.text());
    ASSERT_TRUE(h.errors().empty());
    ASSERT_EQ(root->Statements.size(), 1u);
    EXPECT_EQ(test::RangeOf(root->Statements[0]), a.range().bytes());
  }
}

TEST(DeclarationPositionTest, MembersStartAtFirstModifierOrKeyword) {
  // No error is expected for the method without a body, although PHP refuses it later when it
  // compiles the class. The wrapper adds 16 bytes in front, so a member without attributes starts
  // at byte 16.
  const char* const members[] = {
      "[[function m() {}]]", "#[A] [[static public function m();]]",
      "[[const A = 1;]]",    "[[protected const int A = 1;]]",
      "[[var $a;]]",         "[[public int $a { get; }]]",
  };
  Harness h;
  for (const char* member : members) {
    test::Annotations a(std::string("<?php class C { ") + member + " }");
    SCOPED_TRACE(a.text());
    const ast::Root* root = h.Parse(a.text());
    ASSERT_TRUE(h.errors().empty());
    const auto* cls = FirstStatement<ast::StmtClass>(root);
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->Statements.size(), 1u);
    EXPECT_EQ(test::RangeOf(cls->Statements[0]), a.range().bytes());
  }
}

TEST(NewerSyntaxTest, AsymmetricVisibilityOnProperties) {
  Harness h;
  const ast::Root* root = h.Parse("<?php class C { public private(set) readonly int $x, $y; }");
  ASSERT_TRUE(h.errors().empty());
  auto* list = FirstMember<ast::StmtPropertyList>(root);
  ASSERT_NE(list, nullptr);
  // private(set) is left out of the modifier list: it is one token, kept on the properties.
  EXPECT_EQ(ModifierValues(list->Modifiers), (std::vector<std::string_view>{"public", "readonly"}));
  ASSERT_EQ(list->Properties.size(), 2u);
  // The modifiers are written once but apply to $x and $y, so both nodes must carry the tokens.
  for (ast::Node* n : list->Properties) {
    auto* prop = ast::Cast<ast::StmtProperty>(n);
    EXPECT_EQ(Bytes(prop->SetVisibilityToken), "private(set)");
    EXPECT_EQ(Bytes(prop->ReadonlyToken), "readonly");
  }
  EXPECT_EQ(list->SeparatorTokens.size(), 1u);
}

TEST(NewerSyntaxTest, AsymmetricVisibilityOnPromotedParameters) {
  Harness h;
  const ast::Root* root =
      h.Parse("<?php class C { function __construct(public protected(set) int $x) {} }");
  ASSERT_TRUE(h.errors().empty());
  auto* method = FirstMember<ast::StmtClassMethod>(root);
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(method->Parameters.size(), 1u);
  auto* param = ast::Cast<ast::Parameter>(method->Parameters[0]);
  // A parameter keeps its modifiers in separate token fields, where an absent one, here readonly,
  // stays null.
  EXPECT_EQ(Bytes(param->VisibilityToken), "public");
  EXPECT_EQ(Bytes(param->SetVisibilityToken), "protected(set)");
  EXPECT_EQ(param->ReadonlyToken, nullptr);
}

TEST(NewerSyntaxTest, PropertyHooks) {
  Harness h;
  const ast::Root* root =
      h.Parse("<?php class C { public string $x { final get => 'a'; set { } } }");
  ASSERT_TRUE(h.errors().empty());
  auto* list = FirstMember<ast::StmtPropertyList>(root);
  ASSERT_NE(list, nullptr);
  // The hook block closes the declaration, so there is no semicolon token to record.
  EXPECT_EQ(list->SemicolonToken, nullptr);
  ASSERT_EQ(list->Properties.size(), 1u);
  auto* prop = ast::Cast<ast::StmtProperty>(list->Properties[0]);
  ASSERT_EQ(prop->Hooks.size(), 2u);
  auto* get = ast::Cast<ast::StmtPropertyHook>(prop->Hooks[0]);
  auto* set = ast::Cast<ast::StmtPropertyHook>(prop->Hooks[1]);
  EXPECT_EQ(ModifierValues(get->Modifiers), (std::vector<std::string_view>{"final"}));
  EXPECT_EQ(Bytes(get->NameToken), "get");
  // The arrow form has the expression itself as its body, the brace form a statement list, which
  // must be present even when empty.
  EXPECT_NE(ast::As<ast::ScalarString>(get->Body), nullptr);
  EXPECT_EQ(Bytes(set->NameToken), "set");
  EXPECT_NE(ast::As<ast::StmtStmtList>(set->Body), nullptr);
}

TEST(NewerSyntaxTest, TypedClassConstants) {
  Harness h;
  // The marked bytes are 33 to 38: before them come 16 for the class opening, 6 for const and 11
  // for the type, spaces included.
  test::Annotations marked("<?php class C { const int|string [[A = 1]], B = 2; }");
  const ast::Root* root = h.Parse(marked.text());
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
  EXPECT_EQ(test::RangeOf(a), marked.range().bytes());
  EXPECT_EQ(IdentValue(b->Name), "B");
  // The type is written once and recorded on the first constant alone, so code that needs the type
  // of B must look at the first entry of the list.
  EXPECT_EQ(b->Type, nullptr);
}

TEST(TypeTest, CombinationsStayFlat) {
  struct Case {
    std::string type;
    ast::NodeType outer;
    size_t members;
  };
  // A flat union lists its members side by side: (A&B)|(C&D)|E has 3, two intersections and a
  // name, not a union inside a union.
  const std::vector<Case> cases = {
      {"^A|B|C", ast::NodeType::UnionType, 3},
      {"^A&B&C", ast::NodeType::IntersectionType, 3},
      {"(^A&B)|(C&D)|E", ast::NodeType::UnionType, 3},
      {"(^A&B)|null", ast::NodeType::UnionType, 2},
  };
  Harness h;
  for (const auto& c : cases) {
    test::Annotations a("<?php function f(" + c.type + " $x) {}");
    SCOPED_TRACE(a.text());
    const ast::Root* root = h.Parse(a.text());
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
    // A group's parentheses are in no node: the type starts at its first name (^).
    EXPECT_EQ(test::RangeOf(param->Type).start, a.point().offset);
  }
}

TEST(RecoveryTest, BrokenMemberLeavesNullEntryBetweenItsNeighbours) {
  Harness h;
  const ast::Root* root = h.Parse("<?php class C { function a() {} public 1; function b() {} }");
  EXPECT_EQ(h.errors().size(), 1u);
  auto* cls = FirstStatement<ast::StmtClass>(root);
  ASSERT_NE(cls, nullptr);
  ASSERT_EQ(cls->Statements.size(), 3u);
  EXPECT_NE(ast::As<ast::StmtClassMethod>(cls->Statements[0]), nullptr);
  // The null keeps the place of the broken member, so code that walks class members must check for
  // it; a broken statement in a function body leaves no such entry.
  EXPECT_EQ(cls->Statements[1], nullptr);
  EXPECT_NE(ast::As<ast::StmtClassMethod>(cls->Statements[2]), nullptr);
}

TEST(RecoveryTest, AttributesBeforeBrokenMemberDoNotCrash) {
  Harness h;
  // The attributes are read before the member fails and have no node to attach to. The test asks
  // only for a report and a root, with the same broken member once in a class and once in an enum.
  const ast::Root* root = h.Parse("<?php class C { #[A] public 1; } enum E { #[A] public 1; }");
  EXPECT_FALSE(h.errors().empty());
  ASSERT_NE(root, nullptr);
}

}  // namespace
}  // namespace phpq::parser
