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
  for (const auto& e : scope->Vars().Entries()) names.emplace_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z", "n"}));

  VarScopeLease other = NewVarScope(nullptr);
  other->SetVar("only", T("int"));
  scope->ReplaceScope(*other);
  EXPECT_FALSE(scope->Get("a").found);
  EXPECT_TRUE(scope->Get("only").found);
  EXPECT_EQ(scope->AssignedProps() == nullptr || scope->AssignedProps()->Empty(), true);

  // SwapScope trades every map, the parent stays.
  VarScopeLease swapped = NewVarScope(nullptr);
  swapped->SetVar("s", T("string"));
  swapped->SetNarrowedProp("a->n", T("int"));
  swapped->MarkRef("s");
  scope->SwapScope(*swapped);
  EXPECT_EQ(S(scope->Get("s").type), "string");
  EXPECT_EQ(S(scope->GetNarrowedProp("a->n").type), "int");
  EXPECT_TRUE(scope->IsRef("s"));
  EXPECT_FALSE(scope->Get("only").found);
  EXPECT_TRUE(swapped->Get("only").found);
  EXPECT_FALSE(swapped->IsRef("s"));
}

// Names match without regard to case, Unicode ones included, whether the
// map is still a plain list or has grown its index; forks and clears keep
// the first spelling and the order.
TEST(VarScopeTest, TypeMapMatchesFoldedNamesAtAnySize) {
  for (int extra : {0, 40}) {
    SCOPED_TRACE(extra);
    TypeMap map;
    map.Set("Straße", T("int"));
    map.Set("\u212Aey", T("string"));  // KELVIN SIGN folds to k
    map.Set("ÉTÉ", T("float"));
    for (int i = 0; i < extra; ++i) map.Set("v" + std::to_string(i), T("bool"));
    EXPECT_EQ(S(*map.Get("STRAßE")), "int");
    EXPECT_EQ(S(*map.Get("KEY")), "string");
    EXPECT_EQ(S(*map.Get("été")), "float");
    EXPECT_EQ(map.Get("ke"), nullptr);
    EXPECT_EQ(map.Get("keyx"), nullptr);
    // Names of one length, first and last letter, and an ASCII entry
    // asked for in a spelling that is not.
    map.Set("abc", T("int"));
    map.Set("key2", T("bool"));
    EXPECT_EQ(map.Get("axc"), nullptr);
    EXPECT_EQ(S(*map.Get("ABC")), "int");
    EXPECT_EQ(S(*map.Get("\u212AEY2")), "bool");
    if (extra > 0) EXPECT_EQ(S(*map.Get("V39")), "bool");
    map.Set("kEY", T("null"));
    EXPECT_EQ(map.Entries()[1].name, "\u212Aey");
    EXPECT_EQ(S(map.Entries()[1].type), "null");
    EXPECT_EQ(map.Len(), 5 + extra);

    TypeMap copy = map;
    copy.Set("new", T("int"));
    EXPECT_EQ(map.Get("new"), nullptr);
    EXPECT_EQ(S(*copy.Get("NEW")), "int");
    EXPECT_EQ(S(*copy.Get("Key")), "null");

    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.Get("key"), nullptr);
    map.Set("Key", T("int"));
    EXPECT_EQ(S(*map.Get("KEY")), "int");
    EXPECT_EQ(map.Len(), 1);
    // Refilled past the index's start after a clear: no stale slot answers.
    for (int i = 0; i < extra; ++i) map.Set("W" + std::to_string(i), T("null"));
    for (int i = 0; i < extra; ++i) EXPECT_EQ(S(*map.Get("w" + std::to_string(i))), "null");
    EXPECT_EQ(map.Get("v0"), nullptr);
    EXPECT_EQ(map.Get("straße"), nullptr);
  }
}

// A merged scope need not be a fork: names in other places or spellings
// still meet their own entries.
TEST(VarScopeTest, MergeOfAnUnrelatedScope) {
  VarScopeLease scope = NewVarScope(nullptr);
  scope->SetVar("a", T("int"));
  scope->SetVar("b", T("string"));
  VarScopeLease other = NewVarScope(nullptr);
  other->SetVar("B", T("float"));
  other->SetVar("A", T("int"));
  other->SetVar("c", T("bool"));
  scope->MergeScope(*other);
  EXPECT_EQ(S(scope->Get("a").type), "int");
  EXPECT_EQ(S(scope->Get("b").type), "string|float");
  EXPECT_EQ(S(scope->Get("c").type), "bool");
  std::vector<std::string> names;
  for (const auto& e : scope->Vars().Entries()) names.emplace_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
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
  again.reset();
  // A huge map of properties or references drops its scope as well.
  {
    VarScopeLease refs = NewVarScope(nullptr);
    for (int i = 0; i < 20000; ++i) refs->MarkRef("r" + std::to_string(i));
  }
  EXPECT_EQ(PooledVarScopes(), after - 1);
}

// A scope taken from the pool again holds nothing of its last use: no
// variable, property or reference, and its forks copy none.
TEST(VarScopeTest, PooledScopeComesBackEmpty) {
  VarScope* used = nullptr;
  {
    VarScopeLease scope = NewVarScope(nullptr);
    scope->SetVar("a", T("int"));
    scope->SetNarrowedProp("a->n", T("int"));
    scope->SetAssignedProp("a->p", T("int"));
    scope->MarkRef("a");
    used = scope.get();
  }
  VarScopeLease again = NewVarScope(nullptr);
  ASSERT_EQ(again.get(), used);
  VarScopeLease fork = again->ForkScope();
  for (const VarScope* s : {again.get(), fork.get()}) {
    EXPECT_FALSE(s->Get("a").found);
    EXPECT_FALSE(s->GetNarrowedProp("a->n").found);
    EXPECT_FALSE(s->GetAssignedProp("a->p").found);
    EXPECT_FALSE(s->IsRef("a"));
  }
  again->SetNarrowedProp("b->n", T("string"));
  again->ClearNarrowedProps();
  EXPECT_FALSE(again->GetNarrowedProp("b->n").found);
}

}  // namespace
}  // namespace phpq::infer
