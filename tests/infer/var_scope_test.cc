#include "infer/var_scope.h"

#include <gtest/gtest.h>

#include "types/type_text.h"

namespace phpq::infer {
namespace {

std::string S(const Type& t) { return t ? t.TypeString() : "<absent>"; }
Type T(std::string_view text) { return types::ParseTypeText(text); }

TEST(VarScopeTest, GetSearchesParentsAndStripsDollar) {
  VarScopeLease outer = NewVarScope(nullptr);
  VarScopeLease inner = NewVarScope(outer.get());
  outer->SetVar("$a", T("int"));
  inner->SetVar("b", T("string"));
  EXPECT_EQ(S(inner->Get("A").type), "int");
  EXPECT_TRUE(inner->Get("$b").found);
  VarScope::Found missing = inner->Get("c");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(S(missing.type), "unknown");
  outer->MarkRef("$r");
  EXPECT_TRUE(inner->IsRef("r"));
  EXPECT_FALSE(inner->IsRef("a"));
  outer->SetAssignedProp("a->p", T("int"));
  EXPECT_EQ(S(inner->GetAssignedProp("a->p").type), "int");
  EXPECT_FALSE(inner->GetNarrowedProp("a->p").found);
}

TEST(VarScopeTest, ForkMergeReplace) {
  VarScopeLease scope = NewVarScope(nullptr);
  scope->SetVar("a", T("string"));
  scope->SetVar("z", T("int"));
  VarScopeLease branch = scope->ForkScope();
  EXPECT_EQ(branch->Parent(), scope->Parent());
  branch->SetVar("a", T("int"));
  branch->SetVar("n", T("float"));
  branch->SetNarrowedProp("a->p", T("Foo"));
  branch->SetAssignedProp("a->q", T("Bar"));
  // The fork is a copy: the original is untouched.
  EXPECT_EQ(S(scope->Get("a").type), "string");
  scope->MergeScope(*branch);
  EXPECT_EQ(S(scope->Get("a").type), "string|int");
  EXPECT_EQ(S(scope->Get("n").type), "float");
  EXPECT_EQ(S(scope->Get("z").type), "int");
  EXPECT_FALSE(scope->GetNarrowedProp("a->p").found);
  EXPECT_EQ(S(scope->GetAssignedProp("a->q").type), "Bar");
  // Entry order is kept: first-set names first.
  std::vector<std::string> names;
  for (const auto& e : scope->Vars().Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z", "n"}));

  VarScopeLease other = NewVarScope(nullptr);
  other->SetVar("only", T("int"));
  scope->ReplaceScope(*other);
  EXPECT_FALSE(scope->Get("a").found);
  EXPECT_TRUE(scope->Get("only").found);
  EXPECT_EQ(scope->AssignedProps() == nullptr || scope->AssignedProps()->Empty(), true);
}

TEST(VarScopeTest, PoolDropsHugeScopes) {
  { VarScopeLease warm = NewVarScope(nullptr); }
  const size_t before = PooledVarScopes();
  {
    VarScopeLease big = NewVarScope(nullptr);
    for (int i = 0; i < 20000; ++i) big->SetVar("v" + std::to_string(i), types::IntType());
  }
  EXPECT_EQ(PooledVarScopes(), before > 0 ? before - 1 : 0);
  {
    VarScopeLease small = NewVarScope(nullptr);
    small->SetVar("a", types::IntType());
  }
  const size_t after = PooledVarScopes();
  VarScopeLease again = NewVarScope(nullptr);
  EXPECT_EQ(again->Vars().Len(), 0);
  EXPECT_EQ(PooledVarScopes(), after - 1);
}

}  // namespace
}  // namespace phpq::infer
