#include "inspect/lookups.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "empty_project_view.h"
#include "inspect/lookup_cache.h"
#include "inspect/walker.h"
#include "inspect_fakes.h"

namespace phpq::inspect {
namespace {

std::string FqcnOf(const symbols::SymbolPtr& s) { return s != nullptr ? s->fqcn : "-"; }

TEST(LookupsTest, ClassBeatsAliasWhateverTheOrder) {
  test::FakeWorkspace ws;
  ws.OfferCandidates(true);
  ws.AddClassAlias("Lib\\Foo", "Lib\\Target");
  ws.AddClass("Lib\\Foo").File("/p/Foo.php");
  const symbols::SymbolPtr s = LookupClassLike(&ws, "Lib\\Foo");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, symbols::SymbolKind::kClass);
  // An alias alone is found; a function of the name is no class.
  ws.AddClassAlias("Lib\\Only", "Lib\\Foo");
  ws.AddFunction("Lib\\fn");
  EXPECT_EQ(LookupClassLike(&ws, "lib\\only")->kind, symbols::SymbolKind::kClassAlias);
  EXPECT_EQ(LookupClassLike(&ws, "Lib\\fn"), nullptr);
  EXPECT_EQ(LookupClassLike(&ws, ""), nullptr);
  EXPECT_EQ(LookupClassLike(nullptr, "Lib\\Foo"), nullptr);
}

// FindFunction with 0, 1 or 2 candidates, in the inspected file or
// elsewhere.
TEST(LookupsTest, FindFunctionCandidates) {
  struct Case {
    const char* label;
    std::vector<std::string> files;  // one declaration of App\tool per file
    const char* expected;            // its file, or "-"
  };
  const std::string here = "/p/here.php";
  for (const Case& c : {
           Case{"none", {}, "-"},
           Case{"one here", {"/p/here.php"}, "/p/here.php"},
           Case{"one elsewhere", {"/p/a.php"}, "/p/a.php"},
           Case{"two here", {"/p/here.php", "/p/./here.php"}, "-"},
           Case{"here and elsewhere", {"/p/a.php", "/p/here.php"}, "/p/here.php"},
           Case{"two elsewhere", {"/p/a.php", "/p/b.php"}, "-"},
       }) {
    SCOPED_TRACE(c.label);
    test::FakeWorkspace ws;
    ws.OfferCandidates(true);
    for (const std::string& f : c.files) ws.AddFunction("App\\tool").File(f);
    // Asked directly, and through a run's cache that lends its lists.
    const RunLookupCache cache(&ws);
    for (const WorkspaceView* view :
         {static_cast<const WorkspaceView*>(&ws), static_cast<const WorkspaceView*>(&cache)}) {
      const symbols::SymbolPtr s = FindFunction(view, here, "App\\tool", "tool");
      EXPECT_EQ(s != nullptr ? std::string(s->file) : "-", c.expected);
      const symbols::SymbolPtr first = FirstFunctionCandidate(view, "App\\tool", "tool");
      EXPECT_EQ(first != nullptr ? std::string(first->file) : "-",
                c.files.empty() ? "-" : c.files.front());
    }
  }
}

// A project whose every ask hands out new records of two declarations:
// only a list someone keeps holds its symbols, as when their file is
// indexed again while a run reads.
class FreshRecords final : public test::EmptyProjectView {
 public:
  void LookupSymbolCandidates(std::string_view name,
                              std::vector<symbols::SymbolPtr>* out) const override {
    ++asks;
    for (const char* file : {"/p/a.php", "/p/b.php"}) {
      symbols::Symbol s;
      s.kind = symbols::SymbolKind::kFunction;
      s.fqcn = std::string(name);
      s.file = file;
      out->push_back(symbols::Share(std::move(s)));
    }
  }
  void LookupSymbolByShortNameCandidates(std::string_view name,
                                         std::vector<symbols::SymbolPtr>* out) const override {
    LookupSymbolCandidates(name, out);
  }
  mutable int asks = 0;
};

TEST(RunLookupCacheTest, LentListsStayPutAndAliveWhileTheCacheLives) {
  FreshRecords project;
  std::weak_ptr<const symbols::Symbol> watched;
  {
    const RunLookupCache cache(&project);
    ASSERT_TRUE(cache.LendsCandidates());
    const std::span<const symbols::SymbolPtr> first = cache.LendCandidates("f", false);
    ASSERT_EQ(first.size(), 2u);
    watched = first[0];
    // Enough other names, by both kinds of ask, to fill many blocks.
    for (int i = 0; i < 1000; ++i) cache.LendCandidates("g" + std::to_string(i), i % 2 == 1);
    EXPECT_EQ(first[0]->fqcn, "f");
    EXPECT_EQ(first[1]->file, "/p/b.php");
    EXPECT_FALSE(watched.expired());
    // Asked again: the same list, no new ask; a copy shares its records.
    const int asks = project.asks;
    EXPECT_EQ(cache.LendCandidates("f", false).data(), first.data());
    std::vector<symbols::SymbolPtr> copy;
    cache.LookupSymbolCandidates("f", &copy);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0].get(), first[0].get());
    EXPECT_EQ(project.asks, asks);
    // The short-name list of the same text is a list of its own.
    EXPECT_NE(cache.LendCandidates("f", true).data(), first.data());
  }
  EXPECT_TRUE(watched.expired());
}

// An unqualified call in a namespace falls back to the global function;
// a qualified one does not.
TEST(LookupsTest, FunctionCandidatesFallBackToGlobal) {
  test::FakeWorkspace ws;
  ws.OfferCandidates(true);
  ws.AddFunction("strlen");
  ws.AddFunction("Other\\strlen");
  const SymbolList found = FunctionCandidates(&ws, "App\\strlen", "strlen");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->fqcn, "strlen");
  EXPECT_TRUE(FunctionCandidates(&ws, "App\\X\\strlen", "X\\strlen").empty());
}

TEST(LookupsTest, FindConstantCaseRules) {
  test::FakeWorkspace ws;
  ws.OfferCandidates(true);
  ws.AddConstant("app\\FOO");
  ws.AddConstant("App\\Foo");
  struct Case {
    const char* name;
    const char* expected;
  };
  for (const Case& c : {Case{"\\App\\FOO", "app\\FOO"}, Case{" App\\FOO ", "app\\FOO"},
                        Case{"APP\\Foo", "App\\Foo"}, Case{"App\\foo", "-"}, Case{"", "-"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FqcnOf(FindConstant(&ws, c.name)), c.expected);
  }
  EXPECT_TRUE(SameConstantName("A\\FOO", "\\a\\FOO"));
  EXPECT_FALSE(SameConstantName("A\\FOO", "A\\Foo"));
  EXPECT_EQ(SplitQualifiedName("A\\B\\C").first, "A\\B");
  EXPECT_EQ(SplitQualifiedName("C").second, "C");
}

class MemberLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.AddTrait("T").Method("foo").Method("shared");
    ws.AddTrait("B").Method("foo").Method("only_b");
    ws.AddClass("Base").Method("inherited").Property("prop");
    ws.AddInterface("I").Method("fromInterface");
    ws.AddClass("C")
        .Extends("Base")
        .Implements("I")
        .Uses("T")
        .Uses("B")
        .TraitAlias("T", "foo", "bar")
        .Insteadof("T", "shared", "B");
    // A parent chain that loops.
    ws.AddClass("Loop1").Extends("Loop2");
    ws.AddClass("Loop2").Extends("Loop1");
  }
  symbols::SymbolPtr Find(std::string_view cls, std::string_view member) {
    Lease<NameSet> visited = TakeNameSet();
    return walker.FindMember(cls, member, visited.get());
  }
  std::string OwnerOf(std::string_view cls, std::string_view member) {
    const symbols::SymbolPtr s = Find(cls, member);
    return s != nullptr ? std::string(s->owner_fqcn) : "-";
  }
  test::FakeWorkspace ws;
  InspectionWalker walker{&ws, "/p/C.php", nullptr, nullptr};
};

TEST_F(MemberLookups, ThroughTheHierarchy) {
  struct Case {
    const char* cls;
    const char* member;
    const char* owner;
  };
  for (const Case& c : {
           Case{"C", "inherited", "Base"},
           Case{"C", "INHERITED", "Base"},
           Case{"C", "$prop", "Base"},
           Case{"C", "fromInterface", "I"},
           Case{"C", "bar", "T"},  // the trait alias
           Case{"C", "foo", "T"},
           Case{"C", "only_b", "B"},
           Case{"C", "missing", "-"},
           Case{"Loop1", "x", "-"},  // the cycle ends
           Case{"Nowhere", "x", "-"},
       }) {
    SCOPED_TRACE(std::string(c.cls) + "::" + c.member);
    EXPECT_EQ(OwnerOf(c.cls, c.member), c.owner);
  }
}

TEST_F(MemberLookups, InsteadofExcludesTheOtherTrait) {
  // shared exists in T alone; excluding B changes nothing for it, while a
  // method that only B has stays reachable.
  EXPECT_EQ(OwnerOf("C", "shared"), "T");
  EXPECT_TRUE(IsExcludedByInsteadof(*LookupClassLike(&ws, "C"), "B", "SHARED"));
  EXPECT_FALSE(IsExcludedByInsteadof(*LookupClassLike(&ws, "C"), "T", "shared"));
}

TEST_F(MemberLookups, RepeatedLookupsComeFromTheCache) {
  for (const char* member : {"inherited", "missing"}) {
    SCOPED_TRACE(member);
    Find("C", member);
    const int lookups = ws.lookups, members = ws.member_lookups;
    Find("C", member);
    Find("c", member);
    EXPECT_EQ(ws.lookups, lookups);
    EXPECT_EQ(ws.member_lookups, members);
  }
}

TEST_F(MemberLookups, NamedMembersOfTheWholeHierarchy) {
  Lease<NameSet> visited = TakeNameSet();
  SymbolList out;
  walker.CollectNamedMembers("C", "foo", visited.get(), &out);
  std::vector<std::string> owners;
  for (const symbols::SymbolPtr& s : out) owners.emplace_back(s->owner_fqcn);
  EXPECT_EQ(owners, (std::vector<std::string>{"T", "B"}));
}

// An abstract base that uses the trait comes first; a later subclass has
// the member. The trait test of each class starts afresh.
TEST(LookupsTest, TraitUserHasMemberBehindAnAbstractBase) {
  test::FakeWorkspace ws;
  ws.AddTrait("Greets");
  ws.AddClass("AbstractBase").Abstract().Uses("Greets");
  ws.AddClass("Concrete").Extends("AbstractBase").Method("hello");
  ws.AddClass("Unrelated").Method("bye");
  InspectionWalker walker(&ws, "", nullptr, nullptr);
  EXPECT_TRUE(walker.TraitUserHasMember("Greets", "hello"));
  EXPECT_FALSE(walker.TraitUserHasMember("Greets", "bye"));
  EXPECT_FALSE(walker.TraitUserHasMember("Greets", "missing"));
  EXPECT_EQ(ws.all_calls, 1);  // the classes are read once per run
}

TEST(LookupsTest, DynamicProperties) {
  test::FakeWorkspace ws;
  ws.AddClass("Bag").Extends("\\stdClass");
  ws.AddClass("Child").Extends("Bag");
  ws.AddClass("Plain");
  InspectionWalker walker(&ws, "", nullptr, nullptr);
  Lease<NameSet> visited = TakeNameSet();
  EXPECT_TRUE(walker.ExtendsDynamicObjectClass("Child", visited.get()));
  visited->Reset();
  EXPECT_FALSE(walker.ExtendsDynamicObjectClass("Plain", visited.get()));
  EXPECT_TRUE(IsDynamicObjectClassName("\\STDCLASS"));
}

TEST(LookupsTest, SameFilePathAndScores) {
  EXPECT_TRUE(SameFilePath("/p/a/../b.php", "/P/B.php"));
  EXPECT_FALSE(SameFilePath("", ""));
  symbols::Symbol doc;
  doc.is_docblock = true;
  symbols::Symbol real;
  real.file = "/p/a.php";
  EXPECT_GT(MemberScore(&real, "/p/a.php"), MemberScore(&real, ""));
  EXPECT_GT(MemberScore(&real, ""), MemberScore(&doc, ""));
  EXPECT_EQ(MemberScore(nullptr, ""), -1);
}

}  // namespace
}  // namespace phpq::inspect

namespace phpq::inspect {
namespace {

// A generated chain of parents deeper than the ancestor walks follow: the
// lookup ends there instead of the thread's stack; within the limit it
// finds the member.
TEST(LookupsTest, DeepParentChains) {
  test::FakeWorkspace ws;
  constexpr int kChain = 2000;
  ws.AddClass("C0").Method("top");
  for (int i = 1; i < kChain; ++i) {
    ws.AddClass("C" + std::to_string(i)).Extends("C" + std::to_string(i - 1));
  }
  InspectionWalker walker(&ws, "", nullptr, nullptr);
  Lease<NameSet> visited = TakeNameSet();
  EXPECT_EQ(walker.FindMember("C" + std::to_string(kChain - 1), "top", visited.get()), nullptr);
  visited->Reset();
  EXPECT_NE(walker.FindMember("C100", "top", visited.get()), nullptr);
  visited->Reset();
  EXPECT_FALSE(ClassUsesTrait(&ws, "C" + std::to_string(kChain - 1), "T", visited.get()));
}

}  // namespace
}  // namespace phpq::inspect
